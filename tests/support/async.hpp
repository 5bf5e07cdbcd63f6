#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace tessaran::test {

// Runs at most one handler, waiting up to the given time; restarts a context that ran dry.
inline void pump(boost::asio::io_context& io, std::chrono::milliseconds wait) {
    if (io.stopped()) {
        io.restart();
    }
    io.run_one_for(wait);
}

// Runs the io_context until the awaitable completes and yields its result (or rethrows).
template <typename T>
T runUntilDone(boost::asio::io_context& io, boost::asio::awaitable<T> work,
               std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::exception_ptr error;
    bool done = false;
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> result;
    auto finish = [&](std::exception_ptr e) {
        error = e;
        done = true;
    };
    if constexpr (std::is_void_v<T>) {
        boost::asio::co_spawn(io, std::move(work), finish);
    } else {
        boost::asio::co_spawn(io, std::move(work), [&](std::exception_ptr e, T value) {
            if (!e) {
                result.emplace(std::move(value));
            }
            finish(e);
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        // An io_context that ran out of work stays stopped until restarted.
        if (io.stopped()) {
            io.restart();
        }
        io.run_one_for(std::chrono::milliseconds(50));
    }
    if (!done) {
        throw std::runtime_error("The operation did not finish in time.");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

}  // namespace tessaran::test
