/*
 * Answers UDP discovery probes from senders that can prove they know the shared secret, and stays
 * silent towards the rest. The owner calls bind, then start, which launches a receive loop on the
 * socket's executor. Loop and owner share one State; destroying the responder closes the socket,
 * and that makes the loop finish.
 */
#include "app/agent/discovery_responder.hpp"
#include "app/core/await_tuple.hpp"

#include "app/core/crypto.hpp"
#include "app/core/json.hpp"
#include "app/core/json_read.hpp"
#include "app/core/text.hpp"
#include "app/platform/socket_options.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tessaran::agent {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

// Large enough for any IPv4 datagram, so none arrives cut short.
constexpr std::size_t kDatagramLimit = 65536;
constexpr std::chrono::milliseconds kErrorPause{200};

}  // namespace

// A probe is a JSON object with a nonce and an HMAC over it. Each failed check returns nothing, so
// the sender cannot learn which one failed.
std::optional<std::string> discoveryAnswer(std::string_view datagram, std::string_view secret) {
    if (!text::isValidUtf8(datagram)) {
        return std::nullopt;
    }
    const Json probe = Json::parse(datagram, nullptr, /*allow_exceptions=*/false);
    if (!probe.is_object()) {
        return std::nullopt;
    }
    const auto nonce = json::textUnlessMistyped(probe, "nonce");
    const auto proof = json::textUnlessMistyped(probe, "proof");
    if (!nonce || !proof) {
        return std::nullopt;
    }
    const std::string expected = crypto::hmacSha256Hex(secret, "discover\\n" + *nonce);
    // An empty nonce is refused even with a matching proof. The constant-time comparison keeps
    // timing from revealing how much of a proof was right.
    if (nonce->empty() || !crypto::constantTimeEquals(*proof, expected)) {
        return std::nullopt;
    }
    Json answer = Json::object();
    answer["nonce"] = *nonce;
    // A different prefix from the probe's makes the two proofs differ, so echoing a probe's proof
    // does not pass for an answer.
    answer["proof"] = crypto::hmacSha256Hex(secret, "reply\\n" + *nonce);
    return answer.dump();
}

struct DiscoveryResponder::State {
    State(asio::any_io_executor executor, std::string secret)
        : socket(executor), secret(std::move(secret)) {}

    // Holds the state for as long as it runs; closing the socket ends it.
    static asio::awaitable<void> answerLoop(std::shared_ptr<State> self) {
        // Stays valid without the responder, because the coroutine's own copy of the shared
        // pointer keeps the State alive.
        auto& socket = self->socket;
        // Not value-initialised: pages are only touched by datagrams that use them.
        auto buffer = std::make_unique_for_overwrite<char[]>(kDatagramLimit);
        asio::steady_timer pause(socket.get_executor());
        for (;;) {
            udp::endpoint sender;
            auto [ec, size] = co_await socket.async_receive_from(
                asio::buffer(buffer.get(), kDatagramLimit), sender, kTuple);
            // The second test covers a close that did not abort a pending receive, for example one
            // made during the error pause; the next receive then fails with another error.
            if (ec == asio::error::operation_aborted || !socket.is_open()) {
                co_return;
            }
            if (ec) {
                // Windows reports an earlier answer's unreachable destination here; that and
                // other passing errors end only this datagram. A short pause keeps a lasting
                // error from spinning.
                if (ec != asio::error::connection_refused && ec != asio::error::connection_reset) {
                    // Limits a lasting error to about five rounds a second.
                    pause.expires_after(kErrorPause);
                    co_await pause.async_wait(kTuple);
                }
                continue;
            }
            // The view covers just the received bytes, which have no terminator. The answer is its
            // own string and remains in the coroutine until the send completes.
            const auto answer = discoveryAnswer(std::string_view(buffer.get(), size), self->secret);
            if (answer) {
                // A failed send loses this answer only.
                co_await socket.async_send_to(asio::buffer(*answer), sender, kTuple);
            }
        }
    }

    udp::socket socket;
    std::string secret;
};

DiscoveryResponder::DiscoveryResponder(asio::any_io_executor executor, std::string secret)
    : state_(std::make_shared<State>(std::move(executor), std::move(secret))) {}

// Does not wait for the loop, which may end later. The socket has no locking of its own, so this
// must not run at the same time as the loop.
DiscoveryResponder::~DiscoveryResponder() {
    boost::system::error_code ignored;
    state_->socket.close(ignored);
}

void DiscoveryResponder::bind(unsigned short port) {
    auto& socket = state_->socket;
    socket.open(udp::v4());
    boost::system::error_code ec;
    // Has to be set between open and bind, since it governs how the port is claimed.
    ec = platform::makeDatagramPortExclusive(socket.native_handle());
    if (!ec) {
        socket.bind(udp::endpoint(udp::v4(), port), ec);
    }
    // Closing on failure lets a later bind open the socket afresh, for instance with another port.
    if (ec) {
        boost::system::error_code ignored;
        socket.close(ignored);
        throw boost::system::system_error(
            ec, "Could not listen for discovery on port " + std::to_string(port));
    }
}

// Needs a successful bind first: on a closed socket the loop ends at its first receive.
void DiscoveryResponder::start() {
    asio::co_spawn(state_->socket.get_executor(), State::answerLoop(state_), asio::detached);
}

// After bind(0) this is the port the system chose; it is 0 when the socket is not open.
unsigned short DiscoveryResponder::port() const {
    boost::system::error_code ec;
    return state_->socket.local_endpoint(ec).port();
}

}  // namespace tessaran::agent
