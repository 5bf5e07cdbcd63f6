#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tessaran::platform {

enum class SystemColorScheme { unknown, light, dark };

// The colour scheme the user chose for apps in the system settings. Windows: the current user's
// AppsUseLightTheme under Software\Microsoft\Windows\CurrentVersion\Themes\Personalize, 0 for
// dark; any other value, or none, is light. Elsewhere unknown: on Linux the window module asks
// the desktop's settings portal itself.
SystemColorScheme systemColorScheme();

// Windows: turns the immersive dark mode of a top-level window's title bar on or off (nativeWindow
// is the window's HWND, as Qt's WId gives it). Returns whether the window manager took it.
// Elsewhere it does nothing and returns false.
bool setDarkTitleBar(std::uintptr_t nativeWindow, bool dark);

// Reports each change of systemColorScheme() from the moment watchSystemColorScheme returns until
// the watcher is destroyed. The callback runs on the watcher's own thread (post it to the UI
// thread) and must not destroy the watcher.
class SystemColorSchemeWatcher {
public:
    virtual ~SystemColorSchemeWatcher() = default;
};

// Never empty; where the system offers nothing to watch, the watcher never calls.
std::unique_ptr<SystemColorSchemeWatcher> watchSystemColorScheme(
    std::function<void(SystemColorScheme)> changed);

}  // namespace tessaran::platform
