#pragma once

#include <optional>

namespace tessaran::platform {

// Whether the operating system asks applications for a light appearance, where the platform
// layer can read it: on Windows the user's AppsUseLightTheme value (true unless it is 0); nothing
// when the value is missing and on other systems, whose desktops answer through the window's
// toolkit.
std::optional<bool> appsUseLightTheme();

}  // namespace tessaran::platform
