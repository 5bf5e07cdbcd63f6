#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaran::service {

// RFC 4648 base32, upper case, without "=" padding (the form authenticator apps take).
std::string base32Encode(std::string_view bytes);
// Either case; "=" padding is allowed at the end. Nothing for any other character.
std::optional<std::string> base32Decode(std::string_view text);

// A new 20-byte authenticator secret, base32.
std::string newTotpSecret();

// RFC 6238: HMAC-SHA-1, 30-second steps from the Unix epoch, 6 decimal digits.
std::string totpCode(std::string_view secretBase32, std::int64_t unixTime);

// The time step of a 6-digit code that matches within one step either side of unixTime and is
// later than lastUsedStep (a code is never accepted twice); nothing otherwise.
std::optional<std::int64_t> matchTotp(std::string_view secretBase32, std::string_view code,
                                      std::int64_t unixTime, std::int64_t lastUsedStep);

}  // namespace tessaran::service
