#include "app/library/steam_manifest.hpp"

#include "app/core/text.hpp"

#include <re2/re2.h>

namespace tessaran::actions {
namespace {

// One or more white-space characters of any kind, Unicode blanks included.
constexpr const char* kSpace = R"([\t\n\v\f\r \p{Z}\x{FEFF}]+)";

// Not anchored at the start, so any folder may precede the name; AppManifest_440.ACF matches too.
// The static pattern is compiled once, on first use.
const RE2& manifestPathPattern() {
    static const RE2 pattern(R"((?i)appmanifest_\d+\.acf$)");
    return pattern;
}

const RE2& appIdPattern() {
    static const RE2 pattern(std::string(R"("appid")") + kSpace + R"re("(\d+)")re");
    return pattern;
}

const RE2& namePattern() {
    static const RE2 pattern(std::string(R"("name")") + kSpace + R"re("([^"]+)")re");
    return pattern;
}

}  // namespace

std::string SteamManifest::launchTarget() const {
    return "steam://rungameid/" + appId;
}

bool isSteamManifestPath(std::string_view path) {
    return RE2::PartialMatch(path, manifestPathPattern());
}

std::optional<SteamManifest> parseSteamManifest(std::string_view text) {
    SteamManifest manifest;
    // The name value ends at the next quotation mark and must hold at least one character, so an
    // entry with an empty name does not match.
    if (!RE2::PartialMatch(text, appIdPattern(), &manifest.appId) ||
        !RE2::PartialMatch(text, namePattern(), &manifest.name)) {
        return std::nullopt;
    }
    return manifest;
}

void addSteamGames(DiscoveredItems& found, const FileSystemView& files, const std::string& folder) {
    eachFileIn(files, folder, /*recursive=*/false, [&](const std::string& path) {
        if (!isSteamManifestPath(path)) {
            return;
        }
        const auto text = files.readFile(path);
        if (!text::isValidUtf8(text)) {
            return;
        }
        const auto manifest = parseSteamManifest(text);
        if (!manifest) {
            return;
        }
        auto target = manifest->launchTarget();
        // The target is tried first; the name key is not asked for when the target is already
        // taken.
        if (!found.takeTarget(target) || !found.takeKey(itemKey(manifest->name))) {
            return;
        }
        found.add(target, manifest->name, target, /*minimized=*/false);
    });
}

}  // namespace tessaran::actions
