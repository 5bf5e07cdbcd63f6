#pragma once

#include "app/core/http/http_message.hpp"
#include "app/core/json.hpp"
#include "app/pairing/pairing_decision.hpp"
#include "app/routing/peer_request_limit.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaran::agent {

inline constexpr std::size_t kMostPendingPairings = 5;
inline constexpr std::int64_t kPendingPairingLifetime = 120;
// The refusal of a pairing decision that matches no pending pairing.
inline constexpr const char* kPairingNoMatch = "Pairing confirmation did not match.";

// Phone pairing on the local network: a phone posts a signed QR offer with a code it shows its
// user, the PC's user approves that code, and the phone collects the secret by polling. Pending
// pairings and used offer nonces live only in this process.
class PhonePairing {
public:
    // /v1/pairing/request and /v1/pairing/status; limit counts the requests per address.
    http::Response handleRequest(const http::Request& request, const std::string& secret,
                                 std::int64_t now, PeerRequestLimit& limit);
    http::Response handleStatus(const http::Request& request, const std::string& secret,
                                std::int64_t now, PeerRequestLimit& limit);

    // The signed routes: pairing-pending, pairing-approve/ID/CODE, pairing-deny/ID[/CODE].
    http::Response listPending(std::int64_t now);
    http::Response decide(const PairingDecision& decision, std::int64_t now);
    // The same for a route; a route that is no pairing decision is refused.
    http::Response decide(const std::string& route, std::int64_t now);

private:
    struct Pending {
        std::string id;
        std::string code;
        std::int64_t expires = 0;
        bool approved = false;
        std::string name;
        std::string model;
        std::string platform;
        std::string osVersion;
        std::string appVersion;
    };

    void pruneExpired(std::int64_t now);
    Pending* find(const std::string& id);

    std::vector<Pending> pending_;  // in the order the requests arrived
    std::unordered_map<std::string, std::int64_t> usedNonces_;
};

}  // namespace tessaran::agent
