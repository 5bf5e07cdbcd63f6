/*
 * Runs a WebSocket over verified TLS, one connection per client object, with a background
 * coroutine that pings the peer. That coroutine and the caller's share a Session, whose open flag
 * tells them when the connection is over. Outgoing frames queue for their turn, and the flag has
 * to be tested again after that wait. Beast handles incoming control frames inside a read, so the
 * caller must keep reading for pongs to be noticed; otherwise the connection is dropped once the
 * pong limit passes.
 */
#include "app/core/http/websocket_client.hpp"
#include "app/core/await_tuple.hpp"

#include "app/core/http/tls_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <deque>

namespace tessaran::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace ssl = boost::asio::ssl;

namespace {

// How long the closing handshake may take before the connection is simply dropped.
constexpr std::chrono::seconds kCloseTimeout{5};

using Stream = websocket::stream<ssl::stream<beast::tcp_stream>>;

// Header names and values and subprotocols go into the request as they are; refuse anything
// that could end a header line or break the comma-joined list.
bool isHeaderSafe(const std::string& text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Accepts visible ASCII without the separators, and at least one character: "chat.v2" passes,
// while "a,b", "a b" and an empty name do not.
bool isToken(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F &&
               std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
    });
}

// The state behind a client, held by shared_ptr: a coroutine suspended in a read, write or ping
// holds its own share, so the stream it uses outlives the client object.
struct Session {
    Session(asio::any_io_executor executor, WebSocketOptions options)
        : executor(executor), options(options), pingTimer(executor), pongTimer(executor) {}

    // Every frame that goes out (text, ping, close) takes its turn here: the stream allows only
    // one write at a time.
    asio::awaitable<void> waitForTurn(std::shared_ptr<asio::steady_timer> turn) {
        // The front of the deque holds the turn; the others sleep on their timers until cancelled.
        // With A writing and B and C queued, A's endTurn removes A and wakes B, while C sleeps on.
        writers.push_back(turn);
        if (writers.front() != turn) {
            co_await turn->async_wait(kTuple);
        }
    }
    // Must follow waitForTurn on every path, also when the connection turns out to be closed;
    // otherwise the writers queued behind would sleep forever.
    void endTurn() {
        writers.pop_front();
        if (!writers.empty()) {
            writers.front()->cancel();
        }
    }
    std::shared_ptr<asio::steady_timer> newTurn() {
        // The timer serves as a signal: it is set never to expire, so just a cancel ends the wait.
        return std::make_shared<asio::steady_timer>(executor,
                                                    asio::steady_timer::time_point::max());
    }

    // Ends the connection without the closing handshake.
    void drop() {
        // Coroutines woken by the cancelled timers or by the closed socket test this flag to learn
        // that the session is over.
        open = false;
        pingTimer.cancel();
        pongTimer.cancel();
        // Closes the socket but keeps the stream object, because suspended operations still refer
        // to it.
        if (stream) {
            boost::system::error_code ignored;
            beast::get_lowest_layer(*stream).socket().close(ignored);
        }
    }

    asio::any_io_executor executor;
    WebSocketOptions options;
    std::optional<Stream> stream;
    std::string subprotocol;
    bool open = false;
    bool awaitingPong = false;
    asio::steady_timer pingTimer;
    asio::steady_timer pongTimer;
    std::deque<std::shared_ptr<asio::steady_timer>> writers;
};

asio::awaitable<void> watchPong(std::shared_ptr<Session> impl) {
    impl->pongTimer.expires_after(impl->options.pongTimeout);
    auto [ec] = co_await impl->pongTimer.async_wait(kTuple);
    // A pong or a drop cancels the wait, which then returns an error. The flags are tested as well
    // because a wait that has already expired can no longer be cancelled.
    if (!ec && impl->open && impl->awaitingPong) {
        impl->drop();
    }
}

