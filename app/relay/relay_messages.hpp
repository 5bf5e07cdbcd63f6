#pragma once

#include "app/relay/relay_envelope.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaran::relay {

inline constexpr std::size_t kMaxRelayedActionLength = 1'800;
inline constexpr std::size_t kMaxRelayedBodyLength = 450'000;
inline constexpr int kRemoteTooLargeStatus = 413;
inline constexpr const char* kRemoteTooLargeBody = "The remote response is too large.";

// A signed request as a controller sends it through the relay.
struct RelayRequest {
    std::int64_t timestamp = 0;
    std::string nonce;
    std::string action;
    std::string signature;
};

// The agent's answer to one relayed request.
struct RelayResponse {
    std::string nonce;
    int status = 0;
    std::string body;
    std::string signature;
};

// Lowercase hex HMAC-SHA-256 over nonce, status and body, joined by backslash-n (the two
// characters, as in request signatures), keyed with the pairing secret.
std::string responseSignature(std::string_view secret, std::string_view nonce, int status,
                              std::string_view body);

// Controller side: a new signed request for the action, sealed for the relay.
RelayRequest signedRelayRequest(std::string_view secret, std::string action,
                                std::int64_t timestamp);
std::string sealRelayRequest(std::string_view secret, const RelayRequest& request);

// Agent side: opens a frame and checks it as a relayed request (type, timestamp, nonce of 24
// lowercase hex characters, action of 1 to 1,800 characters, signature of 64, and the signature
// itself). Nothing for a frame that fails any check. Freshness and replay are left to the local
// API the request is forwarded to.
std::optional<RelayRequest> openRelayRequest(std::string_view secret, const RelayFrame& frame);

// Agent side: the response to a request, signed and sealed.
std::string sealRelayResponse(std::string_view secret, std::string_view nonce, int status,
                              std::string_view body);

// Controller side: opens a frame as a response and checks its signature. Nothing for a frame
// that is not a response of this secret (presence notices included) or whose signature fails.
std::optional<RelayResponse> openRelayResponse(std::string_view secret, const RelayFrame& frame);

// Controller side: a plain presence notice of the relay service; nothing for any other frame.
std::optional<bool> presenceOf(const RelayFrame& frame);

}  // namespace tessaran::relay
