#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaran::base64 {

// Standard alphabet with "=" padding.
std::string encode(std::string_view bytes);
std::optional<std::string> decode(std::string_view text);

// URL-safe alphabet with "=" padding (the form relay envelopes use).
std::string encodeUrl(std::string_view bytes);

// URL-safe text with or without padding: padded with "=" to a multiple of four, then decoded.
// Yields nothing for characters outside the alphabet or impossible lengths.
std::optional<std::string> decodeUrlPadded(std::string_view text);

// True when the text has exactly that many characters, all of the URL-safe alphabet (no padding).
bool isUrlText(std::string_view text, std::size_t length);

}  // namespace tessaran::base64
