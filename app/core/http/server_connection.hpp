#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <list>
#include <memory>
#include <string>

namespace tessaran::http {

// One accepted connection of the server and the limit on its current step: waiting for a
// request, reading it, writing the answer. Its watcher closes it once that limit has passed.
//
// A limit is a stored deadline. The timer is re-armed only when it fires before the deadline or
// when a new deadline falls before the time it is armed for, so a busy keep-alive connection
// costs no timer system calls per request.
class ServerConnection {
public:
    using Clock = std::chrono::steady_clock;

    ServerConnection(boost::asio::ip::tcp::socket socket, std::string peer);

    boost::asio::ip::tcp::socket& socket() { return socket_; }
    // The remote IP address text, or "unknown".
    const std::string& peer() const { return peer_; }

    // The current step has this long before the connection is closed.
    void limit(std::chrono::milliseconds time);
    // No limit while a handler runs: the handler's own limits apply.
    void unlimited();
    // Shuts the connection down; doing it again does nothing.
    void close();
    bool closed() const { return closed_; }

    // Closes the connection once its deadline has passed; ends when it is closed.
    static boost::asio::awaitable<void> watch(std::shared_ptr<ServerConnection> connection);

    // Kept by the server's connection table.
    struct Tracking {
        bool tracked = false;
        // From a request's complete head until its answer is out: never closed to make room.
        bool busy = false;
        std::list<ServerConnection*>::iterator inAll;
        std::list<ServerConnection*>::iterator inPeer;
    };
    Tracking tracking;

private:
    void moveDeadline(Clock::time_point deadline);

    boost::asio::ip::tcp::socket socket_;
    std::string peer_;
    boost::asio::steady_timer timer_;
    Clock::time_point deadline_ = Clock::time_point::max();
    // The time the timer waits for; min until the watcher first arms it.
    Clock::time_point armedFor_ = Clock::time_point::min();
    bool closed_ = false;
};

}  // namespace tessaran::http
