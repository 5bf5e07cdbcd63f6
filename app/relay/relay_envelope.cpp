#include "app/relay/relay_envelope.hpp"

#include "app/core/base64.hpp"
#include "app/core/text.hpp"

#include <optional>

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

bool isUrlAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '=';
}

// Reads "<prefix><text>" where text runs to the next quote and holds only base64url characters
// (which need no JSON unescaping); advances past the quote.
std::optional<std::string_view> urlTextAfter(std::string_view frame, std::size_t& at,
                                             std::string_view prefix) {
    if (frame.substr(at, prefix.size()) != prefix) {
        return std::nullopt;
    }
    at += prefix.size();
    const std::size_t start = at;
    while (at < frame.size() && isUrlAlphabet(frame[at])) {
        ++at;
    }
    if (at >= frame.size() || frame[at] != '"') {
        return std::nullopt;
    }
    return frame.substr(start, at++ - start);
}

// The envelope exactly as this system seals it, read without the general JSON parser, which is
// slow on the large ciphertext member. Anything else yields nothing and takes the general path,
// so both paths give the same result for every frame.
std::optional<Json> canonicalEnvelope(std::string_view frame) {
    std::size_t at = 0;
    const auto n = urlTextAfter(frame, at, R"({"v":1,"n":")");
    const auto c = n ? urlTextAfter(frame, at, R"(,"c":")") : std::nullopt;
    const auto m = c ? urlTextAfter(frame, at, R"(,"m":")") : std::nullopt;
    if (!m || frame.substr(at) != "}") {
        return std::nullopt;
    }
    Json envelope = Json::object();
    envelope["v"] = 1;
    envelope["n"] = std::string(*n);
    envelope["c"] = std::string(*c);
    envelope["m"] = std::string(*m);
    return envelope;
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
    const std::string_view bytes(reinterpret_cast<const char*>(sealed.data()), sealed.size());
    // Written directly: base64url text needs no JSON escaping, so this is exactly the compact
    // JSON of {"v":1,"n":…,"c":…,"m":…} without a second pass over the large ciphertext.
    const std::string n = base64::encodeUrl(asText(nonce));
    const std::string c = base64::encodeUrl(bytes.substr(0, cipherSize));
    const std::string m = base64::encodeUrl(bytes.substr(cipherSize));
    std::string envelope;
    envelope.reserve(n.size() + c.size() + m.size() + 32);
    envelope.append(R"({"v":1,"n":")").append(n).append(R"(","c":")").append(c);
    envelope.append(R"(","m":")").append(m).append(R"("})");
    return envelope;
}

Json decryptRelayEnvelope(std::string_view secret, const RelayFrame& frame) {
    if (!frame.isText || !text::isValidUtf8(frame.data) ||
        text::utf16Length(frame.data) > kMaxEnvelopeLength) {
        fail(Kind::Format, "Invalid relay envelope.");
    }
    Json envelope;
    if (auto canonical = canonicalEnvelope(frame.data)) {
        envelope = std::move(*canonical);
    } else {
        try {
            envelope = Json::parse(frame.data);
        } catch (const Json::exception& e) {
            // Malformed text, and numbers beyond the range of a double.
            fail(Kind::Format, e.what());
        }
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
    } catch (const Json::exception& e) {
        fail(Kind::Format, e.what());
    }
    if (!message.is_object()) {
        fail(Kind::Payload, "Invalid relay payload.");
    }
    return message;
}

}  // namespace tessaran::relay
