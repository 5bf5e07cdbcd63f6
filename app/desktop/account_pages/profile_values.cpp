/*
 * Pushes one set of profile values into the running window, then caches the name and colour.
 */
#include "app/desktop/account_pages/profile_values.hpp"

#include "app/desktop/account_pages/profile_rules.hpp"
#include "app/desktop/shell/power_app.hpp"

namespace tessaran::desktop {

void cacheAndApply(PowerApp& app, const ProfileValues& values) {
    app.setDisplayName(shownDisplayName(values.displayName));
    app.setAvatarColor(values.avatarColor);
    app.saveThemePreference(values.themeMode);
    auto& preferences = app.preferences();
    // A blank name is cached as empty text, not as the fallback that the sidebar shows.
    preferences.setText(Preferences::kDisplayName, values.displayName.trimmed());
    preferences.setInteger(Preferences::kAvatarColor, values.avatarColor);
}

}  // namespace tessaran::desktop
