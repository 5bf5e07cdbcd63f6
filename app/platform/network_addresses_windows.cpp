/*
 * Fetches the adapter list into one buffer, then walks each adapter's unicast addresses and
 * collects those that usableIpv4 turns into text. The list's pointers lead into that buffer, so it
 * must stay alive and unresized during the walk.
 */
#include "app/platform/network_addresses.hpp"

#include "app/platform/usable_ipv4.hpp"

// winsock2.h must come before iphlpapi.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <cstdint>

namespace tessaran::platform {

std::vector<std::string> localIpv4s() {
    std::vector<std::string> addresses;
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    // The list can grow between the two calls; a few rounds settle it.
    for (int round = 0; round < 4 && status == ERROR_BUFFER_OVERFLOW; ++round) {
        buffer.resize(size);
        // On overflow the call stores the size it needs in size, and the next round grows the
        // buffer to it: if 20000 bytes are needed, the first round fails with 16384 and the second
        // offers 20000.
        status = ::GetAdaptersAddresses(
            AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (status != NO_ERROR) {
        return addresses;
    }
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const auto* socketAddress = unicast->Address.lpSockaddr;
            if (!socketAddress || socketAddress->sa_family != AF_INET) {
                continue;
            }
            const auto* in = reinterpret_cast<const sockaddr_in*>(socketAddress);
            if (auto text = usableIpv4(&in->sin_addr)) {
                addresses.push_back(std::move(*text));
            }
        }
    }
    return addresses;
}

}  // namespace tessaran::platform
