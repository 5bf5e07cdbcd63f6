#pragma once

#include "app/core/crypto.hpp"
#include "app/core/json.hpp"

#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaran::relay {

// Sets the relay key apart from the other uses of the pairing secret. Every agent and controller
// must use this exact text (22 ASCII characters).
inline constexpr std::string_view kRelayKeyLabel = "quillarno-relay-key-v1";
inline constexpr std::size_t kMaxEnvelopeLength = 700'000;

// The AES-256 key of relay envelopes: HMAC-SHA-256 of the label keyed with the secret's text.
crypto::Digest relayEncryptionKey(std::string_view secret);

// Seals one relay message: {"v":1,"n":nonce,"c":ciphertext,"m":tag}, each in base64url with
// padding, under a fresh random nonce.
std::string encryptRelayEnvelope(std::string_view secret, const Json& message);
// The same with a given 12-byte nonce, for fixed test vectors.
std::string encryptRelayEnvelopeWithNonce(std::string_view secret, const Json& message,
                                          const crypto::Bytes& nonce);

// A WebSocket frame as it arrived.
struct RelayFrame {
    bool isText = true;
    std::string data;
};

class RelayEnvelopeError : public std::runtime_error {
public:
    enum class Kind { Format, Type, Authentication, Payload };
    RelayEnvelopeError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Opens an envelope, checking in order: a text frame of at most 700,000 characters, a JSON object
// with v = 1, text members c, n and m in base64url, the tag, and a JSON object inside. Throws
// RelayEnvelopeError at the first failure.
Json decryptRelayEnvelope(std::string_view secret, const RelayFrame& frame);

}  // namespace tessaran::relay
