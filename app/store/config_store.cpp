#include "app/store/config_store.hpp"

#include "app/platform/durable_file.hpp"
#include "app/platform/file_stamp.hpp"
#include "app/platform/folder_changes.hpp"
#include "app/platform/paths.hpp"
#include "app/platform/process_identity.hpp"
#include "app/platform/replace_file.hpp"

#include <charconv>
#include <mutex>
#include <optional>
#include <string_view>

namespace tessaran::agent {
namespace {

std::int64_t epochCount(std::chrono::system_clock::duration unit) {
    return std::chrono::system_clock::now().time_since_epoch() / unit;
}

constexpr std::string_view kTemporaryMark = ".tmp-";

// File times come from a coarse clock (a kernel tick, two seconds on FAT): a read is reused only
// once its stamp is older than this, so a same-sized write within the same tick is never missed.
constexpr std::chrono::nanoseconds kStampSettling = std::chrono::seconds(2);

bool settled(const platform::FileStamp& stamp, std::int64_t readStart) {
    return std::max(stamp.modified, stamp.changed) + kStampSettling.count() <= readStart;
}

// The writer's process id from a temporary file's name (configuration file name, ".tmp-", process
// id, "-", microseconds); nothing for any other name.
std::optional<platform::ProcessId> temporaryFileWriter(std::string_view name,
                                                       std::string_view configName) {
    if (!name.starts_with(configName) ||
        !name.substr(configName.size()).starts_with(kTemporaryMark)) {
        return std::nullopt;
    }
    name.remove_prefix(configName.size() + kTemporaryMark.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) {
        return std::nullopt;
    }
    const auto digits = [](std::string_view text) {
        return text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(name.substr(0, dash)) || !digits(name.substr(dash + 1))) {
        return std::nullopt;
    }
    platform::ProcessId id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, id);
    if (error != std::errc() || end != name.data() + dash) {
        return std::nullopt;
    }
    return id;
}

std::filesystem::path withSuffix(const std::filesystem::path& file, const std::string& suffix) {
    auto path = file;
    path += suffix;
    return path;
}

}  // namespace

struct ConfigStore::ReadCache {
    explicit ReadCache(const std::filesystem::path& folder) : changes(folder) {}

    std::mutex mutex;
    platform::FolderChanges changes;
    // How the kept read is known to be current: by the folder's watch, or by the file's stamp.
    bool watched = false;
    platform::FileStamp stamp;
    std::shared_ptr<const Json> config;
};

ConfigStore::ConfigStore(std::filesystem::path folder, LockPolicy policy)
    : folder_(std::move(folder)),
      configFile_(folder_ / "agent.json"),
      policy_(std::move(policy)),
      cache_(std::make_shared<ReadCache>(folder_)) {}

ConfigStore ConfigStore::forCurrentUser() {
    return ConfigStore(platform::configFolder());
}

std::filesystem::path ConfigStore::lockFile() const {
    return withSuffix(configFile(), ".lock");
}

Json ConfigStore::readConfig() const {
    return *readConfigShared();
}

std::shared_ptr<const Json> ConfigStore::readConfigShared() const {
    {
        // While the folder is watched, a look at its changes replaces the file's stamp: no path
        // lookup per read, and no wait for the stamp to settle before a read can be kept.
        const std::lock_guard lock(cache_->mutex);
        switch (cache_->changes.look()) {
            case platform::FolderChanges::Look::Unchanged:
                if (cache_->config && cache_->watched) {
                    return cache_->config;
                }
                [[fallthrough]];
            case platform::FolderChanges::Look::Changed: {
                // A change during this read shows at the next look. A failed read keeps nothing.
                cache_->config.reset();
                auto config = std::make_shared<const Json>(readFromFile());
                cache_->config = config;
                cache_->watched = true;
                return config;
            }
            case platform::FolderChanges::Look::Unknown:
                if (cache_->watched) {
                    cache_->config.reset();
                    cache_->watched = false;
                }
                break;
        }
    }
    const auto& file = configFile();
    const auto before = platform::fileStamp(file);
    if (!before) {
        static const auto empty = std::make_shared<const Json>(Json::object());
        return empty;
    }
    {
        const std::lock_guard lock(cache_->mutex);
        if (cache_->config && cache_->stamp == *before) {
            return cache_->config;
        }
    }
    const std::int64_t readStart = epochCount(std::chrono::nanoseconds(1));
    auto config = std::make_shared<const Json>(readFromFile());
    // Kept only when nothing replaced or changed the file while it was read.
    const auto after = platform::fileStamp(file);
    if (after == before && settled(*after, readStart)) {
        const std::lock_guard lock(cache_->mutex);
        cache_->stamp = *after;
        cache_->config = config;
    }
    return config;
}

Json ConfigStore::readFromFile() const {
    const auto file = configFile();
    const auto text = platform::readFileIfExists(file);
    if (!text) {
        return Json::object();
    }
    Json parsed = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
        return parsed;
    }
    // Not JSON, or not an object: keep the damaged file for inspection and start afresh.
    std::error_code ignored;
    std::filesystem::rename(
        file,
        withSuffix(file, ".corrupt-" + std::to_string(epochCount(std::chrono::milliseconds(1)))),
        ignored);
    return Json::object();
}

void ConfigStore::writeConfig(const Json& config) const {
    platform::createPrivateFolder(folder_);
    const auto file = configFile();
    const auto temporary = withSuffix(
        file, std::string(kTemporaryMark) + std::to_string(platform::currentProcessId()) + "-" +
                  std::to_string(epochCount(std::chrono::microseconds(1))));
    platform::replaceFile(file, config.dump(), temporary);
}

std::size_t ConfigStore::removeAbandonedTemporaries() const {
    const std::string configName = configFile().filename().string();
    std::size_t removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end;
         it.increment(ec)) {
        // UTF-8, which any name converts to: other files may carry any name.
        const auto name = it->path().filename().u8string();
        const auto writer = temporaryFileWriter(
            std::string_view(reinterpret_cast<const char*>(name.data()), name.size()), configName);
        if (!writer || platform::processIsRunning(*writer)) {
            continue;
        }
        std::error_code ignored;
        removed += std::filesystem::remove(it->path(), ignored) ? 1 : 0;
    }
    return removed;
}

boost::asio::awaitable<platform::FileLock> ConfigStore::acquireLock() const {
    platform::createPrivateFolder(folder_);
    co_return co_await waitForFileLock(lockFile(), policy_,
                                       "Could not lock the agent configuration");
}

}  // namespace tessaran::agent
