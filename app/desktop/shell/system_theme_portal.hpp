#pragma once

#include "app/desktop/shell/system_theme.hpp"

#include <QDBusConnection>

#include <memory>

namespace tessaran::desktop {

// The desktop portal's org.freedesktop.appearance color-scheme on the given bus, read once when
// made (waiting at most a quarter of a second for the portal) and then followed.
std::unique_ptr<SystemTheme> makePortalTheme(QDBusConnection bus);

}  // namespace tessaran::desktop
