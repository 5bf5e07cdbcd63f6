/*
 * Checks the signed requests and responses that travel inside relay envelopes, and the unsealed
 * presence notices. The helpers build a request field by field and seal it, so a test can put a
 * faulty message into a valid envelope and reach the checks behind decryption. A frame that fails
 * a check comes back as an empty optional, not as an exception. The signature inside is checked
 * separately from the envelope, so sealing with the right secret does not make a changed message
 * acceptable.
 */
#include "app/relay/relay_messages.hpp"
#include "app/core/request_signing.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace tessaran {
namespace {

using namespace relay;

constexpr const char* kSecret = "secret-one";
const std::string kNonce = "0123456789abcdef01234567";

// Seals whatever it is given without checking it, unlike sealRelayRequest, which takes a finished
// request.
RelayFrame sealed(const Json& message, const char* secret = kSecret) {
    return RelayFrame{true, encryptRelayEnvelope(secret, message)};
}

// The signature is computed over the values passed in, even malformed ones. A nonce of 23
// characters therefore carries a matching signature, and its refusal must come from the rule on
// nonces.
Json request(std::string action, std::string nonce = kNonce, std::int64_t timestamp = 1700000000,
             const char* signingSecret = kSecret) {
    Json message = Json::object();
    message["type"] = "request";
    message["timestamp"] = timestamp;
    message["nonce"] = nonce;
    message["action"] = action;
    message["signature"] = signing::requestSignature(signingSecret, timestamp, nonce, action);
    return message;
}

std::string upper(std::string text) {
    for (char& c : text) {
        // toupper is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

TEST(RelayMessages, ResponseSignatureUsesBackslashNSeparators) {
    // Reference value made with Python's hmac module over nonce\n200\n{"ok":true}.
    EXPECT_EQ(responseSignature(kSecret, kNonce, 200, R"({"ok":true})"),
              "b8de3f3860af078ad69f21ebe177036c5c67f2ae44071349a79943a7162c9cc1");
}

TEST(RelayMessages, SealedRequestOpensWithTheSameFields) {
    const RelayRequest sent = signedRelayRequest(kSecret, "status", 1700000123);
    // The nonce is made by signedRelayRequest; 24 characters is the one length that
    // openRelayRequest accepts in the cases below.
    EXPECT_EQ(sent.nonce.size(), 24u);
    const auto opened = openRelayRequest(kSecret, {true, sealRelayRequest(kSecret, sent)});
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->timestamp, 1700000123);
    EXPECT_EQ(opened->nonce, sent.nonce);
    EXPECT_EQ(opened->action, "status");
    EXPECT_EQ(opened->signature,
              signing::requestSignature(kSecret, 1700000123, sent.nonce, "status"));
    // A stale timestamp still opens: freshness is the local API's check.
    EXPECT_TRUE(openRelayRequest(kSecret, sealed(request("status", kNonce, 5))));
}

TEST(RelayMessages, RequestsThatFailACheckAreDropped) {
    struct Case {
        const char* name;
        Json message;
        bool accepted;
    };
    // Both helpers take the message by value, so good stays intact for the cases that follow. They
    // do not sign again: after a changed type the signature still matches, as the type is not part
    // of what is signed.
    auto with = [](Json message, const char* key, Json value) {
        message[key] = std::move(value);
        return message;
    };
    auto without = [](Json message, const char* key) {
        message.erase(key);
        return message;
    };
    // The longest action accepted; the case with one more character is refused although it is
    // correctly signed.
    const std::string longest(1800, 'a');
    const Json good = request("status");
    const std::vector<Case> cases = {
        {"good", good, true},
        {"action of 1800", request(longest), true},
        {"action of 1801", request(longest + "a"), false},
        {"empty action", request(""), false},
        {"nonce of 23", request("status", kNonce.substr(0, 23)), false},
        {"nonce of 25", request("status", kNonce + "a"), false},
        {"upper-case nonce", request("status", "0123456789ABCDEF01234567"), false},
        {"other secret's signature", request("status", kNonce, 1700000000, "secret-two"), false},
        {"upper-case signature",
         with(good, "signature", upper(good["signature"].get<std::string>())), false},
        {"wrong type", with(good, "type", "response"), false},
        {"no type", without(good, "type"), false},
        {"no timestamp", without(good, "timestamp"), false},
        {"fractional timestamp", with(good, "timestamp", 1700000000.5), false},
        {"timestamp as text", with(good, "timestamp", "1700000000"), false},
        {"nonce as number", with(good, "nonce", 5), false},
        {"no signature", without(good, "signature"), false},
    };
    for (const auto& c : cases) {
        // Each message is sealed with the right secret, so decryption succeeds and the result
        // depends on the fields alone.
        EXPECT_EQ(openRelayRequest(kSecret, sealed(c.message)).has_value(), c.accepted) << c.name;
    }
    EXPECT_FALSE(openRelayRequest(kSecret, sealed(good, "secret-two"))) << "sealed for another PC";
    EXPECT_FALSE(openRelayRequest(kSecret, {false, encryptRelayEnvelope(kSecret, good)}))
        << "binary frame";
    EXPECT_FALSE(openRelayRequest(kSecret, {true, good.dump()})) << "not sealed";
}

TEST(RelayMessages, ResponseRoundTripAndSignatureCheck) {
    const auto frame = RelayFrame{true, sealRelayResponse(kSecret, kNonce, 401, "")};
    const Json inside = decryptRelayEnvelope(kSecret, frame);
    // Parsing and dumping the expected text removes differences in spacing but keeps the member
    // order, so type, nonce, status, body and signature must appear in this order.
    EXPECT_EQ(inside.dump(), Json::parse(R"({"type":"response","nonce":")" + kNonce +
                                         R"(","status":401,"body":"","signature":")" +
                                         responseSignature(kSecret, kNonce, 401, "") + R"("})")
                                 .dump());
    const auto opened = openRelayResponse(kSecret, frame);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 401);
    EXPECT_EQ(opened->nonce, kNonce);

    Json forged = inside;
    // The old signature stays in place and the message is sealed again with the right secret, so
    // only the signature check can reveal the new body.
    forged["body"] = "changed";
    EXPECT_FALSE(openRelayResponse(kSecret, sealed(forged)));
    EXPECT_FALSE(openRelayResponse("secret-two", frame));
}

TEST(RelayMessages, PresenceNotices) {
    EXPECT_EQ(presenceOf({true, R"({"t":"presence","agent":true})"}), true);
    EXPECT_EQ(presenceOf({true, R"({"t":"presence","agent":false})"}), false);
    // An empty result means the frame is no presence notice, which is different from false, the
    // notice that the agent is away.
    EXPECT_EQ(presenceOf({true, R"({"t":"presence"})"}), std::nullopt);
    EXPECT_EQ(presenceOf({true, R"({"t":"other","agent":true})"}), std::nullopt);
    EXPECT_EQ(presenceOf({true, "not json"}), std::nullopt);
}

}  // namespace
}  // namespace tessaran
