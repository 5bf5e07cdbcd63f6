#pragma once

#include "app/desktop/shell/theme_mode.hpp"

#include <QString>

namespace tessaran::desktop {

class PowerApp;

// The three profile settings as the profile page holds them.
struct ProfileValues {
    QString displayName;
    int avatarColor = 0;
    ThemeMode themeMode = ThemeMode::System;
};

// Applies the values to the whole window (theme, sidebar name and colour) and writes them to the
// preferences cache: the name trimmed, the colour index as given (readers clamp it).
void cacheAndApply(PowerApp& app, const ProfileValues& values);

}  // namespace tessaran::desktop
