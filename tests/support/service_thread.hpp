/*
 * Lets a test drive the service with plain blocking calls while its event loop runs on a
 * background thread. Starting, stopping and destroying it are posted to that loop and waited for.
 */
#pragma once

#include "support/reference_service.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace tessaran::test {

// The reference product service on an event loop of its own, trusted through the test CA;
// started and stopped on that loop.
class ServiceThread {
public:
    ServiceThread() : work_(io_.get_executor()), thread_([this] { io_.run(); }) {
        trustedTestCa();
        service_.emplace(io_);
    }
    ~ServiceThread() {
        // Must come before io_.stop(): on a stopped loop the posted task would not run and this
        // wait would not end.
        onLoop([this] { service_.reset(); });
        work_.reset();
        io_.stop();
        thread_.join();
    }

    ReferenceService& service() { return *service_; }
    void start() {
        onLoop([this] { service_->start(); });
    }
    void stop() {
        onLoop([this] { service_->stop(); });
    }

private:
    // Blocks until f has run and rethrows its exception in the caller. Calling it from the loop's
    // own thread would deadlock.
    void onLoop(std::function<void()> f) {
        std::promise<void> done;
        boost::asio::post(io_, [&] {
            try {
                f();
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
        done.get_future().get();
    }

    // Declared before the thread, which calls run() at once; the guard keeps run() from returning
    // while idle.
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
    std::optional<ReferenceService> service_;
};

}  // namespace tessaran::test
