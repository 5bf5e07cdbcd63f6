/*
 * Keeps the agent's configuration as one JSON file and offers a lock file beside it. Reading and
 * writing do not take the lock themselves, so a caller that reads, changes and writes back has to
 * hold the result of acquireLock throughout. Writes go to a temporary file first and then replace
 * the real one.
 */
#include "app/agent/config_store.hpp"

#include "app/platform/durable_file.hpp"
#include "app/platform/paths.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#ifdef _WIN32
#include <process.h>
#define TESSARAN_GETPID _getpid
#else
#include <unistd.h>
#define TESSARAN_GETPID ::getpid
#endif

namespace tessaran::agent {
namespace {

// Whole units since the epoch, rounded down: 1.5 s with a unit of 1 ms gives 1500.
std::int64_t epochCount(std::chrono::system_clock::duration unit) {
    return std::chrono::system_clock::now().time_since_epoch() / unit;
}

std::filesystem::path withSuffix(const std::filesystem::path& file, const std::string& suffix) {
    auto path = file;
    path += suffix;
    return path;
}

}  // namespace

ConfigStore::ConfigStore(std::filesystem::path folder, LockPolicy policy)
    : folder_(std::move(folder)), policy_(std::move(policy)) {}

ConfigStore ConfigStore::forCurrentUser() {
    return ConfigStore(platform::configFolder());
}

std::filesystem::path ConfigStore::lockFile() const {
    return withSuffix(configFile(), ".lock");
}

Json ConfigStore::readConfig() const {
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
    // The time in the name keeps earlier damaged copies apart. If the rename fails, the caller
    // still gets an empty object.
    std::filesystem::rename(
        file,
        withSuffix(file, ".corrupt-" + std::to_string(epochCount(std::chrono::milliseconds(1)))),
        ignored);
    return Json::object();
}

void ConfigStore::writeConfig(const Json& config) const {
    platform::createPrivateFolder(folder_);
    const auto file = configFile();
    // Process id and time keep writers from sharing a temporary file. It sits in the target's
    // folder, so the rename stays within one directory.
    const auto temporary =
        withSuffix(file, ".tmp-" + std::to_string(TESSARAN_GETPID()) + "-" +
                             std::to_string(epochCount(std::chrono::microseconds(1))));
    platform::writeFileDurably(temporary, config.dump());
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    // Fallback for a refused replacement: the old file is deleted only now, when the new content
    // is already complete on disk. A second failure throws.
    if (ec) {
        if (std::filesystem::exists(file)) {
            std::filesystem::remove(file);
        }
        std::filesystem::rename(temporary, file);
    }
}

boost::asio::awaitable<platform::FileLock> ConfigStore::acquireLock() const {
    platform::createPrivateFolder(folder_);
    const auto path = lockFile();
    // The deadline is tested only after a failed attempt, so there is at least one try even with
    // no waiting time, and the last pause may run past it.
    const auto deadline = std::chrono::steady_clock::now() + policy_.waitLimit;
    auto pause = policy_.firstPause;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    for (;;) {
        std::error_code ec;
        auto lock = platform::FileLock::tryAcquire(path, ec);
        if (!ec) {
            co_return lock;
        }
        // Errors other than contention would not pass by waiting, so they are thrown at once.
        if (!platform::isLockContention(ec) || std::chrono::steady_clock::now() >= deadline) {
            throw std::filesystem::filesystem_error("Could not lock the agent configuration", path,
                                                    ec);
        }
        if (policy_.onPause) {
            policy_.onPause(pause);
        }
        timer.expires_after(pause);
        co_await timer.async_wait(boost::asio::use_awaitable);
        // Tested before doubling, so the pause can exceed the limit once: from 10 ms with a limit
        // of 100 ms it goes 10, 20, 40, 80, 160 and stays there.
        if (pause < policy_.doublingLimit) {
            pause *= 2;
        }
    }
}

}  // namespace tessaran::agent
