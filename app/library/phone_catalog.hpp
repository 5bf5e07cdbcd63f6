#pragma once

#include "app/core/json.hpp"
#include "app/library/icon_extractor.hpp"
#include "app/library/launch_item.hpp"
#include "app/store/config_store.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <memory>
#include <vector>

namespace tessaran::actions {

// At most this many items get their icons made in one batch.
inline constexpr std::size_t kIconBatchSize = 24;

// The launch library as controllers see it, with icons made in the background and cached in the
// library, one batch at a time per process.
class PhoneCatalog {
public:
    PhoneCatalog(agent::ConfigStore store, boost::asio::any_io_executor executor,
                 std::shared_ptr<IconExtractor> extractor);

    // The library as stored. When items lack an icon and no batch runs, starts one on the
    // executor without waiting for it.
    std::vector<LaunchItem> readPhoneCatalog();

    // One icon batch for the first items without an icon. Never throws; a failure changes nothing
    // and the next request tries the same items again.
    boost::asio::awaitable<void> cachePhoneCatalogIcons(std::vector<LaunchItem> items);

    bool batchRunning() const;

private:
    struct State;
    static boost::asio::awaitable<void> runBatch(std::shared_ptr<State> state,
                                                 std::vector<LaunchItem> items);

    // Shared with the running batch, which may outlive this object.
    std::shared_ptr<State> state_;
};

// The `items` of the catalog answer: one entry per item, in library order, never with the paths.
Json phoneCatalogEntries(const std::vector<LaunchItem>& items);

}  // namespace tessaran::actions
