#pragma once

#include "app/library/launch_item.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tessaran::actions {

// The state of one discovery run: the items in the order found, and the launch targets and name
// keys already taken, so that one target and one program name give at most one item.
class DiscoveredItems {
public:
    std::size_t size() const { return items_.size(); }

    // Marks the target (or name key) as taken; false when it was taken before.
    bool takeTarget(std::string target) { return targets_.insert(std::move(target)).second; }
    bool takeKey(std::string key) { return keys_.insert(std::move(key)).second; }

    // A discovered item with one target, its id made from the identity text.
    void add(std::string_view identity, std::string name, std::string target, bool minimized);

    // The items sorted: names with a game word first, then by name in code-unit order.
    std::vector<LaunchItem> sorted() &&;

private:
    std::vector<LaunchItem> items_;
    std::unordered_set<std::string> targets_;
    std::unordered_set<std::string> keys_;
};

// Shortcuts beyond this many are left out, for machines with huge Start menus.
inline constexpr std::size_t kShortcutCap = 250;

// The lower-case words that mark a game or a game store.
const std::vector<std::string_view>& gameWords();
bool hasGameWord(std::string_view name);

}  // namespace tessaran::actions
