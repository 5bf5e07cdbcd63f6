#pragma once

#include "app/platform/file_lock.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace tessaran::agent {

struct LockPolicy {
    std::chrono::milliseconds waitLimit{15'000};
    std::chrono::milliseconds firstPause{40};
    // Pauses double while below this, so they run 40, 80, 160, 320, then 640 for every retry.
    std::chrono::milliseconds doublingLimit{500};
    // Told of every pause before it is taken (for diagnostics and tests).
    std::function<void(std::chrono::milliseconds)> onPause;
};

// Takes the cross-process lock on the lock file (created when missing; its folder must exist),
// waiting with timed pauses that never block the event loop. Throws
// std::filesystem::filesystem_error with `failure` and the last error once contention outlasts
// the wait limit, or at once for any other error.
boost::asio::awaitable<platform::FileLock> waitForFileLock(std::filesystem::path lockFile,
                                                           LockPolicy policy, std::string failure);

}  // namespace tessaran::agent
