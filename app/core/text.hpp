#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaran::text {

bool isValidUtf8(std::string_view bytes);
// The text with every byte that does not belong to a well-formed UTF-8 sequence replaced by
// U+FFFD.
std::string withValidUtf8(std::string_view bytes);

// Length as UTF-16 code units, the measure the stored limits are written in.
std::size_t utf16Length(std::string_view utf8);

// Removes white space (ASCII and the Unicode spaces) from both ends.
std::string trim(std::string_view text);

std::string toLowerAscii(std::string_view text);

// Orders valid UTF-8 texts by their UTF-16 code units, as names are sorted everywhere in the
// system (every upper-case ASCII letter before every lower-case one).
bool lessUtf16(std::string_view a, std::string_view b);

}  // namespace tessaran::text
