#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessaran::agent {

// The answer to one discovery datagram, or nothing when the datagram is malformed or does not
// prove knowledge of the pairing secret. A probe is {"nonce":N,"proof":P} with P the lowercase
// hex HMAC-SHA-256 of "discover\n" + N (backslash and "n", not a line feed); the answer is
// {"nonce":N,"proof":Q} with Q the HMAC of "reply\n" + N.
std::optional<std::string> discoveryAnswer(std::string_view datagram, std::string_view secret);

// Answers proven discovery probes on a UDP port, each by unicast to its sender. Datagrams are
// handled one at a time on the executor; nothing is remembered between them.
class DiscoveryResponder {
public:
    DiscoveryResponder(boost::asio::any_io_executor executor, std::string secret);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Binds any IPv4 address on the port (0 picks a free one), without sharing it with other
    // sockets. Throws boost::system::system_error when the port cannot be bound.
    void bind(unsigned short port);
    // Starts answering; returns at once.
    void start();
    unsigned short port() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tessaran::agent
