#pragma once

#include "app/core/json.hpp"
#include "app/relay/device.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaran::agent {

inline constexpr std::int64_t kOfferLifetimeSeconds = 120;
inline constexpr std::int64_t kLatestAcceptedOfferExpiry = 180;

// A signed, short-lived pairing offer as the PC shows it in a QR code: "TESSARAN2:" followed by
// the offer's compact JSON. It never holds the secret.
struct PairingQrOffer {
    std::string qrText;
};

PairingQrOffer createPairingQrOffer(const relay::Device& device, std::int64_t now);
PairingQrOffer createPairingQrOffer(const relay::Device& device);

// The signed part of an offer: name, agentIp, broadcast, mac, remoteRelayUrl, expires, nonce in
// this order, null where the offer lacks one.
Json pairingProofFields(const Json& offer);
// Lowercase hex HMAC-SHA-256 of the proof fields' compact JSON, keyed with the secret's text.
std::string pairingProof(std::string_view secret, const Json& offer);

// True when the offer is unexpired (and expires at most 180 s ahead), carries a well-formed nonce
// and its proof matches.
bool verifyPairingQrOffer(const Json& offer, std::string_view secret, std::int64_t now);

// Whether a peer address counts as the local network: loopback, the private IPv4 ranges and
// link-local, IPv4-mapped IPv6 judged as IPv4, unique-local and link-local IPv6.
bool isPrivatePairingPeer(std::string_view address);

}  // namespace tessaran::agent
