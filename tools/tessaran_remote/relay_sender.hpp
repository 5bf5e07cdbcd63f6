#pragma once

#include "app/relay/device.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace tessaran::remote {

// Names a controller capability issued by the relay service, for services that admit
// controllers only with one. Kept out of the command line so it never shows in a process list.
inline constexpr const char* kRelayCapabilityVariable = "TESSARAN_RELAY_CAPABILITY";

struct RelaySendOptions {
    // Connection to the relay service, TLS and the WebSocket upgrade included.
    std::chrono::milliseconds connectLimit{12'000};
    // From sending the request until its answer arrives.
    std::chrono::milliseconds answerLimit{20'000};
    // The controller capability; none for a relay that admits controllers by relay id.
    std::string capability;
    // Told of every presence notice: whether the PC is connected to the relay.
    std::function<void(bool)> onPresence;
};

// Sends one signed action to the PC through its relay address: the request is sealed with the
// pairing secret, the answer is matched by nonce and its signature checked before it is
// believed. Completes with the body of a 200 answer; throws relay::AgentRefusal for another
// status, and std::runtime_error when the relay cannot be reached, the PC is not connected to
// it, or no valid answer arrives in time.
boost::asio::awaitable<std::string> requestThroughRelay(relay::Device device, std::string action,
                                                        RelaySendOptions options);

}  // namespace tessaran::remote
