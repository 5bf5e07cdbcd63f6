#pragma once

#include "app/relay/device.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tessaran::relay {

inline constexpr unsigned short kAgentPort = 47821;

// The agent answered with a status other than 200; the message is its body or a sentence
// naming the status.
class AgentRefusal : public std::runtime_error {
public:
    AgentRefusal(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

struct LocalRequestLimits {
    std::chrono::milliseconds connect{3'000};
    std::chrono::milliseconds total{8'000};
    unsigned short port = kAgentPort;
};

// Sends one signed action to the PC's local API and completes with the body of its 200 answer.
// Every call makes its own nonce and connection.
boost::asio::awaitable<std::string> requestAction(Device device, std::string action,
                                                  LocalRequestLimits limits = {});

// One attempt with a given timestamp, nonce and signature.
boost::asio::awaitable<std::string> requestLocalAction(Device device, std::string action,
                                                       std::int64_t timestamp, std::string nonce,
                                                       std::string signature,
                                                       LocalRequestLimits limits = {});

}  // namespace tessaran::relay
