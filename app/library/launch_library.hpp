#pragma once

#include "app/library/launch_discovery.hpp"
#include "app/library/launch_item.hpp"
#include "app/store/config_store.hpp"

#include <boost/asio/awaitable.hpp>

#include <vector>

namespace tessaran::actions {

// The library in stored order, read without the lock. A missing or null `launchItems` is empty;
// an entry of the wrong type throws StoredTypeError.
std::vector<LaunchItem> readLaunchItems(const agent::ConfigStore& store);
std::vector<LaunchItem> launchItemsOf(const Json& config);
// Replaces `launchItems` of a configuration object with the given list.
void putLaunchItems(Json& config, const std::vector<LaunchItem>& items);

// Replaces the whole library under the configuration lock, keeping every other key.
boost::asio::awaitable<void> saveLaunchItems(const agent::ConfigStore& store,
                                             std::vector<LaunchItem> items);

// Folds a fresh discovery into the stored library: matching name keys keep their id and minimized
// choice, useful manual items without a match stay, and the result is sorted by name in code-unit
// order. `mergedDiscovered` receives the length of the merged discovered list.
std::vector<LaunchItem> mergeDiscovery(const std::vector<LaunchItem>& discovered,
                                       const std::vector<LaunchItem>& stored,
                                       std::size_t* mergedDiscovered = nullptr);

// Runs discovery, merges it into the stored library and saves the result. Returns the number of
// discovered items (not the size of the saved library).
boost::asio::awaitable<int> discoverAndSaveLaunchItems(const agent::ConfigStore& store,
                                                       LaunchDiscovery& discovery);

}  // namespace tessaran::actions
