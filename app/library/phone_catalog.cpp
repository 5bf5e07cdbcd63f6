/*
 * Serves the stored launch library and fills in missing icons in the background. A read returns
 * the items at once and may spawn runBatch, which asks the extractor for a limited number of icons
 * and merges them into the configuration under its lock. Object and batches share one State, whose
 * busy flag lets a single batch work at a time.
 */
#include "app/library/phone_catalog.hpp"

#include "app/library/launch_library.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>

namespace tessaran::actions {

// The flag is a plain bool without a lock, so reads and batches must not run concurrently on
// different threads.
struct PhoneCatalog::State {
    agent::ConfigStore store;
    boost::asio::any_io_executor executor;
    std::shared_ptr<IconExtractor> extractor;
    bool busy = false;
};

namespace {

bool lacksIcon(const LaunchItem& item) {
    return !item.iconPngBase64.has_value();
}

}  // namespace

PhoneCatalog::PhoneCatalog(agent::ConfigStore store, boost::asio::any_io_executor executor,
                           std::shared_ptr<IconExtractor> extractor)
    : state_(std::make_shared<State>(
          State{std::move(store), std::move(executor), std::move(extractor)})) {}

std::vector<LaunchItem> PhoneCatalog::readPhoneCatalog() {
    auto items = readLaunchItems(state_->store);
    // Calling runBatch does not set busy until the coroutine starts running. Two quick reads may
    // therefore both spawn one, and the later batch returns at its own busy check.
    if (!state_->busy && std::any_of(items.begin(), items.end(), lacksIcon)) {
        boost::asio::co_spawn(state_->executor, runBatch(state_, items), boost::asio::detached);
    }
    return items;
}

boost::asio::awaitable<void> PhoneCatalog::cachePhoneCatalogIcons(std::vector<LaunchItem> items) {
    // The state pointer is copied into the coroutine, which keeps the store and extractor alive if
    // this object is destroyed first.
    return runBatch(state_, std::move(items));
}

bool PhoneCatalog::batchRunning() const {
    return state_->busy;
}

boost::asio::awaitable<void> PhoneCatalog::runBatch(std::shared_ptr<State> state,
                                                    std::vector<LaunchItem> items) {
    if (state->busy) {
        co_return;
    }
    state->busy = true;
    // Clears the flag on every way out, including early returns and destruction of a suspended
    // coroutine; otherwise no later batch could start.
    struct ClearWhenDone {
        State& state;
        ~ClearWhenDone() { state.busy = false; }
    } clear{*state};

    std::vector<LaunchItem> selected;
    // Takes the first items without an icon, up to the batch size. With 30 missing, 24 are asked
    // for now and 6 are left for a later batch.
    for (auto& item : items) {
        if (lacksIcon(item)) {
            selected.push_back(std::move(item));
            if (selected.size() == kIconBatchSize) {
                break;
            }
        }
    }
    if (selected.empty()) {
        co_return;
    }
    try {
        // Extraction runs before the configuration lock is taken, so slow icon work does not hold
        // up other writers.
        auto icons = co_await state->extractor->extractIcons(selected);
        // Only answers for what was asked count.
        std::erase_if(icons, [&selected](const auto& answer) {
            return std::none_of(
                selected.begin(), selected.end(),
                [&answer](const LaunchItem& item) { return item.id == answer.first; });
        });
        // Merged into the library as it is now, so changes saved meanwhile by either process stay.
        // A named action: a lambda temporary with owning captures inside a co_await expression
        // is destroyed twice by some compilers.
        auto writeBack = [&store = state->store, &icons]() -> boost::asio::awaitable<void> {
            Json config = store.readConfig();
            auto library = launchItemsOf(config);
            for (auto& item : library) {
                const auto icon = icons.find(item.id);
                // Checked again on the fresh library: an icon stored meanwhile is kept, and an
                // item removed meanwhile is not brought back.
                if (lacksIcon(item) && icon != icons.end()) {
                    item = item.withIcon(icon->second);
                }
            }
            putLaunchItems(config, library);
            store.writeConfig(config);
            co_return;
        };
        co_await state->store.withConfigLock(writeBack);
    } catch (...) {
        // Silent by design: the items stay without an icon and the next request tries again.
    }
}

Json phoneCatalogEntries(const std::vector<LaunchItem>& items) {
    Json entries = Json::array();
    for (const auto& item : items) {
        Json entry = Json::object();
        entry["id"] = item.id;
        entry["name"] = item.name;
        entry["paths"] = Json::array();  // targets never leave the PC
        entry["minimized"] = item.minimized;
        entry["source"] = item.source;
        // An item without an icon has no such key at all, rather than a null value.
        if (item.iconPngBase64) {
            entry["iconPngBase64"] = *item.iconPngBase64;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace tessaran::actions
