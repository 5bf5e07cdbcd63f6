// Steam app manifests (appmanifest_N.acf) as discovery reads them.
#include "app/library/steam_manifest.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto manifest = tessaran::actions::parseSteamManifest(text)) {
        // The app id goes into a steam:// link, so it is digits only.
        const auto& id = manifest->appId;
        if (id.empty() ||
            !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            std::abort();
        }
        manifest->launchTarget();
    }
    tessaran::actions::isSteamManifestPath(text);
    return 0;
}