asio::awaitable<void> keepAlive(std::shared_ptr<Session> impl) {
    while (impl->open) {
        impl->pingTimer.expires_after(impl->options.pingInterval);
        auto [waitError] = co_await impl->pingTimer.async_wait(kTuple);
        if (waitError || !impl->open) {
            co_return;
        }
        auto turn = impl->newTurn();
        co_await impl->waitForTurn(turn);
        // The connection may have ended while this ping was queued behind other frames.
        if (!impl->open) {
            impl->endTurn();
            co_return;
        }
        auto [pingError] = co_await impl->stream->async_ping({}, kTuple);
        impl->endTurn();
        if (pingError) {
            impl->drop();
            co_return;
        }
        // An earlier unanswered ping keeps its own, earlier deadline.
        if (!impl->awaitingPong) {
            // With pings every 20 s and a pong limit of 30 s, the ping at 20 s starts the watch
            // and the one at 40 s leaves it alone, so a silent peer is dropped at about 50 s.
            impl->awaitingPong = true;
            asio::co_spawn(impl->executor, watchPong(impl), asio::detached);
        }
    }
}

}  // namespace

struct WebSocketClient::Impl : Session {
    using Session::Session;
};

WebSocketClient::WebSocketClient(asio::any_io_executor executor, WebSocketOptions options)
    : impl_(std::make_shared<Impl>(executor, options)) {}

WebSocketClient::~WebSocketClient() {
    // Skips the closing handshake, since a destructor cannot wait; call close() first for an
    // orderly end.
    impl_->drop();
}

const std::string& WebSocketClient::subprotocol() const {
    return impl_->subprotocol;
}

bool WebSocketClient::isOpen() const {
    return impl_->open;
}

asio::awaitable<void> WebSocketClient::connect(std::string host, unsigned short port,
                                               std::string target,
                                               std::vector<std::string> subprotocols,
                                               HeaderList extraHeaders,
                                               std::chrono::milliseconds limit) {
    // A local share keeps the session alive if the client is destroyed while this coroutine waits.
    auto impl = impl_;
    // The stream is created before the name lookup and is not reset by a failure, so an attempt
    // that gets that far uses up the client object.
    if (impl->stream) {
        throw ClientError(ClientError::Kind::Connect, "The WebSocket was already connected.");
    }
    if (host.empty()) {
        throw ClientError(ClientError::Kind::Connect, "The address names no host.");
    }
    if (!std::all_of(subprotocols.begin(), subprotocols.end(), isToken)) {
        throw ClientError(ClientError::Kind::Connect, "A WebSocket subprotocol is not usable.");
    }
    for (const auto& [name, value] : extraHeaders) {
        if (!isToken(name) || !isHeaderSafe(value)) {
            throw ClientError(ClientError::Kind::Connect, "The header " + name + " is not usable.");
        }
    }
    const std::string where = tls::authority(host, port);
    // One deadline covers the lookup, the TCP connection, the TLS handshake and the upgrade, so a
    // slow step leaves less time for the next.
    const auto deadline = std::chrono::steady_clock::now() + limit;

    impl->stream.emplace(impl->executor, tls::clientContext());
    Stream& stream = *impl->stream;
    auto& tlsStream = stream.next_layer();
    auto& transport = beast::get_lowest_layer(stream);
    tls::expectPeer(tlsStream.native_handle(), host);

    co_await tls::connectTransport(transport, host, port, deadline);
    transport.expires_at(deadline);
    auto [tlsError] = co_await tlsStream.async_handshake(ssl::stream_base::client, kTuple);
    if (tlsError) {
        tls::failHandshake(tlsError, tlsStream.native_handle(), where);
    }

    std::string offered;
    for (const auto& name : subprotocols) {
        offered += (offered.empty() ? "" : ", ") + name;
    }
    // Has to be set before the handshake, which calls it to complete the request. It captures
    // copies because the stream keeps the decorator.
    stream.set_option(websocket::stream_base::decorator(
        [offered, extraHeaders](websocket::request_type& request) {
            if (!offered.empty()) {
                request.set(beast::http::field::sec_websocket_protocol, offered);
            }
            for (const auto& [name, value] : extraHeaders) {
                // insert adds a line where set would replace one, so a header name given twice is
                // sent twice.
                request.insert(name, value);
            }
        }));
    // A longer incoming message makes the read fail with message_too_big, which read() reports as
    // a Protocol error.
    stream.read_message_max(impl->options.readLimit);
    websocket::response_type answer;
    auto [upgradeError] = co_await stream.async_handshake(answer, where, target, kTuple);
    if (upgradeError) {
        fail(upgradeError, ClientError::Kind::Connect, "The WebSocket upgrade at " + where);
    }
    std::string chosen(answer[beast::http::field::sec_websocket_protocol]);
    // An answer without a subprotocol is accepted and leaves subprotocol() empty. A named one must
    // equal an offered one exactly, including case.
    if (!chosen.empty() &&
        std::find(subprotocols.begin(), subprotocols.end(), chosen) == subprotocols.end()) {
        transport.close();
        throw ClientError(ClientError::Kind::Protocol,
                          "The server at " + where + " chose a subprotocol it was not offered.");
    }

    // From here the WebSocket's own timeouts apply; the transport's would cut reads short.
    transport.expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = kCloseTimeout;
    // Beast's own idle check and pings are switched off because keepAlive and watchPong do that
    // work with the limits from the options.
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    stream.set_option(timeouts);
    // The stream stores this callback and the Session owns the stream, so a strong pointer would
    // form a cycle that keeps both alive.
    std::weak_ptr<Session> weak = impl;
    stream.control_callback([weak](websocket::frame_type kind, beast::string_view) {
        auto self = weak.lock();
        // The payload is not compared, so any pong counts as an answer.
        if (self && kind == websocket::frame_type::pong) {
            self->awaitingPong = false;
            self->pongTimer.cancel();
        }
    });
    stream.binary(false);
    impl->subprotocol = std::move(chosen);
    // Set only after the options and the callback are in place, because read, write and close go
    // ahead once it is true and keepAlive ends at once while it is false.
    impl->open = true;
    asio::co_spawn(impl->executor, keepAlive(impl), asio::detached);
}

