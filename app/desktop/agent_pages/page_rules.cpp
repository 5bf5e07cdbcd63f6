/*
 * Decides which addresses, collections and launch items the agent page accepts, and builds the
 * texts and lists it shows or saves. The functions hold no state: an edit takes the current
 * records and returns new ones, which the caller then stores. Blank-text checks go through
 * text::trim, and list edits match records by id and keep the order of what is already there.
 */
#include "app/desktop/agent_pages/page_rules.hpp"

#include "app/core/text.hpp"

#include <algorithm>

namespace tessaran::desktop {

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool contains(const std::vector<std::string>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Counts digits wherever the separators stand, so "AABBCCDDEEFF" and "AA:BB-CCDDEEFF" both pass
// here, although colonMac refuses both.
bool isPairableMac(std::string_view mac) {
    int digits = 0;
    for (const char c : mac) {
        if (c == ':' || c == '-') {
            continue;
        }
        if (!isHexDigit(c)) {
            return false;
        }
        ++digits;
    }
    return digits == 12;
}

std::optional<std::string> colonMac(std::string_view mac) {
    std::string colon(mac);
    std::replace(colon.begin(), colon.end(), '-', ':');
    // Six pairs and five separators make 17 characters. Checking the length first means the loop
    // below only has to check what stands at each place.
    if (colon.size() != 17) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < colon.size(); ++i) {
        // Counting from 0, the separators fall at 2, 5, 8, 11 and 14, the places that leave 2 when
        // divided by 3. "AA-BB-CC-DD-EE-FF" therefore passes as "AA:BB:CC:DD:EE:FF".
        const bool separator = i % 3 == 2;
        if (separator ? colon[i] != ':' : !isHexDigit(colon[i])) {
            return std::nullopt;
        }
    }
    return colon;
}

int presentItemCount(const LaunchProfile& collection, const std::vector<LaunchItem>& library) {
    return static_cast<int>(
        std::count_if(collection.itemIds.begin(), collection.itemIds.end(), [&](const auto& id) {
            return std::any_of(library.begin(), library.end(),
                               [&](const LaunchItem& item) { return item.id == id; });
        }));
}

std::string overviewSummary(const LaunchProfile& collection,
                            const std::vector<LaunchItem>& library) {
    std::string summary = std::to_string(presentItemCount(collection, library)) + " apps";
    if (collection.favorite) {
        summary += "  ·  Favorite";
    }
    return summary;
}

std::string collectionSummary(const LaunchProfile& collection,
                              const std::vector<LaunchItem>& library,
                              std::string_view startsWithSystem) {
    std::string pieces = std::to_string(presentItemCount(collection, library)) + " apps";
    if (collection.favorite) {
        pieces += "  ·  Favorite";
    }
    if (collection.launchWithWindows) {
        pieces += "  ·  ";
        pieces += startsWithSystem;
    }
    if (collection.scheduleEnabled) {
        pieces += "  ·  Scheduled " + collection.scheduleTime;
    }
    // The description goes on its own line above the pieces. Two present apps, a schedule at 08:30
    // and the description "Work" give "Work", a line break, then "2 apps  ·  Scheduled 08:30".
    return collection.description.empty() ? pieces : collection.description + "\n" + pieces;
}

bool matchesAppQuery(const LaunchItem& item, std::string_view query) {
    const std::string filter = actions::lowerCaseText(text::trim(query));
    // An empty filter matches all items, so clearing the search box brings the whole library back.
    // Both sides are lower-cased, which makes the search ignore case.
    return filter.empty() || actions::lowerCaseText(item.name).find(filter) != std::string::npos ||
           actions::lowerCaseText(item.source).find(filter) != std::string::npos;
}

std::vector<std::string> launchPaths(std::string_view text) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    // The test is <= so that the last line, which has no line break after it, is still read. For
    // "a\r\nb" the starts are 0 and 3; the second line sets end to 4 and start to 5, which ends
    // the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::string path = text::trim(line);
        if (!path.empty()) {
            paths.push_back(std::move(path));
        }
        start = end + 1;
    }
    return paths;
}

