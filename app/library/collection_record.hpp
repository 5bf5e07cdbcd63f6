#pragma once

#include "app/core/json.hpp"

#include <string>
#include <vector>

namespace tessaran::actions {

// One extra step of a collection. The agent stores and serves the steps; the controller plays them.
struct ModeAction {
    std::string id;     // 12 lowercase hexadecimal characters
    std::string type;   // "wait", "url", "lock" or "sleep"
    std::string value;  // seconds for "wait", a web link for "url", unused otherwise
    bool enabled = true;

    Json toJson() const;
    // Throws StoredTypeError when `id` or `type` is not text or another key has the wrong type.
    static ModeAction fromJson(const Json& stored);

    bool operator==(const ModeAction&) const = default;
};

// A launch collection ("mode" in routes and in the configuration file).
struct LaunchProfile {
    std::string id;  // 12 lowercase hexadecimal characters
    std::string name;
    std::string description;
    std::vector<std::string> itemIds;  // library item ids, in the user's order
    std::vector<ModeAction> actions;
    bool favorite = false;
    bool launchWithWindows = false;
    int startupDelaySeconds = 2;
    std::string iconKey = "rocket";
    int colorIndex = 0;
    bool scheduleEnabled = false;
    std::string scheduleTime = "18:00";  // HH:MM, 24-hour local time
    std::vector<int> scheduleDays;       // 1 = Monday ... 7 = Sunday

    // Every key is written, in the stored order.
    Json toJson() const;
    // Fills in defaults, clamps the delay to 0..30 and the colour to 0..4 (truncating fractions)
    // and keeps only the numeric days that truncate to 1..7. Throws StoredTypeError for a value
    // of the wrong type.
    static LaunchProfile fromJson(const Json& stored);

    bool operator==(const LaunchProfile&) const = default;
};

inline constexpr int kMaxStartupDelayRead = 30;
inline constexpr int kMaxStartupDelaySaved = 300;
inline constexpr int kColorCount = 5;

// "rocket", "gaming", "work", "study", "media".
const std::vector<std::string>& collectionIconKeys();

}  // namespace tessaran::actions
