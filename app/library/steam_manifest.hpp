#pragma once

#include "app/library/discovered_items.hpp"
#include "app/library/machine_view.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessaran::actions {

// What discovery takes from a Steam app manifest (appmanifest_N.acf).
struct SteamManifest {
    std::string appId;  // decimal digits
    std::string name;   // as written

    // "steam://rungameid/" and the app id.
    std::string launchTarget() const;
};

// True when the path ends, in any case, with appmanifest_, digits and ".acf".
bool isSteamManifestPath(std::string_view path);

// The first "appid" and the first "name" entry of the manifest text; nothing when either is
// missing.
std::optional<SteamManifest> parseSteamManifest(std::string_view text);

// Adds a game for every usable manifest directly in the steamapps folder, unless its target or
// name key is taken. A file that cannot be read ends the folder; one that is not UTF-8 is skipped.
void addSteamGames(DiscoveredItems& found, const FileSystemView& files, const std::string& folder);

}  // namespace tessaran::actions
