/*
 * Checks the signed offer that a PC shows as a QR code for pairing, and the test of whether a
 * peer's address is local. An offer is built from a device and a time, carried as JSON behind a
 * text prefix, and proved with an HMAC keyed by the pairing secret, which itself stays out of the
 * text. Verification takes the secret and the current time as arguments, so the limits can be
 * tested to the second.
 */
#include "app/pairing/pairing_offer.hpp"
#include "support/test_secrets.hpp"

#include <gtest/gtest.h>

namespace tessaran::agent {
namespace {

using test::kPairingSecret;

// A fixed time in seconds; the expiry 1800000120 in the proof test is this plus 120.
constexpr std::int64_t kNow = 1'800'000'000;

// The prefix is ten characters long, so the JSON starts at index 10. A changed prefix needs a
// changed index.
Json offerFromQr(const PairingQrOffer& offer) {
    EXPECT_TRUE(offer.qrText.starts_with("TESSARAN2:"));
    return Json::parse(offer.qrText.substr(10));
}

// The name holds quotes, a two-byte UTF-8 letter and a newline, because the proof covers the JSON
// text and any difference in escaping would change it.
relay::Device device() {
    relay::Device d;
    d.name = "Desk \"PC\" caf\xc3\xa9\n";
    d.agentIp = "192.168.1.20";
    d.broadcast = "192.168.1.255";
    d.mac = "AA:BB:CC:DD:EE:FF";
    d.secret = kPairingSecret;
    return d;
}

// The proof a phone computes: HMAC over the compact JSON of the proof fields, with standard
// escaping; computed independently of this code.
TEST(PairingOffer, ProofMatchesWhatAPhoneComputes) {
    auto offer = Json::parse(
        R"({"name":"Desk \"PC\" café\n","agentIp":"192.168.1.20","broadcast":"192.168.1.255",
        "mac":"AA:BB:CC:DD:EE:FF","remoteRelayUrl":"","expires":1800000120,"nonce":"AAECAwQFBgcICQoLDA0ODxAR"})");
    EXPECT_EQ(pairingProof(kPairingSecret, offer),
              "46b0feaafae8bc4d1a71f3eff17045e0d061792ef4fa9cc0b77706007da7676d");
    // Key order of the proof fields is fixed whatever order the offer arrives in, missing ones are
    // null.
    EXPECT_EQ(
        pairingProofFields(Json::parse(R"({"nonce":"n","name":"x"})")).dump(),
        R"({"name":"x","agentIp":null,"broadcast":null,"mac":null,"remoteRelayUrl":null,"expires":null,"nonce":"n"})");
}

TEST(PairingOffer, CreatedOffersVerifyAndCarryNoSecret) {
    const auto qr = createPairingQrOffer(device(), kNow);
    EXPECT_EQ(qr.qrText.find(kPairingSecret), std::string::npos);
    const auto offer = offerFromQr(qr);
    std::vector<std::string> keys;
    for (const auto& [key, value] : offer.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "agentIp", "broadcast", "mac",
                                              "remoteRelayUrl", "expires", "nonce", "proof"}));
    EXPECT_EQ(offer["expires"], kNow + 120);
    EXPECT_EQ(offer["nonce"].get<std::string>().size(), 24u);
    EXPECT_TRUE(verifyPairingQrOffer(offer, kPairingSecret, kNow));
    // Same device and same time, so only a nonce made anew for each offer can differ.
    EXPECT_NE(offerFromQr(createPairingQrOffer(device(), kNow))["nonce"], offer["nonce"]);
}

// An offer is accepted from 180 seconds before its expiry up to the expiry itself. It expires at
// kNow + 120, so kNow - 60 is exactly 180 ahead and passes, while kNow - 61 is 181 ahead and
// fails.
TEST(PairingOffer, VerificationRefusesStaleForgedAndMalformedOffers) {
    const auto offer = offerFromQr(createPairingQrOffer(device(), kNow));
    struct Case {
        const char* name;
        Json offer;
        std::int64_t now;
        bool accepted;
    };
    // Changes a copy and keeps the old proof, so an altered name or address no longer matches it.
    auto with = [&](const char* key, Json value) {
        auto changed = offer;
        changed[key] = std::move(value);
        return changed;
    };
    auto without = [&](const char* key) {
        auto changed = offer;
        changed.erase(key);
        return changed;
    };
    // The same hexadecimal value in capitals must be refused: the proof is compared as text.
    auto upper = offer["proof"].get<std::string>();
    for (auto& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::vector<Case> cases = {
        {"fresh", offer, kNow, true},
        {"at its expiry", offer, kNow + 120, true},
        {"one second late", offer, kNow + 121, false},
        {"expiry 180 s ahead", offer, kNow - 60, true},
        {"expiry more than 180 s ahead", offer, kNow - 61, false},
        {"other secret", offer, kNow, false},
        {"changed name", with("name", "Other PC"), kNow, false},
        {"changed address", with("agentIp", "192.168.1.99"), kNow, false},
        {"expires as text", with("expires", std::to_string(kNow + 120)), kNow, false},
        {"expires as a fraction", with("expires", double(kNow + 120)), kNow, false},
        {"short nonce", with("nonce", "abc"), kNow, false},
        {"missing nonce", without("nonce"), kNow, false},
        {"missing proof", without("proof"), kNow, false},
        {"upper-case proof", with("proof", upper), kNow, false},
        {"not an object", Json::array(), kNow, false},
    };
    // The wrong secret is picked by the row's name, so renaming that row would verify it with the
    // right secret and break the test.
    for (const auto& c : cases) {
        const std::string secret =
            std::string(c.name) == "other secret" ? std::string(64, 'f') : kPairingSecret;
        EXPECT_EQ(verifyPairingQrOffer(c.offer, secret, c.now), c.accepted) << c.name;
    }
}

TEST(PairingPeer, OnlyTheLocalNetworkCounts) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"127.0.0.1", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"172.15.0.1", false},
        {"192.168.0.10", true},
        {"192.169.0.1", false},
        {"169.254.10.20", true},
        {"8.8.8.8", false},
        {"::1", true},
        {"::ffff:192.168.1.5", true},
        {"::ffff:8.8.8.8", false},
        {"fd12:3456::1", true},
        {"fc00::1", true},
        {"fe80::1", true},
        {"fec0::1", false},
        {"2001:db8::1", false},
        {"unknown", false},
        {"", false},
    };
    for (const auto& [address, local] : cases) {
        EXPECT_EQ(isPrivatePairingPeer(address), local) << address;
    }
}

}  // namespace
}  // namespace tessaran::agent
