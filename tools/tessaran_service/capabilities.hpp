#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessaran::service {

// What a relay capability allows: one role on one relay id until it expires.
struct Capability {
    std::string role;  // "agent" or "controller"
    std::string relayId;
    std::string uid;       // controllers: the account of the phone
    std::string clientId;  // controllers: the phone
    std::int64_t expires = 0;

    bool operator==(const Capability&) const = default;
};

inline constexpr std::int64_t kCapabilityLifetimeSeconds = 300;

// Signs capabilities with the service's key. The text is base64url payload, ".", base64url
// HMAC-SHA-256: a valid WebSocket subprotocol token.
class CapabilitySigner {
public:
    // With a key of its own, so its capabilities die with it.
    CapabilitySigner();
    explicit CapabilitySigner(std::string key) : key_(std::move(key)) {}

    std::string issue(const Capability& capability) const;
    // Nothing for a text that was not issued by this signer or has expired at now.
    std::optional<Capability> verify(std::string_view text, std::int64_t now) const;

private:
    std::string key_;
};

}  // namespace tessaran::service
