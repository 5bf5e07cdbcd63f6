#pragma once

#include "app/core/http/http_client.hpp"
#include "app/core/http/http_message.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaran::http {

struct WebSocketFrame {
    bool isText = true;
    std::string data;
};

struct WebSocketOptions {
    // A ping goes out this long after the previous one.
    std::chrono::milliseconds pingInterval{20'000};
    // A ping without a pong within this time closes the connection.
    std::chrono::milliseconds pongTimeout{20'000};
    // Largest message read() accepts.
    std::size_t readLimit = 1024 * 1024;
};

// One wss connection, with the certificate chain and host name verified as for HTTPS. Used on
// one thread; at most one read() at a time, while writes may be issued concurrently (they are
// queued and go out whole, in the order they were made).
//
// Pongs are noticed while a read() is pending, so a caller that wants the keep-alive keeps a
// read() outstanding (as a listener does anyway).
class WebSocketClient {
public:
    explicit WebSocketClient(boost::asio::any_io_executor executor, WebSocketOptions options = {});
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Lookup, TCP, TLS and the WebSocket upgrade, all within limit. The subprotocols are offered
    // in the given order; extraHeaders are added to the upgrade request. Throws ClientError:
    // Connect (lookup, connection, certificate, a connection or handshake not made in time,
    // refused upgrade, unusable header or subprotocol), Timeout (an unanswered upgrade), or
    // Protocol (the server chose a subprotocol it was not offered).
    boost::asio::awaitable<void> connect(std::string host, unsigned short port, std::string target,
                                         std::vector<std::string> subprotocols,
                                         HeaderList extraHeaders, std::chrono::milliseconds limit);

    // The subprotocol the server chose; empty when it chose none.
    const std::string& subprotocol() const;
    bool isOpen() const;

    // The next message, or nothing once the connection has ended: closed by either side,
    // dropped, closed for a missing pong, or closed (code 1009) for a message over the read
    // limit. Throws ClientError Protocol (and closes) when the peer's framing is broken and
    // the failure surfaces as such.
    boost::asio::awaitable<std::optional<WebSocketFrame>> read();

    // Sends one text message. Throws ClientError Connect when the connection is not open or
    // the write fails (a peer that stops taking data is dropped by the keep-alive).
    boost::asio::awaitable<void> write(std::string text);

    // Starts the closing handshake and waits for it (bounded); afterwards the connection is
    // closed in any case. Does nothing when not open.
    boost::asio::awaitable<void> close();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace tessaran::http
