#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <thread>

namespace tessaran::desktop {

// The window process's core event loop on a thread of its own: the agent server the window may
// host, the relay watcher, account calls and every other core operation run here and nowhere
// else. The loop keeps running while nothing is queued.
class CoreThread {
public:
    CoreThread();
    // Stops the loop and waits for the thread; queued work is dropped.
    ~CoreThread();
    CoreThread(const CoreThread&) = delete;
    CoreThread& operator=(const CoreThread&) = delete;

    boost::asio::io_context& context() { return io_; }
    boost::asio::io_context::executor_type executor() { return io_.get_executor(); }

    // Starts the thread; objects that live on the loop are made before this.
    void start();
    void stop();

private:
    boost::asio::io_context io_{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
};

}  // namespace tessaran::desktop
