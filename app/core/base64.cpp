/*
 * Converts between bytes and base64 in the standard and URL-safe alphabets. Both encoders share
 * encodeWith and differ only in the alphabet; both decoders share decodeWith, using a reverse
 * table built once per function on first use. Decoding failures come back as an empty optional,
 * whereas empty input decodes to an empty string.
 */
#include "app/core/base64.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tessaran::base64 {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encodeWith(std::string_view bytes, const char* alphabet) {
    std::string out;
    // Room for the final partial group is reserved now, so the later appends need no reallocation:
    // 4 bytes reserve 8 characters but size the text to 4.
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Whole groups are written in place rather than appended one character at a time.
    out.resize(bytes.size() / 3 * 4);
    char* to = out.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, to += 4) {
        // Each char goes through uint8_t first; where char is signed, a byte of 0x80 or more would
        // otherwise spread ones over the higher bits.
        const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                                (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                                std::uint8_t(bytes[i + 2]);
        to[0] = alphabet[(n >> 18) & 63];
        to[1] = alphabet[(n >> 12) & 63];
        to[2] = alphabet[(n >> 6) & 63];
        to[3] = alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One leftover byte gives two characters and two "=", two give three and one. "M" (0x4D)
        // makes n 0x4D0000, whose top six-bit groups are 19 and 16, hence "TQ==".
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) {
            n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        }
        out.push_back(alphabet[(n >> 18) & 63]);
        out.push_back(alphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? alphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::array<int, 256> reverseOf(const char* alphabet) {
    std::array<int, 256> table{};
    // -1 marks characters outside the alphabet. "=" is among them, so decodeWith has to handle
    // padding before it looks here.
    table.fill(-1);
    for (int i = 0; i < 64; ++i) {
        table[std::uint8_t(alphabet[i])] = i;
    }
    return table;
}

// Strict decoding of padded text: length a multiple of four, padding only at the end.
std::optional<std::string> decodeWith(std::string_view text, const std::array<int, 256>& table) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=') {
                // A group needs two real characters to carry one whole byte, so "=" may stand only
                // in the third or fourth place of the last group.
                if (!last || j < 2) {
                    return std::nullopt;
                }
                ++padding;
                values[j] = 0;
                continue;
            }
            // Once padding has begun, only more padding may follow: "TQ=A" is refused.
            if (padding > 0) {
                return std::nullopt;
            }
            values[j] = table[std::uint8_t(c)];
            if (values[j] < 0) {
                return std::nullopt;
            }
        }
        const std::uint32_t n = (std::uint32_t(values[0]) << 18) |
                                (std::uint32_t(values[1]) << 12) | (std::uint32_t(values[2]) << 6) |
                                std::uint32_t(values[3]);
        out.push_back(char((n >> 16) & 0xff));
        // Each "=" takes one byte off the group's three: "TQ==" yields only 0x4D.
        if (padding < 2) {
            out.push_back(char((n >> 8) & 0xff));
        }
        if (padding < 1) {
            out.push_back(char(n & 0xff));
        }
    }
    return out;
}

}  // namespace

std::string encode(std::string_view bytes) {
    return encodeWith(bytes, kStandard);
}

std::string encodeUrl(std::string_view bytes) {
    return encodeWith(bytes, kUrl);
}

std::optional<std::string> decode(std::string_view text) {
    static const auto table = reverseOf(kStandard);
    return decodeWith(text, table);
}

bool isUrlText(std::string_view text, std::size_t length) {
    static const auto table = reverseOf(kUrl);
    // The length is compared first, so text of another size is never scanned. Padded text fails
    // because "=" has no entry in the table.
    return text.size() == length && std::all_of(text.begin(), text.end(),
                                                [](char c) { return table[std::uint8_t(c)] >= 0; });
}

std::optional<std::string> decodeUrlPadded(std::string_view text) {
    static const auto table = reverseOf(kUrl);
    std::string padded(text);
    // A length one over a multiple of four gains three "=", which decodeWith refuses: "A" becomes
    // "A===" and yields nothing. Text that is already fully padded is unchanged.
    while (padded.size() % 4 != 0) {
        padded.push_back('=');
    }
    return decodeWith(padded, table);
}

}  // namespace tessaran::base64
