/*
 * Converts between theme modes and their lowercase names, so that each mode survives a round trip
 * through text.
 */
#include "app/desktop/shell/theme_mode.hpp"

namespace tessaran::desktop {

ThemeMode themeModeFromName(std::string_view name) {
    if (name == "light") {
        return ThemeMode::Light;
    }
    if (name == "dark") {
        return ThemeMode::Dark;
    }
    return ThemeMode::System;
}

std::string_view themeModeName(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::Light:
            return "light";
        case ThemeMode::Dark:
            return "dark";
        case ThemeMode::System:
            // Leaves the switch for the final return, which also covers a value outside the
            // enumeration.
            break;
    }
    return "system";
}

}  // namespace tessaran::desktop
