/*
 * Applies a profile's values to the running app and stores them in the preferences, so the window
 * and the local copy change together.
 */
#include "app/desktop/profile_values.hpp"

#include "app/desktop/power_app.hpp"
#include "app/desktop/profile_rules.hpp"

namespace tessaran::desktop {

void cacheAndApply(PowerApp& app, const ProfileValues& values) {
    app.setDisplayName(shownDisplayName(values.displayName));
    app.setAvatarColor(values.avatarColor);
    // Goes through the app's saving call, so no theme is written with the preferences below.
    app.saveThemePreference(values.themeMode);
    auto& preferences = app.preferences();
    preferences.setText(Preferences::kDisplayName, values.displayName.trimmed());
    preferences.setInteger(Preferences::kAvatarColor, values.avatarColor);
}

}  // namespace tessaran::desktop
