#pragma once

#include "app/platform/file_lock.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace tessaran::test {

// Another process holding the lock on a file (flock(1) from util-linux), for as long as this
// object lives or until the given time has passed.
class LockHolderProcess {
public:
    LockHolderProcess(const std::filesystem::path& file, std::chrono::milliseconds holdFor) {
        const std::string seconds = std::to_string(holdFor.count() / 1000.0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execlp("flock", "flock", "-x", file.c_str(), "sleep", seconds.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid_ < 0) {
            throw std::runtime_error("fork failed");
        }
        // Wait until the lock is really taken.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            std::error_code ec;
            auto probe = platform::FileLock::tryAcquire(file, ec);
            if (ec) {
                break;
            }
            probe.release();
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("The lock holder did not take the lock.");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~LockHolderProcess() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    LockHolderProcess(const LockHolderProcess&) = delete;
    LockHolderProcess& operator=(const LockHolderProcess&) = delete;

private:
    pid_t pid_ = -1;
};

}  // namespace tessaran::test
