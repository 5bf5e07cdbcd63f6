/*
 * Walks the system's interface list and collects the IPv4 addresses that usableIpv4 turns into
 * text; when the list cannot be read, the result is empty.
 */
#include "app/platform/network_addresses.hpp"

#include "app/platform/usable_ipv4.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace tessaran::platform {

std::vector<std::string> localIpv4s() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so this is tested before the
        // family.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (auto text = usableIpv4(&in->sin_addr)) {
            addresses.push_back(std::move(*text));
        }
    }
    ::freeifaddrs(list);
    return addresses;
}

}  // namespace tessaran::platform
