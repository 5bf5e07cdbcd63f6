#pragma once

#include <boost/asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran::remote {

using MacAddress = std::array<std::uint8_t, 6>;

// Six two-digit hexadecimal groups separated by ":" or "-" (either case), or twelve digits in a
// row. Throws FormatError otherwise.
MacAddress parseMacAddress(std::string_view text);

// The magic packet: six 0xFF bytes, then the MAC sixteen times (102 bytes).
std::vector<std::uint8_t> magicPacket(const MacAddress& mac);

// The ports Wake-on-LAN packets go to: 9 (discard) and 7 (echo).
std::vector<unsigned short> wakePorts();

// Sends the packet to the IPv4 address on each port, with broadcasting allowed.
boost::asio::awaitable<void> sendWakeOnLan(MacAddress mac, std::string address,
                                           std::vector<unsigned short> ports);

}  // namespace tessaran::remote
