#include "app/pairing/network_identity.hpp"

#include "app/core/text.hpp"
#include "app/platform/usable_ipv4.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <bit>
#include <fstream>
#include <iterator>

namespace tessaran::actions {
namespace {

std::string readSmallFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The IPv4 addresses of interfaces that are up and running, loopback and link-local left out,
// in the order the system reports them, each with its device's hardware address.
std::vector<LinuxInterfaceAddress> interfaceAddresses() {
    std::vector<LinuxInterfaceAddress> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask ||
            !entry->ifa_name) {
            continue;
        }
        const unsigned flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) {
            continue;
        }
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        const auto ip = platform::usableIpv4(&in->sin_addr);
        if (!ip) {
            continue;
        }
        const auto* mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
        LinuxInterfaceAddress address;
        // Alias addresses are reported as "eth0:1"; the device is "eth0".
        address.name =
            std::string(entry->ifa_name).substr(0, std::string(entry->ifa_name).find(':'));
        address.ip = *ip;
        address.prefix = std::popcount(ntohl(mask->sin_addr.s_addr));
        // A device name never holds "/" or "..", so this stays inside /sys/class/net.
        address.mac = text::trim(readSmallFile("/sys/class/net/" + address.name + "/address"));
        addresses.push_back(std::move(address));
    }
    ::freeifaddrs(list);
    return addresses;
}

}  // namespace

boost::asio::awaitable<std::optional<NetworkIdentity>> detectNetworkIdentity(
    platform::ProcessRunner&) {
    try {
        co_return chooseLinuxIdentity(interfaceAddresses(), readSmallFile("/proc/net/route"));
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace tessaran::actions
