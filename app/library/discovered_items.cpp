/*
 * Collects the finds of one discovery run and hands them over as a sorted list. A caller asks
 * takeTarget and takeKey whether a find is new, then calls add, and at the end calls sorted on the
 * object as an rvalue.
 */
#include "app/library/discovered_items.hpp"

#include "app/core/text.hpp"

#include <algorithm>

namespace tessaran::actions {

// Duplicates are not looked for here; an item is added even if its target was never marked as
// taken.
void DiscoveredItems::add(std::string_view identity, std::string name, std::string target,
                          bool minimized) {
    LaunchItem item;
    item.id = discoveredItemId(identity);
    item.name = std::move(name);
    item.paths = {std::move(target)};
    item.minimized = minimized;
    item.source = "discovered";
    items_.push_back(std::move(item));
}

std::vector<LaunchItem> DiscoveredItems::sorted() && {
    struct Ranked {
        bool game;
        LaunchItem item;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(items_.size());
    for (auto& item : items_) {
        // The game word test runs once per item rather than in each comparison, and has to come
        // before the item, name included, is moved away.
        const bool game = hasGameWord(item.name);
        ranked.push_back({game, std::move(item)});
    }
    // "Notepad", "Xbox" and "Epic Store" come out as "Epic Store", "Xbox", "Notepad". Items with
    // equal names keep the order in which they were found.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.game != b.game) {
            return a.game;
        }
        return text::lessUtf16(a.item.name, b.item.name);
    });
    std::vector<LaunchItem> result;
    result.reserve(ranked.size());
    for (auto& each : ranked) {
        result.push_back(std::move(each.item));
    }
    return result;
}

const std::vector<std::string_view>& gameWords() {
    static const std::vector<std::string_view> words = {"steam", "epic", "xbox",
                                                        "game",  "play", "launcher"};
    return words;
}

bool hasGameWord(std::string_view name) {
    const auto lowered = lowerCaseText(name);
    // The words match anywhere in the name, so "Display" counts through "play".
    return std::any_of(gameWords().begin(), gameWords().end(), [&lowered](std::string_view word) {
        return lowered.find(word) != std::string::npos;
    });
}

}  // namespace tessaran::actions
