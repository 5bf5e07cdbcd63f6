/*
 * Builds the signed pairing offer for the QR code, checks such an offer, and judges whether a peer
 * address is local. Creating and verifying both go through pairingProof, which signs the same
 * fixed set of fields with the device secret, so an offer with a changed field no longer matches
 * its proof. The time is passed in, except in the overload that reads the clock.
 */
#include "app/pairing/pairing_offer.hpp"

#include "app/core/base64.hpp"
#include "app/core/crypto.hpp"
#include "app/core/json_read.hpp"
#include "app/core/local_time.hpp"

#include <boost/asio/ip/address.hpp>

namespace tessaran::agent {
namespace {

// A field added to the offer stays unsigned until it is listed here, and changing this list makes
// offers already shown fail.
constexpr const char* kProofKeys[] = {"name",           "agentIp", "broadcast", "mac",
                                      "remoteRelayUrl", "expires", "nonce"};

std::string newOfferNonce() {
    // 18 bytes encode to exactly 24 characters, the length verifyPairingQrOffer demands.
    const auto bytes = crypto::randomBytes(18);
    return base64::encodeUrl(std::string(bytes.begin(), bytes.end()));  // 24 characters, no padding
}

bool isPrivateIpv4(const boost::asio::ip::address_v4::bytes_type& b) {
    // The test for 172 covers second bytes 16 to 31: 20 & 0xf0 is 16, but 32 & 0xf0 is 32.
    return b[0] == 127 || b[0] == 10 || (b[0] == 172 && (b[1] & 0xf0) == 16) ||
           (b[0] == 192 && b[1] == 168) || (b[0] == 169 && b[1] == 254);
}

}  // namespace

PairingQrOffer createPairingQrOffer(const relay::Device& device, std::int64_t now) {
    Json offer = Json::object();
    offer["name"] = device.name;
    offer["agentIp"] = device.agentIp;
    offer["broadcast"] = device.broadcast;
    offer["mac"] = device.mac;
    offer["remoteRelayUrl"] = device.remoteRelayUrl;
    offer["expires"] = now + kOfferLifetimeSeconds;
    offer["nonce"] = newOfferNonce();
    offer["proof"] = pairingProof(device.secret, offer);
    return PairingQrOffer{"TESSARAN2:" + offer.dump()};
}

PairingQrOffer createPairingQrOffer(const relay::Device& device) {
    return createPairingQrOffer(device, nowUnixSeconds());
}

Json pairingProofFields(const Json& offer) {
    Json fields = Json::object();
    for (const char* key : kProofKeys) {
        const auto it = offer.find(key);
        fields[key] = it != offer.end() ? *it : Json();
    }
    return fields;
}

std::string pairingProof(std::string_view secret, const Json& offer) {
    return crypto::hmacSha256Hex(secret, pairingProofFields(offer).dump());
}

bool verifyPairingQrOffer(const Json& offer, std::string_view secret, std::int64_t now) {
    if (!offer.is_object()) {
        return false;
    }
    const auto expires = offer.find("expires");
    if (expires == offer.end() || !expires->is_number_integer()) {
        return false;
    }
    const auto expiry = expires->get<std::int64_t>();
    // At now = 1000 an expiry from 1000 to 1180 is accepted. A new offer made at 1000 carries
    // 1120, which leaves 60 s for a verifying clock that runs behind.
    if (expiry < now || expiry > now + kLatestAcceptedOfferExpiry) {
        return false;
    }
    if (!base64::isUrlText(json::textOr(offer, "nonce"), 24)) {
        return false;
    }
    // Compared in constant time so that the duration does not show how much of the proof matches.
    return crypto::constantTimeEquals(json::textOr(offer, "proof"), pairingProof(secret, offer));
}

bool isPrivatePairingPeer(std::string_view text) {
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(std::string(text), ec);
    if (ec) {
        return false;
    }
    if (address.is_v4()) {
        return isPrivateIpv4(address.to_v4().to_bytes());
    }
    const auto v6 = address.to_v6();
    if (v6.is_loopback()) {
        return true;
    }
    if (v6.is_v4_mapped()) {
        return isPrivateIpv4(
            boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_bytes());
    }
    const auto b = v6.to_bytes();
    // The masks cover fc00::/7 and fe80::/10: 0xfd & 0xfe is 0xfc, and fe9a passes because 0x9a &
    // 0xc0 is 0x80.
    return (b[0] & 0xfe) == 0xfc || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80);
}

}  // namespace tessaran::agent
