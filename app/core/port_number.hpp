#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace tessaran {

// A port written in decimal digits, 1 to 65535; nothing for anything else. Boost.URL's own
// port_number() wraps large values, so URL ports are read through this too.
inline std::optional<unsigned short> parsePortNumber(std::string_view digits) {
    unsigned long port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        port == 0 || port > 65535) {
        return std::nullopt;
    }
    return static_cast<unsigned short>(port);
}

}  // namespace tessaran
