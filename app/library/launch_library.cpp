/*
 * Loads, saves and merges the list of launch items kept under one key of the configuration. Both
 * saving paths re-read the configuration inside its lock and replace only that key, so changes to
 * other settings are kept. A refresh runs discovery first, then takes the lock, merges the finds
 * with what is stored at that moment and writes the result. The merge itself touches neither the
 * store nor its inputs.
 */
#include "app/library/launch_library.hpp"

#include "app/core/errors.hpp"
#include "app/core/text.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace tessaran::actions {

std::vector<LaunchItem> launchItemsOf(const Json& config) {
    std::vector<LaunchItem> items;
    const auto it = config.find("launchItems");
    if (it == config.end() || it->is_null()) {
        return items;
    }
    if (!it->is_array()) {
        throw StoredTypeError("The stored apps are not a list.");
    }
    items.reserve(it->size());
    // A bad entry throws out of the loop, so callers get the complete list or none of it, and a
    // save never follows a partial read.
    for (const auto& entry : *it) {
        items.push_back(LaunchItem::fromJson(entry));
    }
    return items;
}

void putLaunchItems(Json& config, const std::vector<LaunchItem>& items) {
    Json list = Json::array();
    for (const auto& item : items) {
        list.push_back(item.toJson());
    }
    config["launchItems"] = std::move(list);
}

std::vector<LaunchItem> readLaunchItems(const agent::ConfigStore& store) {
    return launchItemsOf(store.readConfig());
}

boost::asio::awaitable<void> saveLaunchItems(const agent::ConfigStore& store,
                                             std::vector<LaunchItem> items) {
    // The lambda refers to the parameters in this coroutine's frame, which stay alive because the
    // call is awaited here. The given list replaces the stored one without merging.
    co_await store.withConfigLock([&store, &items]() -> boost::asio::awaitable<void> {
        Json config = store.readConfig();
        putLaunchItems(config, items);
        store.writeConfig(config);
        co_return;
    });
}

std::vector<LaunchItem> mergeDiscovery(const std::vector<LaunchItem>& discovered,
                                       const std::vector<LaunchItem>& stored,
                                       std::size_t* mergedDiscovered) {
    // The pointers lead into `stored`, which must stay unchanged while the map is in use.
    std::unordered_map<std::string, const LaunchItem*> storedByKey;
    for (const auto& item : stored) {
        storedByKey[itemKey(item.name)] = &item;  // the later one wins
    }
    std::vector<LaunchItem> merged;
    merged.reserve(discovered.size());
    std::set<std::string> mergedKeys;
    for (const auto& found : discovered) {
        auto key = itemKey(found.name);
        const auto match = storedByKey.find(key);
        if (match != storedByKey.end()) {
            // Name, paths and source come from the fresh find, so a manual item matched by name
            // takes over the discovered source. Keeping the stored id lets existing references to
            // the item still find it.
            LaunchItem item = found;
            item.id = match->second->id;
            item.minimized = match->second->minimized;
            // Absent means not tried yet, so neither an old picture nor an old failure is tied to
            // the new target.
            item.iconPngBase64.reset();
            merged.push_back(std::move(item));
        } else {
            merged.push_back(found);
        }
        mergedKeys.insert(std::move(key));
    }
    // Counted before items with equal ids are folded together and before manual items join.
    if (mergedDiscovered) {
        *mergedDiscovered = merged.size();
    }

    // Kept manual items first, then the merged discovery; a later item with the same id replaces
    // the earlier one in its place.
    std::vector<LaunchItem> library;
    // Positions stay valid because nothing is erased or sorted until every item is in. Ids A, B, A
    // leave two items, with the second A in first place.
    std::unordered_map<std::string, std::size_t> positionOfId;
    const auto put = [&](LaunchItem item) {
        const auto [at, fresh] = positionOfId.try_emplace(item.id, library.size());
        if (fresh) {
            library.push_back(std::move(item));
        } else {
            library[at->second] = std::move(item);
        }
    };
    // Stored discovered items without a match are not carried over, which is how removed programs
    // leave the library.
    for (const auto& item : stored) {
        if (item.source == "manual" && isUsefulAppName(item.name) &&
            !mergedKeys.contains(itemKey(item.name))) {
            put(item);
        }
    }
    for (auto& item : merged) {
        put(std::move(item));
    }
    // Being stable, the sort keeps equal names in insertion order, manual items ahead of
    // discovered ones.
    std::stable_sort(library.begin(), library.end(), [](const LaunchItem& a, const LaunchItem& b) {
        return text::lessUtf16(a.name, b.name);
    });
    return library;
}

boost::asio::awaitable<int> discoverAndSaveLaunchItems(const agent::ConfigStore& store,
                                                       LaunchDiscovery& discovery) {
    // Runs outside the lock, since discovery can be slow and would block other writers. If it
    // throws, the stored library is left as it was.
    const auto discovered = co_await discovery.discoverLaunchItems();
    // The stored library is read inside the lock, so an edit saved by the window while discovery
    // ran is merged rather than overwritten.
    co_return co_await store.withConfigLock([&]() -> boost::asio::awaitable<int> {
        Json config = store.readConfig();
        std::size_t count = 0;
        const auto library = mergeDiscovery(discovered, launchItemsOf(config), &count);
        putLaunchItems(config, library);
        store.writeConfig(config);
        co_return static_cast<int>(count);
    });
}

}  // namespace tessaran::actions
