/*
 * Builds and reads the parts of an HMAC-signed request. A sender takes one timestamp and one
 * nonce, passes them to requestSignature() and then passes the same two values with the result to
 * signedHeaders(). Both sides must form identical signed text, so any change to its layout changes
 * every signature.
 */
#include "app/core/request_signing.hpp"

#include "app/core/crypto.hpp"
#include "app/core/text.hpp"

#include <charconv>

namespace tessaran::signing {

std::string signedText(std::int64_t timestamp, std::string_view nonce, std::string_view route) {
    std::string text = std::to_string(timestamp);
    text += "\\n";
    text += nonce;
    text += "\\n";
    text += route;
    return text;
}

std::string requestSignature(std::string_view secret, std::int64_t timestamp,
                             std::string_view nonce, std::string_view route) {
    return crypto::hmacSha256Hex(secret, signedText(timestamp, nonce, route));
}

std::optional<std::int64_t> parseTimestamp(std::string_view raw) {
    const std::string trimmed = text::trim(raw);
    // A view into trimmed, which must therefore stay alive until parsing ends.
    std::string_view digits = trimmed;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    // from_chars itself accepts a minus sign for a signed type, so without this check "+-5" would
    // parse as -5.
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // Digits alone can still overflow 64 bits; from_chars then reports an error and the result is
    // nothing.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string newNonce() {
    return crypto::toHex(crypto::randomBytes(12));
}

http::HeaderList signedHeaders(std::int64_t timestamp, std::string_view nonce,
                               std::string_view signature) {
    return {{kTimestampHeader, std::to_string(timestamp)},
            {kNonceHeader, std::string(nonce)},
            {kSignatureHeader, std::string(signature)}};
}

}  // namespace tessaran::signing