// Compares each id with those already kept, which preserves the order but takes quadratic time; it
// suits lists of the size a person selects.
std::vector<std::string> uniqueIds(const std::vector<std::string>& ids) {
    std::vector<std::string> unique;
    for (const auto& id : ids) {
        if (!contains(unique, id)) {
            unique.push_back(id);
        }
    }
    return unique;
}

std::vector<std::string> selectAll(const std::vector<std::string>& selection,
                                   const std::vector<LaunchItem>& library) {
    // Starts from the user's own order and adds the rest behind it: selection x, b, x with library
    // a, b gives x, b, a.
    std::vector<std::string> all = uniqueIds(selection);
    for (const auto& item : library) {
        if (!contains(all, item.id)) {
            all.push_back(item.id);
        }
    }
    return all;
}

bool isCompleteEdit(const CollectionEdit& edit) {
    return !text::trim(edit.name).empty() && !edit.itemIds.empty();
}

LaunchProfile editedCollection(const std::optional<LaunchProfile>& existing,
                               const CollectionEdit& edit, std::string newId) {
    LaunchProfile saved;
    if (existing) {
        // Copying the whole record first carries over what the editor does not show, such as the
        // favourite mark and the schedule. newId is ignored in this case, so the collection keeps
        // its identity.
        saved = *existing;
    } else {
        saved.id = std::move(newId);
    }
    saved.name = text::trim(edit.name);
    saved.description = text::trim(edit.description);
    saved.itemIds = uniqueIds(edit.itemIds);
    saved.launchWithWindows = edit.launchWithWindows;
    return saved;
}

std::vector<LaunchProfile> withCollection(std::vector<LaunchProfile> collections,
                                          const LaunchProfile& saved) {
    bool replaced = false;
    for (auto& collection : collections) {
        if (collection.id == saved.id) {
            // The loop goes on after a match, so if several records share the id they all receive
            // the saved one.
            collection = saved;
            replaced = true;
        }
    }
    if (!replaced) {
        collections.push_back(saved);
    }
    return collections;
}

std::optional<LaunchItem> manualItem(std::string_view name, std::string_view pathsText,
                                     bool minimized, std::string id) {
    LaunchItem item;
    item.name = text::trim(name);
    item.paths = launchPaths(pathsText);
    // Tested after trimming and splitting, so a name of spaces or a text of blank lines is refused
    // too.
    if (item.name.empty() || item.paths.empty()) {
        return std::nullopt;
    }
    item.id = std::move(id);
    item.minimized = minimized;
    // The search looks at the source as well, so typing "manual" finds the programs added by hand.
    item.source = "manual";
    return item;
}

LaunchItem editedItem(const LaunchItem& item, std::string_view name, bool minimized) {
    LaunchItem edited = item;
    const std::string trimmed = text::trim(name);
    if (!trimmed.empty()) {
        edited.name = trimmed;
    }
    edited.minimized = minimized;
    edited.iconPngBase64.reset();
    return edited;
}

std::vector<LaunchItem> withItemReplaced(const std::vector<LaunchItem>& library,
                                         const LaunchItem& edited) {
    std::vector<LaunchItem> result = library;
    for (auto& item : result) {
        if (item.id == edited.id) {
            item = edited;
        }
    }
    // An id that is not in the library leaves the copy unchanged; nothing is appended, unlike in
    // withCollection.
    return result;
}

std::vector<LaunchItem> withoutItem(const std::vector<LaunchItem>& library, std::string_view id) {
    std::vector<LaunchItem> result;
    std::copy_if(library.begin(), library.end(), std::back_inserter(result),
                 [&](const LaunchItem& item) { return item.id != id; });
    return result;
}

}  // namespace tessaran::desktop
