#pragma once

#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <functional>

class QScreen;
class QWindow;

namespace tessaran::desktop {

class PowerApp;

// The system's calls for what it draws around the window: the title bar's brightness and the
// window's icon, both given the native window handle. Where the system draws neither they do
// nothing.
struct NativeFrameCalls {
    std::function<bool(std::uintptr_t window, bool dark)> setDarkTitleBar;
    std::function<bool(std::uintptr_t window)> setExecutableIcon;

    // The platform's own.
    static NativeFrameCalls platform();
};

// Keeps what the system draws of the window in line with it: the title bar dark or light with
// the theme in force, from the start and at every change of it (the user's choice or the system's
// setting), and the executable's icon at the sizes for the window's DPI, again when the window
// moves to a screen of another DPI or the screen's DPI changes.
class NativeFrame : public QObject {
public:
    NativeFrame(QWindow& window, PowerApp& app,
                NativeFrameCalls calls = NativeFrameCalls::platform(), QObject* parent = nullptr);

private:
    std::uintptr_t handle() const;
    void applyTitleBar();
    void followScreen(QScreen* screen);
    void applyIcon();

    QWindow& window_;
    PowerApp& app_;
    NativeFrameCalls calls_;
    QMetaObject::Connection screenDpi_;
};

}  // namespace tessaran::desktop
