#pragma once

#include "app/core/http/http_message.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaran::signing {

inline constexpr const char* kTimestampHeader = "x-tessaran-timestamp";
inline constexpr const char* kNonceHeader = "x-tessaran-nonce";
inline constexpr const char* kSignatureHeader = "x-tessaran-signature";

// The signed text is timestamp, backslash-n, nonce, backslash-n, route: the two characters
// "\" and "n" as separator, never a line feed.
std::string signedText(std::int64_t timestamp, std::string_view nonce, std::string_view route);
// Lowercase hexadecimal HMAC-SHA-256 of the signed text, keyed with the secret's text.
std::string requestSignature(std::string_view secret, std::int64_t timestamp,
                             std::string_view nonce, std::string_view route);

// A base-10 integer with an optional sign and surrounding white space, as a controller may write
// it; nothing when it does not parse.
std::optional<std::int64_t> parseTimestamp(std::string_view text);

// A fresh nonce: 24 random lowercase hexadecimal digits.
std::string newNonce();

// The three headers that carry a signed request.
http::HeaderList signedHeaders(std::int64_t timestamp, std::string_view nonce,
                               std::string_view signature);

}  // namespace tessaran::signing
