/*
 * Carries one relay WebSocket between its peer and the RelayHub. serve() completes the handshake,
 * registers with the hub and passes on incoming text frames, while send() only fills a queue that
 * writeLoop, a second coroutine, empties one frame at a time. close() sets closed_, wakes the
 * writer and closes the socket, which ends both loops. Queue and flag have no lock, so all callers
 * must be on the socket's thread.
 */
#include "tools/tessaran_service/relay_connection.hpp"
#include "app/core/await_tuple.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace tessaran::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

namespace {

// Sealed answers of the agent stay under 1 MiB.
constexpr std::size_t kReadLimit = 1024 * 1024;
// A peer that lets this much pile up unread is cut off rather than buffered without end.
constexpr std::size_t kQueueLimit = 8 * 1024 * 1024;
// With no frame for half of this a ping goes out; with none for all of it the connection ends.
constexpr std::chrono::seconds kRelayIdleTimeout{60};
constexpr std::chrono::seconds kRelayHandshakeTimeout{15};

// Only the first eight characters of the relay id reach the log; a shorter id is shown whole.
std::string describe(const RelayAdmission& admission) {
    return std::string(admission.agent ? "agent" : "controller") + " for relay " +
           admission.relayId.substr(0, 8);
}

}  // namespace

RelayConnection::RelayConnection(TlsStream stream)
    : socket_(std::move(stream)), wake_(socket_.get_executor()) {}

// A WebSocket stream allows one write at a time, so the text is queued for writeLoop instead of
// written here. With 10 bytes of room left a 10-byte text is queued, while one of 11 closes the
// connection.
void RelayConnection::send(std::string text) {
    if (closed_) {
        return;
    }
    if (queuedBytes_ + text.size() > kQueueLimit) {
        close();
        return;
    }
    queuedBytes_ += text.size();
    queue_.push_back(std::move(text));
    wake_.cancel();
}

void RelayConnection::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    wake_.cancel();
    // The peer sees the connection end at once; its reader here ends with an error.
    beast::get_lowest_layer(socket_).close();
}

asio::awaitable<void> RelayConnection::writeLoop(std::shared_ptr<RelayConnection> self) {
    while (!self->closed_) {
        if (self->queue_.empty()) {
            // The timer serves as a signal: it never expires, and cancel() in send() or close()
            // ends the wait. A cancel during a write finds nobody waiting, which is harmless
            // because the loop tests the queue again before it waits.
            self->wake_.expires_at(asio::steady_timer::time_point::max());
            co_await self->wake_.async_wait(kTuple);
            continue;
        }
        // Moved into the coroutine frame, since the buffer must stay valid until the write
        // completes.
        std::string text = std::move(self->queue_.front());
        self->queue_.pop_front();
        self->queuedBytes_ -= text.size();
        auto [error, written] = co_await self->socket_.async_write(asio::buffer(text), kTuple);
        if (error) {
            self->close();
        }
    }
}

asio::awaitable<void> RelayConnection::serve(std::shared_ptr<RelayConnection> self,
                                             UpgradeRequest upgrade, RelayAdmission admission,
                                             std::shared_ptr<RelayHub> hub, LogLine log) {
    auto& socket = self->socket_;
    // The last HTTPS deadline would otherwise cut off the relay; the WebSocket timeouts set below
    // take its place.
    beast::get_lowest_layer(socket).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = kRelayHandshakeTimeout;
    timeouts.idle_timeout = kRelayIdleTimeout;
    timeouts.keep_alive_pings = true;
    socket.set_option(timeouts);
    socket.set_option(websocket::stream_base::decorator([](websocket::response_type& answer) {
        answer.set(beast::http::field::sec_websocket_protocol, kRelaySubprotocol);
    }));
    socket.read_message_max(kReadLimit);
    socket.text(true);
    auto [acceptError] = co_await socket.async_accept(upgrade, kTuple);
    // stop() may have closed the connection during the handshake, in which case the hub must not
    // learn of it.
    if (acceptError || self->closed_) {
        self->close();
        co_return;
    }

    if (admission.agent) {
        hub->addAgent(admission.relayId, self);
    } else {
        hub->addController(admission.relayId, admission.uid, admission.clientId, self);
    }
    log("Relay " + describe(admission) + " connected");
    // The writer holds self, so the object lives until that loop has ended too. Frames queued
    // before it starts are sent first.
    asio::co_spawn(socket.get_executor(), writeLoop(self), asio::detached);

    beast::flat_buffer buffer;
    while (!self->closed_) {
        auto [readError, size] = co_await socket.async_read(buffer, kTuple);
        if (readError) {
            break;
        }
        // Only text frames are relayed; the payloads are sealed and never looked at.
        if (socket.got_text()) {
            std::string text = beast::buffers_to_string(buffer.data());
            if (admission.agent) {
                hub->fromAgent(admission.relayId, self.get(), std::move(text));
            } else {
                hub->fromController(admission.relayId, std::move(text));
            }
        }
        // async_read appends to the buffer, so without this the next frame would arrive joined to
        // the old one. Frames that are not text are dropped here.
        buffer.consume(buffer.size());
    }
    hub->remove(self.get());
    // Also needed when the peer hung up, as it wakes a waiting writer and lets it end.
    self->close();
    log("Relay " + describe(admission) + " disconnected");
}

}  // namespace tessaran::service
