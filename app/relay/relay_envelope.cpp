#include "app/relay/relay_envelope.hpp"

#include "app/core/base64.hpp"
#include "app/core/text.hpp"

namespace tessaran::relay {
namespace {

using Kind = RelayEnvelopeError::Kind;

[[noreturn]] void fail(Kind kind, const std::string& message) {
    throw RelayEnvelopeError(kind, message);
}

std::string asText(const crypto::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

crypto::Bytes decodedMember(const Json& envelope, const char* key) {
    const auto it = envelope.find(key);
    if (it == envelope.end() || !it->is_string()) {
        fail(Kind::Type, std::string("The relay envelope member ") + key + " is not text.");
    }
    auto bytes = base64::decodeUrlPadded(it->get_ref<const std::string&>());
    if (!bytes) {
        fail(Kind::Format, std::string("The relay envelope member ") + key + " is not base64url.");
    }
    return crypto::Bytes(bytes->begin(), bytes->end());
}

}  // namespace

crypto::Digest relayEncryptionKey(std::string_view secret) {
    return crypto::hmacSha256(secret, kRelayKeyLabel);
}

std::string encryptRelayEnvelope(std::string_view secret, const Json& message) {
    return encryptRelayEnvelopeWithNonce(secret, message,
                                         crypto::randomBytes(crypto::kGcmNonceSize));
}

std::string encryptRelayEnvelopeWithNonce(std::string_view secret, const Json& message,
                                          const crypto::Bytes& nonce) {
    const auto sealed = crypto::aesGcmSeal(relayEncryptionKey(secret), nonce, message.dump());
    const std::size_t cipherSize = sealed.size() - crypto::kGcmTagSize;
    Json envelope = Json::object();
    envelope["v"] = 1;
    envelope["n"] = base64::encodeUrl(asText(nonce));
    envelope["c"] = base64::encodeUrl(
        std::string(sealed.begin(), sealed.begin() + static_cast<std::ptrdiff_t>(cipherSize)));
    envelope["m"] = base64::encodeUrl(
        std::string(sealed.begin() + static_cast<std::ptrdiff_t>(cipherSize), sealed.end()));
    return envelope.dump();
}

Json decryptRelayEnvelope(std::string_view secret, const RelayFrame& frame) {
    if (!frame.isText || !text::isValidUtf8(frame.data) ||
        text::utf16Length(frame.data) > kMaxEnvelopeLength) {
        fail(Kind::Format, "Invalid relay envelope.");
    }
    Json envelope;
    try {
        envelope = Json::parse(frame.data);
    } catch (const Json::parse_error& e) {
        fail(Kind::Format, e.what());
    }
    const auto version = envelope.is_object() ? envelope.find("v") : envelope.end();
    if (!envelope.is_object() || version == envelope.end() || !version->is_number() ||
        version->get<double>() != 1.0) {
        fail(Kind::Format, "Invalid relay envelope.");
    }
    const auto key = relayEncryptionKey(secret);
    const auto cipher = decodedMember(envelope, "c");
    const auto nonce = decodedMember(envelope, "n");
    const auto tag = decodedMember(envelope, "m");
    crypto::Bytes sealed = cipher;
    sealed.insert(sealed.end(), tag.begin(), tag.end());
    // The tag must be whole: a short one would let the check pass on fewer bytes.
    auto plaintext =
        tag.size() == crypto::kGcmTagSize ? crypto::aesGcmOpen(key, nonce, sealed) : std::nullopt;
    if (!plaintext) {
        fail(Kind::Authentication, "The relay envelope failed its authentication check.");
    }
    if (!text::isValidUtf8(*plaintext)) {
        fail(Kind::Format, "The relay payload is not valid UTF-8.");
    }
    Json message;
    try {
        message = Json::parse(*plaintext);
    } catch (const Json::parse_error& e) {
        fail(Kind::Format, e.what());
    }
    if (!message.is_object()) {
        fail(Kind::Payload, "Invalid relay payload.");
    }
    return message;
}

}  // namespace tessaran::relay
