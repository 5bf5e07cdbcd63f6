/*
 * Checks, repairs, measures, trims and orders UTF-8 text. Apart from toLowerAscii(), which works
 * on single bytes, the functions step through the text with decodeOne(), so they share one
 * definition of a well-formed sequence. A decoded length of 0 means malformed, and each caller
 * decides what follows: reject, replace, count, stop or compare bytes. No state is kept between
 * calls.
 */
#include "app/core/text.hpp"

#include <cstdint>

namespace tessaran::text {
namespace {

// Decodes one code point; yields its length in bytes, or 0 when the sequence is malformed.
std::size_t decodeOne(std::string_view s, std::size_t i, std::uint32_t& cp) {
    const auto b0 = std::uint8_t(s[i]);
    std::size_t length;
    // The smallest code point that needs this length; it exposes overlong forms after decoding.
    std::uint32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xe0) == 0xc0) {
        length = 2, cp = b0 & 0x1f, min = 0x80;
    } else if ((b0 & 0xf0) == 0xe0) {
        length = 3, cp = b0 & 0x0f, min = 0x800;
    } else if ((b0 & 0xf8) == 0xf0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed; this also keeps the loop below
    // within bounds.
    if (i + length > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = std::uint8_t(s[i + k]);
        if ((b & 0xc0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3f);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values past the Unicode range, and
    // surrogates, which UTF-8 may not encode.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        return 0;
    }
    return length;
}

bool isSpace(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f ||
           cp == 0x205f || cp == 0x3000 || cp == 0xfeff;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = decodeOne(bytes, i, cp);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string withValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = decodeOne(bytes, i, cp);
        if (n == 0) {
            out.append("\xEF\xBF\xBD");
            // Advances one byte only, so a valid character right after a bad byte is still found.
            ++i;
            continue;
        }
        out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = decodeOne(utf8, i, cp);
        if (n == 0) {
            // A malformed byte counts as one unit, the same as the U+FFFD that withValidUtf8()
            // would put in its place.
            ++units;
            ++i;
            continue;
        }
        units += cp >= 0x10000 ? 2 : 1;
        i += n;
    }
    return units;
}

std::string trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    std::uint32_t cp = 0;
    while (begin < end) {
        const std::size_t n = decodeOne(text, begin, cp);
        if (n == 0 || !isSpace(cp)) {
            break;
        }
        begin += n;
    }
    // Walk back to the start of the last code point each time.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (std::uint8_t(text[start]) & 0xc0) == 0x80) {
            --start;
        }
        const std::size_t n = decodeOne(text, start, cp);
        // The sequence must end exactly at end. With the bytes 20 80, the walk back reaches the
        // space, but its length 1 leaves the stray 80 uncovered, so trimming stops.
        if (n == 0 || start + n != end || !isSpace(cp)) {
            break;
        }
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return out;
}

bool lessUtf16(std::string_view a, std::string_view b) {
    // UTF-8 byte order is code-point order; it differs from UTF-16 order only where a character
    // above U+FFFF (a surrogate pair, D800-DBFF first) meets one of U+E000-U+FFFF.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        std::uint32_t ca = 0;
        std::uint32_t cb = 0;
        const std::size_t na = decodeOne(a, i, ca);
        const std::size_t nb = decodeOne(b, j, cb);
        // Malformed input has no UTF-16 form, so the rest is compared as bytes.
        if (na == 0 || nb == 0) {
            return a.substr(i) < b.substr(j);
        }
        if (ca != cb) {
            // The first UTF-16 unit of the character. U+1F600 gives D83D and so sorts before
            // U+FF5E, although its code point is larger. Two characters with the same first unit
            // are both pairs, and their code points then decide.
            const auto unit = [](std::uint32_t cp) {
                return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp;
            };
            return unit(ca) != unit(cb) ? unit(ca) < unit(cb) : ca < cb;
        }
        i += na;
        j += nb;
    }
    // With no difference found, a proper prefix sorts first and equal texts are not less.
    return i == a.size() && j < b.size();
}

}  // namespace tessaran::text
