/*
 * Reads the app colour scheme from the registry, watches it for changes and switches the title
 * bar's dark mode through the window manager. A watcher owns one thread, which registers for
 * registry notifications and then sleeps until the key changes or the destructor signals stop.
 * After a change it registers again, rereads the scheme and calls back only if the scheme differs
 * from the last one seen. Without a key or an event to wait on, the thread ends early and the
 * callback does not run.
 */
#include "app/platform/system_theme.hpp"

#include "app/platform/window_attribute_windows.hpp"

#include <windows.h>

#include <dwmapi.h>

#include <future>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace tessaran::platform {
namespace {

constexpr wchar_t personalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr DWORD immersiveDarkModeAttribute = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE

struct KeyCloser {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The Personalize key or, while it does not exist, the nearest key above it that does. Its whole
// subtree is watched, so the later creation of the key or the value is noticed as well.
Key openWatchedKey() {
    std::wstring path = personalizeKey;
    while (!path.empty()) {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_NOTIFY, &key) ==
            ERROR_SUCCESS) {
            return Key(key);
        }
        // Drops the last component: a path ending in Themes\Personalize becomes one ending in
        // Themes. "Software" has no backslash left, so the path becomes empty and the loop ends.
        const auto cut = path.find_last_of(L'\\');
        path.resize(cut == std::wstring::npos ? 0 : cut);
    }
    return nullptr;
}

// One call yields one notification, so it must be repeated after each. It has to run on the
// watching thread, because this kind of registration ends with the thread that made it.
bool arm(const Key& key, const Handle& notified) {
    return ::RegNotifyChangeKeyValue(key.get(), TRUE,
                                     REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                     notified.get(), TRUE) == ERROR_SUCCESS;
}

class RegistryWatcher final : public SystemColorSchemeWatcher {
public:
    explicit RegistryWatcher(std::function<void(SystemColorScheme)> changed)
        : changed_(std::move(changed)), stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        std::promise<void> armed;
        auto ready = armed.get_future();
        thread_ = std::thread([this, armed = std::move(armed)]() mutable { watch(armed); });
        // Waits until the thread has registered and read its starting scheme, so a change right
        // after construction is not missed.
        ready.wait();
    }

    ~RegistryWatcher() override {
        ::SetEvent(stop_.get());
        thread_.join();
    }

    RegistryWatcher(const RegistryWatcher&) = delete;
    RegistryWatcher& operator=(const RegistryWatcher&) = delete;

private:
    void watch(std::promise<void>& armed) {
        const Key key = openWatchedKey();
        const Handle notified(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        bool watching = key && notified && stop_ && arm(key, notified);
        // Read after arming: a change in between is then reported by the notification.
        SystemColorScheme last = systemColorScheme();
        armed.set_value();
        while (watching) {
            const HANDLE events[] = {stop_.get(), notified.get()};
            // When both events are set the lower index wins, so stop takes precedence over a
            // pending change. A failed wait also ends the thread.
            if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                return;
            }
            // Registering before the read matters: a change that lands after the read sets the
            // event again and causes another round.
            watching = arm(key, notified);
            const SystemColorScheme now = systemColorScheme();
            if (now != last) {
                last = now;
                changed_(now);
            }
        }
    }

    std::function<void(SystemColorScheme)> changed_;
    Handle stop_;
    std::thread thread_;
};

}  // namespace

WindowAttributeSetter& windowAttributeSetter() {
    static WindowAttributeSetter setter = &::DwmSetWindowAttribute;
    return setter;
}

SystemColorScheme systemColorScheme() {
    DWORD value = 1;
    DWORD size = sizeof value;
    // The type filter makes a value that is not a DWORD fail here, so it counts as light.
    if (::RegGetValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD,
                       nullptr, &value, &size) != ERROR_SUCCESS) {
        return SystemColorScheme::light;  // Windows' own default when the value is missing
    }
    return value == 0 ? SystemColorScheme::dark : SystemColorScheme::light;
}

bool setDarkTitleBar(std::uintptr_t nativeWindow, bool dark) {
    const auto window = reinterpret_cast<HWND>(nativeWindow);
    if (!::IsWindow(window)) {
        return false;
    }
    const BOOL value = dark ? TRUE : FALSE;
    return SUCCEEDED(
        windowAttributeSetter()(window, immersiveDarkModeAttribute, &value, sizeof value));
}

std::unique_ptr<SystemColorSchemeWatcher> watchSystemColorScheme(
    std::function<void(SystemColorScheme)> changed) {
    return std::make_unique<RegistryWatcher>(std::move(changed));
}

}  // namespace tessaran::platform
