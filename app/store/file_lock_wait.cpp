/*
 * Takes a file lock by trying, pausing on a timer and trying again, so other work on the executor
 * can run between attempts.
 */
#include "app/store/file_lock_wait.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tessaran::agent {

boost::asio::awaitable<platform::FileLock> waitForFileLock(std::filesystem::path lockFile,
                                                           LockPolicy policy, std::string failure) {
    const auto deadline = std::chrono::steady_clock::now() + policy.waitLimit;
    auto pause = policy.firstPause;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    for (;;) {
        std::error_code ec;
        auto lock = platform::FileLock::tryAcquire(lockFile, ec);
        if (!ec) {
            co_return lock;
        }
        // The deadline is checked only after a failed try, so even a zero wait limit gets one
        // attempt. A pause is not cut short at the deadline: one begun just before it runs out in
        // full and is followed by a last try.
        if (!platform::isLockContention(ec) || std::chrono::steady_clock::now() >= deadline) {
            throw std::filesystem::filesystem_error(failure, lockFile, ec);
        }
        if (policy.onPause) {
            policy.onPause(pause);
        }
        timer.expires_after(pause);
        co_await timer.async_wait(boost::asio::use_awaitable);
        if (pause < policy.doublingLimit) {
            pause *= 2;
        }
    }
}

}  // namespace tessaran::agent
