/*
 * Checks how a JSON message is sealed into a text envelope with the members v, n, c and m, and how
 * that envelope is opened again. Fixed vectors pin the derived key and the exact output for a
 * known nonce, and round trips cover envelopes with fresh nonces. The refusal tests start from a
 * valid envelope or hand-made text, spoil one thing and pass the result to failureOf, which turns
 * the thrown error into its kind. So a test states why a frame is refused, not merely that it is.
 */
#include "app/relay/relay_envelope.hpp"
#include "app/core/base64.hpp"
#include "support/test_secrets.hpp"

#include <gtest/gtest.h>

namespace tessaran::relay {
namespace {

using test::kPairingSecret;

// Twelve bytes become 16 base64url characters without padding, the "AAECAwQFBgcICQoL" in the
// vectors. Fixing the nonce makes the sealed text repeatable.
const crypto::Bytes kNonce = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
using Kind = RelayEnvelopeError::Kind;

// Only RelayEnvelopeError is caught, so an exception of another type escapes and fails the test.
// That is how the callers also check that parser and decoder errors are turned into this type.
Kind failureOf(const std::string& secret, const RelayFrame& frame, std::string* message = nullptr) {
    try {
        decryptRelayEnvelope(secret, frame);
    } catch (const RelayEnvelopeError& e) {
        if (message) {
            *message = e.what();
        }
        return e.kind();
    }
    // Reached when nothing was thrown. The failure is recorded here because the returned Format is
    // just a filler and could otherwise match what the caller expects.
    ADD_FAILURE() << "the envelope opened";
    return Kind::Format;
}

// Computed with an independent AES-GCM implementation; any change of label, key derivation or
// envelope layout breaks them.
TEST(RelayEnvelope, MatchesFixedVectors) {
    EXPECT_EQ(crypto::toHex(relayEncryptionKey(kPairingSecret)),
              "672688e9922760ab126bfde1b2b25fb00de19dda903bad29e96873ad91e24dc6");
    // The ciphertext is as long as the message: "{}" gives "QH8=", which is two bytes. The tag
    // travels apart from it in m. The third message holds UTF-8 bytes, which must come through
    // unescaped.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {R"({"t":"request","id":"r1","action":"status"})",
         R"({"v":1,"n":"AAECAwQFBgcICQoL","c":"QCAw2OInbPZo97yvDS-U2Xcs5M9g_tUBstWEMRCnSJISghsDezl0lnmM-A==","m":"GLgsd5nRc48gkJ2FTqFwQQ=="})"},
        {"{}", R"({"v":1,"n":"AAECAwQFBgcICQoL","c":"QH8=","m":"h4fMbNGrVWTicDP90da2Hg=="})"},
        {"{\"body\":\"caf\xc3\xa9 \xe2\x98\x83\"}",
         R"({"v":1,"n":"AAECAwQFBgcICQoL","c":"QCAmlbx8PKk74bi6uqSYGYbL5Ig=","m":"AmcmN9WOw1_fe0nGWx4DFA=="})"},
    };
    for (const auto& [message, envelope] : vectors) {
        EXPECT_EQ(encryptRelayEnvelopeWithNonce(kPairingSecret, Json::parse(message), kNonce),
                  envelope);
        EXPECT_EQ(decryptRelayEnvelope(kPairingSecret, {true, envelope}).dump(), message);
    }
}

TEST(RelayEnvelope, FreshNoncesAndKeyOrder) {
    Json message = Json::object();
    message["t"] = "response";
    message["status"] = 200;
    message["body"] = "ok";
    const auto first = encryptRelayEnvelope(kPairingSecret, message);
    const auto second = encryptRelayEnvelope(kPairingSecret, message);
    EXPECT_NE(first, second);
    for (const auto& envelope : {first, second}) {
        const auto parsed = Json::parse(envelope);
        // A 12-byte nonce takes 16 characters; the 16-byte tag takes 24, the last two being
        // padding, which is kept.
        EXPECT_EQ(parsed["n"].get<std::string>().size(), 16u);
        EXPECT_EQ(parsed["m"].get<std::string>().size(), 24u);
        EXPECT_TRUE(parsed["m"].get<std::string>().ends_with("=="));
        // The first 12 characters cover v and the start of n, which fixes the order and the
        // spacing of the members.
        EXPECT_EQ(envelope.substr(0, 12), R"({"v":1,"n":")");
        EXPECT_EQ(decryptRelayEnvelope(kPairingSecret, {true, envelope}).dump(),
                  R"({"t":"response","status":200,"body":"ok"})");
    }
}

TEST(RelayEnvelope, RefusesFramesThatAreNotEnvelopes) {
    const auto good = encryptRelayEnvelope(kPairingSecret, Json::object());
    std::string message;
    EXPECT_EQ(failureOf(kPairingSecret, {false, good}, &message), Kind::Format);
    EXPECT_EQ(message, "Invalid relay envelope.");
    // An array, another version, a version given as text, a missing version and a bare number all
    // end as the same kind with the same message.
    for (const std::string bad :
         {"[]", R"({"v":2,"n":"","c":"","m":""})", R"({"v":"1"})", R"({"n":"x"})", "7"}) {
        EXPECT_EQ(failureOf(kPairingSecret, {true, bad}, &message), Kind::Format) << bad;
        EXPECT_EQ(message, "Invalid relay envelope.") << bad;
    }
    EXPECT_EQ(failureOf(kPairingSecret, {true, "{not json"}), Kind::Format);
    // 1.0 is the number 1.
    auto asFloat = Json::parse(good);
    asFloat["v"] = 1.0;
    EXPECT_EQ(decryptRelayEnvelope(kPairingSecret, {true, asFloat.dump()}), Json::object());
}

