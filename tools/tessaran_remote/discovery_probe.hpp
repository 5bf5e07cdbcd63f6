#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran::remote {

inline constexpr unsigned short kDiscoveryPort = 47822;

// {"nonce":N,"proof":P}, P the lowercase hex HMAC-SHA-256 of "discover\n" + N (backslash and
// "n"), keyed with the pairing key's text.
std::string discoveryProbe(std::string_view secret, std::string_view nonce);

// True when the datagram is the answer to that probe: {"nonce":N,"proof":Q} with Q the HMAC of
// "reply\n" + N, compared in constant time.
bool isDiscoveryAnswer(std::string_view datagram, std::string_view secret, std::string_view nonce);

struct DiscoveryRun {
    std::string secret;
    std::vector<std::string> targets;  // IPv4 addresses, broadcast or not
    unsigned short port = kDiscoveryPort;
    std::chrono::milliseconds wait{2'000};
};

// Sends one probe with a fresh nonce to every target and collects, until the wait is over, the
// source addresses of proven answers, each once, in the order they arrived.
boost::asio::awaitable<std::vector<std::string>> discoverAgents(DiscoveryRun run);

}  // namespace tessaran::remote
