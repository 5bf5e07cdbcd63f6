/*
 * Builds launch items for tests in a single call and reduces a list of them to names for easy
 * comparison.
 */
#pragma once

#include "app/library/launch_item.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaran::test {

// A launch item as the library keeps it: manual unless another source is given.
inline actions::LaunchItem launchItem(std::string id, std::string name,
                                      std::vector<std::string> paths = {}, bool minimized = true,
                                      std::string source = "manual",
                                      std::optional<std::string> icon = std::nullopt) {
    // Fields not assigned below keep the defaults of LaunchItem.
    actions::LaunchItem made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.paths = std::move(paths);
    made.minimized = minimized;
    made.source = std::move(source);
    made.iconPngBase64 = std::move(icon);
    return made;
}

// Keeps order and duplicates: items named B, A, B give {"B", "A", "B"}, and an empty list gives an
// empty result.
inline std::vector<std::string> namesOf(const std::vector<actions::LaunchItem>& items) {
    std::vector<std::string> names;
    for (const auto& each : items) {
        names.push_back(each.name);
    }
    return names;
}

}  // namespace tessaran::test
