#include "app/desktop/shell/core_thread.hpp"

#include "app/platform/debug_output.hpp"

#include <exception>

namespace tessaran::desktop {

CoreThread::CoreThread() : work_(io_.get_executor()) {}

CoreThread::~CoreThread() {
    stop();
}

void CoreThread::start() {
    if (thread_.joinable()) {
        return;
    }
    thread_ = std::thread([this] {
        for (;;) {
            try {
                io_.run();
                return;
            } catch (const std::exception& e) {
                // A handler that throws must not end the window's core; the loop goes on.
                platform::writeDebugLine(std::string("core thread: ") + e.what());
            }
        }
    });
}

void CoreThread::stop() {
    work_.reset();
    io_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace tessaran::desktop