// A number beyond the range of a double is refused like any other text that is not an envelope,
// before and after the authentication check.
TEST(RelayEnvelope, NumbersOutOfRangeAreFormatErrors) {
    // The last text has a good version and an out-of-range number in a member the envelope does
    // not use, so it is refused for the number or for the missing members, in both cases as
    // Format.
    for (const std::string bad : {"1e400", R"({"v":1e400})", R"({"v":1,"x":[-1e999]})"}) {
        EXPECT_EQ(failureOf(kPairingSecret, {true, bad}), Kind::Format) << bad;
    }
    const auto key = relayEncryptionKey(kPairingSecret);
    // Sealed by hand because a Json value cannot carry 1e400 as a number. The tag is genuine, so
    // the refusal has to come from parsing the decrypted text.
    const auto sealed = crypto::aesGcmSeal(key, kNonce, R"({"a":1e400})");
    const std::string_view bytes(reinterpret_cast<const char*>(sealed.data()), sealed.size());
    Json envelope = Json::object();
    envelope["v"] = 1;
    envelope["n"] = base64::encodeUrl(std::string(kNonce.begin(), kNonce.end()));
    // The sealed bytes end with the tag, so everything before the last kGcmTagSize bytes goes into
    // c and the rest into m.
    envelope["c"] = base64::encodeUrl(bytes.substr(0, sealed.size() - crypto::kGcmTagSize));
    envelope["m"] = base64::encodeUrl(bytes.substr(sealed.size() - crypto::kGcmTagSize));
    EXPECT_EQ(failureOf(kPairingSecret, {true, envelope.dump()}), Kind::Format);
}

TEST(RelayEnvelope, LengthLimitIs700000Characters) {
    const auto good = encryptRelayEnvelope(kPairingSecret, Json::object());
    // Padding with white space keeps the JSON valid: exactly the limit still opens.
    const std::string atLimit = good + std::string(kMaxEnvelopeLength - good.size(), ' ');
    EXPECT_EQ(decryptRelayEnvelope(kPairingSecret, {true, atLimit}), Json::object());
    std::string message;
    // One more space is still valid JSON, so the length is the only thing that can refuse it.
    EXPECT_EQ(failureOf(kPairingSecret, {true, atLimit + " "}, &message), Kind::Format);
    EXPECT_EQ(message, "Invalid relay envelope.");
}

TEST(RelayEnvelope, MembersMustBeTextInBase64Url) {
    auto envelope = Json::parse(encryptRelayEnvelope(kPairingSecret, Json::object()));
    for (const char* member : {"c", "n", "m"}) {
        // Each round spoils a fresh copy, so the other two members stay valid and the kind belongs
        // to the one member. A number is a Type error, while text that does not decode is a Format
        // error.
        auto wrongType = envelope;
        wrongType[member] = 5;
        EXPECT_EQ(failureOf(kPairingSecret, {true, wrongType.dump()}), Kind::Type) << member;
        auto notBase64 = envelope;
        notBase64[member] = "***";
        EXPECT_EQ(failureOf(kPairingSecret, {true, notBase64.dump()}), Kind::Format) << member;
    }
}

TEST(RelayEnvelope, AnyChangeOrAnotherSecretFailsAuthentication) {
    const auto envelope =
        Json::parse(encryptRelayEnvelope(kPairingSecret, Json::parse(R"({"a":1})")));
    EXPECT_EQ(failureOf(std::string(64, 'f'), {true, envelope.dump()}), Kind::Authentication);
    for (const char* member : {"c", "n", "m"}) {
        auto bytes = *base64::decodeUrlPadded(envelope[member].get<std::string>());
        // Flipping one bit keeps the length and the encoding valid, so only the authentication
        // check can notice. The payload {"a":1} is not empty, so c has a first byte to flip.
        bytes[0] = static_cast<char>(bytes[0] ^ 1);
        auto flipped = envelope;
        flipped[member] = base64::encodeUrl(bytes);
        EXPECT_EQ(failureOf(kPairingSecret, {true, flipped.dump()}), Kind::Authentication)
            << member;
    }
    auto shortTag = envelope;
    // The first 12 bytes of the right tag. GCM as such allows shorter tags, but here a matching
    // prefix must not be enough.
    shortTag["m"] =
        base64::encodeUrl(base64::decodeUrlPadded(envelope["m"].get<std::string>())->substr(0, 12));
    EXPECT_EQ(failureOf(kPairingSecret, {true, shortTag.dump()}), Kind::Authentication);
}

TEST(RelayEnvelope, ThePayloadMustBeAnObject) {
    std::string message;
    // Sealing accepts an array, so the envelope is authentic and the refusal comes after
    // decryption, with its own kind and message.
    const auto array = encryptRelayEnvelopeWithNonce(kPairingSecret, Json::array(), kNonce);
    EXPECT_EQ(failureOf(kPairingSecret, {true, array}, &message), Kind::Payload);
    EXPECT_EQ(message, "Invalid relay payload.");
}

}  // namespace
}  // namespace tessaran::relay
