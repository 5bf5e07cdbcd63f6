/*
 * Enforces a movable time limit on a socket with one coroutine and one timer. Setting a limit
 * stores a deadline; the watch loop compares it with the clock at each wake-up, then closes the
 * connection or sleeps again.
 */
#include "app/core/http/server_connection.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tessaran::http {

namespace asio = boost::asio;

ServerConnection::ServerConnection(asio::ip::tcp::socket socket, std::string peer)
    : socket_(std::move(socket)), peer_(std::move(peer)), timer_(socket_.get_executor()) {}

void ServerConnection::limit(std::chrono::milliseconds time) {
    moveDeadline(Clock::now() + time);
}

void ServerConnection::unlimited() {
    deadline_ = Clock::time_point::max();
}

void ServerConnection::moveDeadline(Clock::time_point deadline) {
    deadline_ = deadline;
    // Armed for 30 s and moved to 60 s, the timer is left alone and the watcher re-arms when it
    // fires.
    if (deadline < armedFor_) {
        // The watcher would wake too late: let it re-arm for the earlier time.
        timer_.cancel();
    }
}

void ServerConnection::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    // Wakes the watcher, which then sees closed_ and ends.
    timer_.cancel();
    boost::system::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    socket_.close(ignored);
}

asio::awaitable<void> ServerConnection::watch(std::shared_ptr<ServerConnection> connection) {
    auto& self = *connection;
    while (!self.closed_) {
        self.armedFor_ = self.deadline_;
        self.timer_.expires_at(self.armedFor_);
        co_await self.timer_.async_wait(asio::as_tuple(asio::use_awaitable));
        if (!self.closed_ && Clock::now() >= self.deadline_) {
            self.close();
        }
    }
}

}  // namespace tessaran::http
