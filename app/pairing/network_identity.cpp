/*
 * Works out the broadcast address of an IPv4 network and picks, from a list of Linux interface
 * addresses, the one whose IP, MAC and broadcast address are reported. chooseLinuxIdentity checks
 * the text of a candidate with the detail patterns, derives its broadcast address through
 * broadcastFor, and only then looks for its device in the route table. The functions work on the
 * text they are given and read nothing from the system; malformed input gives an empty optional or
 * false.
 */
#include "app/pairing/network_identity.hpp"

#include <re2/re2.h>

#include <charconv>
#include <cstdint>
#include <sstream>

namespace tessaran::actions {
namespace {

bool fullMatch(std::string_view text, const RE2& pattern) {
    return RE2::FullMatch(re2::StringPiece(text.data(), text.size()), pattern);
}

// A decimal number of ASCII digits only; no sign, no white space.
std::optional<std::uint32_t> decimal(std::string_view text) {
    // Ten digits are the most a 32-bit number needs, and 9999999999 still fits the 64-bit value,
    // so the loop cannot overflow before the range check.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        // For the last part end is npos, and substr cuts the oversized count to what is left.
        // Empty parts are kept, so "1..2" gives "1", "" and "2"; decimal then refuses the empty
        // one.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// True when a line of /proc/net/route is a default route (destination and mask 0) that is up
// on the given device.
bool carriesDefaultRoute(std::string_view routeTable, std::string_view device) {
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >>
              mask)) {
            continue;
        }
        unsigned long flagBits = 0;
        const auto [end, ec] =
            std::from_chars(flags.data(), flags.data() + flags.size(), flagBits, 16);
        // Flags are hexadecimal and bit 0 means the route is up: "0003" passes, "0002" does not.
        // The whole field must parse.
        const bool up = ec == std::errc() && end == flags.data() + flags.size() && (flagBits & 1);
        if (name == device && destination == "00000000" && mask == "00000000" && up) {
            return true;
        }
    }
    return false;
}

}  // namespace

namespace detail {

bool isDottedQuad(std::string_view text) {
    static const RE2 pattern(R"(^\d{1,3}(\.\d{1,3}){3}$)");
    return fullMatch(text, pattern);
}

bool isMacAddress(std::string_view text) {
    static const RE2 pattern(R"(^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$)");
    return fullMatch(text, pattern);
}

}  // namespace detail

Json NetworkIdentity::toJson() const {
    Json json = Json::object();
    json["ip"] = ip;
    json["mac"] = mac;
    json["broadcast"] = broadcast;
    return json;
}

std::optional<std::string> broadcastFor(std::string_view address, int prefix) {
    if (prefix < 0 || prefix > 32) {
        return std::nullopt;
    }
    const auto parts = split(address, '.');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (const auto part : parts) {
        const auto value = decimal(part);
        if (!value || *value > 255) {
            return std::nullopt;
        }
        number = (number << 8) | *value;
    }
    const std::uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    const std::uint32_t broadcast = number | ~mask;
    return std::to_string(broadcast >> 24) + "." + std::to_string((broadcast >> 16) & 0xFF) + "." +
           std::to_string((broadcast >> 8) & 0xFF) + "." + std::to_string(broadcast & 0xFF);
}

std::optional<NetworkIdentity> chooseLinuxIdentity(
    const std::vector<LinuxInterfaceAddress>& addresses, std::string_view routeTable) {
    std::optional<NetworkIdentity> first;
    for (const auto& address : addresses) {
        // Interfaces without a real hardware address (tunnels, loopback) cannot be woken.
        if (!detail::isDottedQuad(address.ip) || !detail::isMacAddress(address.mac) ||
            address.mac == "00:00:00:00:00:00") {
            continue;
        }
        auto broadcast = broadcastFor(address.ip, address.prefix);
        if (!broadcast) {
            continue;
        }
        NetworkIdentity identity{address.ip, address.mac, std::move(*broadcast)};
        // The first usable address with a default route wins at once; route metrics are not
        // compared.
        if (carriesDefaultRoute(routeTable, address.name)) {
            return identity;
        }
        if (!first) {
            first = std::move(identity);
        }
    }
    return first;
}

}  // namespace tessaran::actions
