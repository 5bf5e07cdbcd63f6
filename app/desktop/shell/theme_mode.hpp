#pragma once

#include <string_view>

namespace tessaran::desktop {

enum class ThemeMode { System, Light, Dark };

// Exactly "light" and "dark" name those modes; anything else (empty, "Dark", unknown words)
// is System.
ThemeMode themeModeFromName(std::string_view name);
// "system", "light" or "dark".
std::string_view themeModeName(ThemeMode mode);

}  // namespace tessaran::desktop
