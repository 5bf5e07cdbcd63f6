/*
 * Finds PCs that hold a given pairing key by sending a UDP probe and checking the answers.
 * discoverAgents makes a nonce, sends the same probe to each target and then receives until its
 * timer cancels the socket. The nonce and the key link the two halves: discoveryProbe proves
 * knowledge of the key to the PC, and isDiscoveryAnswer demands the same proof back for the same
 * nonce.
 */
#include "tools/tessaran_remote/discovery_probe.hpp"

#include "app/core/crypto.hpp"
#include "app/core/json.hpp"
#include "app/core/text.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace tessaran::remote {

namespace asio = boost::asio;
using asio::ip::udp;

std::string discoveryProbe(std::string_view secret, std::string_view nonce) {
    Json probe = Json::object();
    probe["nonce"] = std::string(nonce);
    // The doubled backslash puts two characters into the text, so a 24-character nonce gives 8 + 2
    // + 24 = 34 characters to sign.
    probe["proof"] = crypto::hmacSha256Hex(secret, "discover\\n" + std::string(nonce));
    return probe.dump();
}

bool isDiscoveryAnswer(std::string_view datagram, std::string_view secret, std::string_view nonce) {
    if (!text::isValidUtf8(datagram)) {
        return false;
    }
    const Json answer = Json::parse(datagram, nullptr, /*allow_exceptions=*/false);
    // The type checks must come first, since get<std::string> below throws on any other type.
    if (!answer.is_object() || !answer.contains("nonce") || !answer["nonce"].is_string() ||
        !answer.contains("proof") || !answer["proof"].is_string()) {
        return false;
    }
    // The prefix differs from the probe's, so a probe echoed back unchanged does not pass as an
    // answer.
    const std::string expected = crypto::hmacSha256Hex(secret, "reply\\n" + std::string(nonce));
    // Both are checked before the result is used, so the time taken does not tell which failed.
    const bool sameNonce = crypto::constantTimeEquals(answer["nonce"].get<std::string>(), nonce);
    const bool proven = crypto::constantTimeEquals(answer["proof"].get<std::string>(), expected);
    return sameNonce && proven;
}

asio::awaitable<std::vector<std::string>> discoverAgents(DiscoveryRun run) {
    const auto executor = co_await asio::this_coro::executor;
    // Port 0 lets the system pick a free port, and the answers come back to it.
    udp::socket socket(executor, udp::endpoint(udp::v4(), 0));
    // Without this option the system refuses to send to a broadcast address.
    socket.set_option(asio::socket_base::broadcast(true));
    // Twelve random bytes become 24 hex characters. A late answer to an earlier run carries
    // another nonce and is dropped.
    const std::string nonce = crypto::toHex(crypto::randomBytes(12));
    const std::string probe = discoveryProbe(run.secret, nonce);
    for (const auto& target : run.targets) {
        boost::system::error_code ec;
        const auto address = asio::ip::make_address_v4(target, ec);
        if (ec) {
            throw std::runtime_error("\"" + target + "\" is not an IPv4 address.");
        }
        // An unreachable target must not keep the others from being probed.
        co_await socket.async_send_to(asio::buffer(probe), udp::endpoint(address, run.port),
                                      asio::as_tuple(asio::use_awaitable));
    }

    std::vector<std::string> answered;
    asio::steady_timer deadline(executor);
    deadline.expires_after(run.wait);
    // Cancelling makes the pending receive end with operation_aborted, which is how the loop below
    // stops.
    deadline.async_wait([&socket](const boost::system::error_code&) {
        boost::system::error_code ignored;
        socket.cancel(ignored);
    });
    // Larger than any UDP datagram over IPv4, so none is cut short.
    std::string buffer(65536, '\0');
    for (;;) {
        udp::endpoint sender;
        auto [ec, size] = co_await socket.async_receive_from(asio::buffer(buffer), sender,
                                                             asio::as_tuple(asio::use_awaitable));
        if (ec == asio::error::operation_aborted) {
            break;
        }
        if (ec) {
            continue;  // an earlier probe's unreachable target, reported late
        }
        const std::string from = sender.address().to_string();
        // A PC reached by both the broadcast and the direct probe may answer twice but is listed
        // once.
        if (isDiscoveryAnswer(std::string_view(buffer.data(), size), run.secret, nonce) &&
            std::find(answered.begin(), answered.end(), from) == answered.end()) {
            answered.push_back(from);
        }
    }
    co_return answered;
}

}  // namespace tessaran::remote
