/*
 * Passes the theme and the window's icon on to the system through replaceable calls. Both are
 * applied once at construction, then again on signals from the app, the window and the window's
 * current screen. The window and the app are held by reference and must outlive this object.
 */
#include "app/desktop/shell/native_frame.hpp"

#include "app/desktop/shell/power_app.hpp"
#include "app/platform/system_theme.hpp"
#include "app/platform/window_icon.hpp"

#include <QScreen>
#include <QWindow>

#include <utility>

namespace tessaran::desktop {

NativeFrameCalls NativeFrameCalls::platform() {
    return NativeFrameCalls{
        .setDarkTitleBar = &platform::setDarkTitleBar,
        .setExecutableIcon = &platform::setExecutableIcon,
    };
}

NativeFrame::NativeFrame(QWindow& window, PowerApp& app, NativeFrameCalls calls, QObject* parent)
    : QObject(parent), window_(window), app_(app), calls_(std::move(calls)) {
    applyTitleBar();
    followScreen(window_.screen());
    applyIcon();
    connect(&app_, &PowerApp::darkChanged, this, &NativeFrame::applyTitleBar);
    // The new screen is followed before the icon is set again, since the DPI connection still
    // belongs to the old one.
    connect(&window_, &QWindow::screenChanged, this, [this](QScreen* screen) {
        followScreen(screen);
        applyIcon();
    });
}

// Asked for at each use and not stored; winId creates the native window if there is none yet.
std::uintptr_t NativeFrame::handle() const {
    return static_cast<std::uintptr_t>(window_.winId());
}

void NativeFrame::applyTitleBar() {
    calls_.setDarkTitleBar(handle(), app_.dark());
}

void NativeFrame::followScreen(QScreen* screen) {
    // Without this, screens the window has left would still trigger icon updates. On the first
    // call the connection is empty and disconnecting does nothing.
    disconnect(screenDpi_);
    if (screen != nullptr) {
        screenDpi_ =
            connect(screen, &QScreen::logicalDotsPerInchChanged, this, &NativeFrame::applyIcon);
    }
}

void NativeFrame::applyIcon() {
    calls_.setExecutableIcon(handle());
}

}  // namespace tessaran::desktop
