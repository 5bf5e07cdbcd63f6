#pragma once

#include "app/core/json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran::actions {

// One thing the PC can start on request: a program's shortcut, a Steam game, a store app or an
// entry the user added by hand.
struct LaunchItem {
    std::string id;  // 12 lowercase hexadecimal characters
    std::string name;
    std::vector<std::string> paths;  // launch targets, started in order
    bool minimized = true;
    std::string source = "manual";  // "discovered" or "manual"
    // Absent: not tried yet. Empty: tried without result, never retried. Else a Base64 PNG.
    std::optional<std::string> iconPngBase64;

    LaunchItem withIcon(std::string icon) const;
    Json toJson() const;
    // Throws StoredTypeError when `id` or `name` is not text or another key has the wrong type.
    static LaunchItem fromJson(const Json& stored);

    bool operator==(const LaunchItem&) const = default;
};

// The key that identifies one program across discoveries: the name fully lower-cased, keeping only
// a-z, 0-9 and the Arabic block. "Google Chrome" and "google-chrome" both give "googlechrome".
std::string itemKey(std::string_view name);

// Full Unicode lower-casing, independent of the user's locale.
std::string lowerCaseText(std::string_view text);

// Not blank, and its lower-case form contains none of the excluded name fragments.
bool isUsefulAppName(std::string_view name);

// The fragments that mark installers, help pages and system tools, in their fixed order.
const std::vector<std::string_view>& excludedNameFragments();

// Lower-case hexadecimal, the first 12 digits of the SHA-256 of the identity text.
std::string discoveredItemId(std::string_view identity);

}  // namespace tessaran::actions