asio::awaitable<std::optional<WebSocketFrame>> WebSocketClient::read() {
    auto impl = impl_;
    if (!impl->open) {
        co_return std::nullopt;
    }
    beast::flat_buffer buffer;
    auto [ec, size] = co_await impl->stream->async_read(buffer, kTuple);
    if (ec) {
        const bool broken = ec == websocket::error::message_too_big ||
                            ec == websocket::condition::protocol_violation;
        // Taken before drop() clears it. False means that this side ended the session while the
        // read was waiting, so the error is a consequence of that and the caller gets an empty
        // result, as for a peer's close or a lost connection.
        const bool wasOpen = impl->open;
        impl->drop();
        if (broken && wasOpen) {
            throw ClientError(ClientError::Kind::Protocol,
                              "The WebSocket connection failed: " + ec.message() + ".");
        }
        co_return std::nullopt;
    }
    co_return WebSocketFrame{impl->stream->got_text(), beast::buffers_to_string(buffer.data())};
}

asio::awaitable<void> WebSocketClient::write(std::string text) {
    auto impl = impl_;
    if (!impl->open) {
        throw ClientError(ClientError::Kind::Connect, "The WebSocket connection is closed.");
    }
    auto turn = impl->newTurn();
    co_await impl->waitForTurn(turn);
    // A write or ping ahead in the queue may have failed, or close() may have finished, during the
    // wait.
    if (!impl->open) {
        impl->endTurn();
        throw ClientError(ClientError::Kind::Connect, "The WebSocket connection is closed.");
    }
    // The buffer merely points at text, which is a by-value parameter and so lives in the
    // coroutine frame until the write has finished.
    auto [ec, written] = co_await impl->stream->async_write(asio::buffer(text), kTuple);
    impl->endTurn();
    if (ec) {
        impl->drop();
        fail(ec, ClientError::Kind::Connect, "Sending on the WebSocket connection");
    }
}

asio::awaitable<void> WebSocketClient::close() {
    auto impl = impl_;
    if (!impl->open) {
        co_return;
    }
    auto turn = impl->newTurn();
    co_await impl->waitForTurn(turn);
    if (impl->open) {
        // Stops the keep-alive so that an overdue pong does not drop the connection in the middle
        // of the closing handshake.
        impl->pingTimer.cancel();
        impl->pongTimer.cancel();
        // Bounded by the handshake timeout set after connecting.
        co_await impl->stream->async_close(websocket::close_code::normal, kTuple);
    }
    impl->endTurn();
    // Runs whatever the closing handshake returned, so the socket is closed even if the peer did
    // not answer.
    impl->drop();
}

}  // namespace tessaran::http
