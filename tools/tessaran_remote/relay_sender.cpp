/*
 * Sends one sealed request to the PC over a WebSocket to the relay service and returns the body of
 * the matching answer. requestThroughRelay checks the stored address, connects, writes the
 * request, then races awaitAnswer against a timer. The nonce of the signed request ties an answer
 * to it, since other frames may arrive on the same connection. The connection is closed before the
 * outcome is judged, and each kind of failure then gets its own exception.
 */
#include "tools/tessaran_remote/relay_sender.hpp"

#include "app/account/relay_id.hpp"
#include "app/account/service_endpoint.hpp"
#include "app/core/http/websocket_client.hpp"
#include "app/core/local_time.hpp"
#include "app/relay/relay_address.hpp"
#include "app/relay/relay_messages.hpp"
#include "app/relay/remote_relay.hpp"
#include "app/relay/request_action.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <stdexcept>

namespace tessaran::remote {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

// Holds one of three outcomes: a response, the PC reported absent, or neither, which means the
// connection ended first.
struct Answer {
    std::optional<relay::RelayResponse> response;
    bool pcAbsent = false;
};

// Reads until the answer to the nonce arrives. Frames of other requests, or frames that fail
// the signature check, are passed over.
asio::awaitable<Answer> awaitAnswer(std::shared_ptr<http::WebSocketClient> connection,
                                    std::string secret, std::string nonce,
                                    std::function<void(bool)> onPresence) {
    // An empty frame from read() ends the loop and leads to the default Answer at the bottom.
    while (auto frame = co_await connection->read()) {
        const relay::RelayFrame relayFrame{frame->isText, std::move(frame->data)};
        if (const auto present = relay::presenceOf(relayFrame)) {
            if (onPresence) {
                onPresence(*present);
            }
            // An absent PC ends the wait at once instead of using up the whole answer limit; a
            // notice that it is present just keeps the loop reading.
            if (!*present) {
                co_return Answer{std::nullopt, true};
            }
            continue;
        }
        if (auto response = relay::openRelayResponse(secret, relayFrame);
            response && response->nonce == nonce) {
            co_return Answer{std::move(response), false};
        }
    }
    co_return Answer{};
}

// as_tuple hands the timer's error code back as a value, so being cancelled when the answer wins
// the race raises no exception here.
asio::awaitable<void> sleepFor(std::chrono::milliseconds limit) {
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace

asio::awaitable<std::string> requestThroughRelay(relay::Device device, std::string action,
                                                 RelaySendOptions options) {
    const auto address = relay::relayConnectionAddress(device.remoteRelayUrl);
    const auto parsed = address ? account::parseServiceUrl(*address) : std::nullopt;
    // Checked before a socket is opened, so a device without a usable relay fails immediately.
    if (device.remoteRelayUrl.empty() || !parsed || parsed->host.empty()) {
        throw std::runtime_error("No usable relay address is stored for " + device.name + ".");
    }
    auto connection = std::make_shared<http::WebSocketClient>(co_await asio::this_coro::executor);
    std::vector<std::string> subprotocols{relay::kRelaySubprotocol};
    // The capability travels as a second subprotocol: "abc" is offered as "session.abc". Without
    // one, just the relay's own subprotocol is offered.
    if (!options.capability.empty()) {
        subprotocols.push_back("session." + options.capability);
    }
    // The relay is given an id computed from the secret, not the secret itself.
    http::HeaderList headers{{"x-quillarno-relay", account::relayIdFor(device.secret)},
                             {"x-quillarno-role", "controller"}};
    co_await connection->connect(parsed->host, static_cast<unsigned short>(parsed->port),
                                 "/connect", std::move(subprotocols), std::move(headers),
                                 options.connectLimit);

    const auto request = relay::signedRelayRequest(device.secret, action, nowUnixSeconds());
    co_await connection->write(relay::sealRelayRequest(device.secret, request));
    // The operator finishes with whichever side succeeds first and cancels the other. The result
    // is a variant: index 0 holds the Answer, index 1 means the time ran out. The limit starts
    // after the write, so connecting does not use it up.
    auto outcome =
        co_await (awaitAnswer(connection, device.secret, request.nonce, options.onPresence) ||
                  sleepFor(options.answerLimit));
    co_await connection->close();

    if (outcome.index() == 1) {
        throw std::runtime_error("The PC did not answer through the relay in time.");
    }
    const Answer answer = std::get<0>(std::move(outcome));
    if (answer.pcAbsent) {
        throw std::runtime_error(device.name + " is not connected to the relay service.");
    }
    if (!answer.response) {
        throw std::runtime_error("The relay service closed the connection before the answer.");
    }
    if (answer.response->status != 200) {
        const int status = answer.response->status;
        // The status stays in the exception for callers to test. An empty body with status 403
        // gives "The PC rejected the request (403)."
        throw relay::AgentRefusal(
            status, answer.response->body.empty()
                        ? "The PC rejected the request (" + std::to_string(status) + ")."
                        : answer.response->body);
    }
    co_return answer.response->body;
}

}  // namespace tessaran::remote
