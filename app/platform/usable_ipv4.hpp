#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessaran::platform {

// The dotted-quad text of an IPv4 address given as its four bytes in network order (as in
// sockaddr_in), or nothing for loopback (127/8) and link-local (169.254/16) addresses, which a
// phone cannot reach the PC on.
inline std::optional<std::string> usableIpv4(const void* networkOrderBytes) {
    const auto* b = static_cast<const std::uint8_t*>(networkOrderBytes);
    if (b[0] == 127 || (b[0] == 169 && b[1] == 254)) {
        return std::nullopt;
    }
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

}  // namespace tessaran::platform
