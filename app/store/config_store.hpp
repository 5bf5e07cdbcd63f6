#pragma once

#include "app/core/json.hpp"
#include "app/platform/file_lock.hpp"
#include "app/store/file_lock_wait.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <type_traits>

namespace tessaran::agent {

// agent.json, shared by the agent and the window: every change is a read-modify-write inside the
// cross-process lock, every write replaces the file by rename, and an unreadable file is moved
// aside rather than overwritten.
class ConfigStore {
public:
    explicit ConfigStore(std::filesystem::path folder, LockPolicy policy = {});
    // The store in the user's configuration folder.
    static ConfigStore forCurrentUser();

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& configFile() const { return configFile_; }
    std::filesystem::path lockFile() const;

    // Always an object: a missing file reads as empty; an unparsable or non-object file is renamed
    // to its corrupt-copy name and reads as empty. Other read failures throw.
    Json readConfig() const;
    // The same, shared and read-only. Where the system reports changes to the folder (Linux), the
    // last read is reused until anything in the folder changes; elsewhere while the file keeps its
    // stamp (file id, size, modification and change time) and that stamp is older than the file
    // system's timestamp granularity. Either way a write by any process is always seen.
    std::shared_ptr<const Json> readConfigShared() const;
    void writeConfig(const Json& config) const;

    // Removes the temporary files left by writes of processes that no longer run (a crash between
    // writing and renaming); yields how many. Call it holding the lock. A missing folder or a file
    // that cannot be removed is passed over.
    std::size_t removeAbandonedTemporaries() const;

    // Runs the action while holding the lock; the lock is released whether it succeeds or fails.
    template <typename Action>
    auto withConfigLock(Action action) const -> std::invoke_result_t<Action&> {
        platform::FileLock lock = co_await acquireLock();
        co_return co_await action();
    }

    // Waits (with timed pauses, never blocking the loop) until the lock is held, or throws the
    // last error once contention outlasts the wait limit, or at once for any other error.
    boost::asio::awaitable<platform::FileLock> acquireLock() const;

private:
    struct ReadCache;
    Json readFromFile() const;

    std::filesystem::path folder_;
    std::filesystem::path configFile_;
    LockPolicy policy_;
    std::shared_ptr<ReadCache> cache_;
};

}  // namespace tessaran::agent
