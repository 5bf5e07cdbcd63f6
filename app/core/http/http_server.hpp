#pragma once

#include "app/core/http/http_message.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace tessaran::http {

// An HTTP/1.1 server with keep-alive: one session per connection, one request at a time per
// connection, a bound on requests handled at once across all connections and caps on open
// connections per peer address and in all.
class Server {
public:
    using Handler = std::function<boost::asio::awaitable<Response>(Request)>;

    struct Options {
        // A connection waiting for a request is closed after this long.
        std::chrono::milliseconds idleTimeout{15'000};
        // From the first byte of a request to the last of its body; a handler has no limit here.
        std::chrono::milliseconds readTimeout{15'000};
        std::chrono::milliseconds writeTimeout{30'000};
        std::size_t headerLimit = 16 * 1024;
        std::size_t maxInFlight = 24;
        // Open connections at once from one peer address, and in all. A connection beyond either
        // cap closes the oldest idle one (of its own address for the first), or is refused when
        // all of them are busy with requests.
        std::size_t connectionsPerPeer = 32;
        std::size_t mostConnections = 512;
        // Largest body a path may carry; 0 refuses any body with 413 before the handler runs.
        std::function<std::size_t(std::string_view path)> bodyLimit;
        // Applied to the listening socket after it opens and before it binds (the platform's
        // exclusive-use option, say); an error fails the listen.
        std::function<boost::system::error_code(boost::asio::ip::tcp::acceptor::native_handle_type)>
            prepareListener;
    };

    Server(boost::asio::any_io_executor executor, Options options, Handler handler);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // A second listener on the same port gets address_in_use; prepareListener decides whether
    // that holds for other processes' listeners and sockets in TIME_WAIT too.
    boost::system::error_code listen(const std::string& address, unsigned short port);
    unsigned short port() const;
    // Starts the accept loop; returns at once.
    void start();
    // Stops accepting; open connections end at their next idle time-out.
    void stop();

    std::size_t inFlight() const;
    std::size_t openConnections() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tessaran::http
