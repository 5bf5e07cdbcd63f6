#pragma once

#include "app/core/json.hpp"
#include "app/platform/process_runner.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran::actions {

// The PC's connection to the local network, as a phone needs it for Wake-on-LAN.
struct NetworkIdentity {
    std::string ip;         // dotted-quad IPv4 address
    std::string mac;        // six two-digit hex groups joined with ":", case as reported
    std::string broadcast;  // dotted-quad broadcast address of the network

    // {"ip":…,"mac":…,"broadcast":…}
    Json toJson() const;
    bool operator==(const NetworkIdentity&) const = default;
};

// The broadcast address of the network of an IPv4 address with the given prefix length, or
// nothing when the address is not four decimal groups of at most 255 or the prefix is not 0..32.
std::optional<std::string> broadcastFor(std::string_view address, int prefix);

// Picks one adapter that is up, preferring one with a default route, and returns its address,
// MAC and broadcast address; nothing when none can be found. Detects anew on every call and
// never throws.
boost::asio::awaitable<std::optional<NetworkIdentity>> detectNetworkIdentity(
    platform::ProcessRunner& runner);

// Windows detection, built everywhere so that it can be checked on any system:
// Get-NetIPConfiguration through PowerShell, then the output of "ipconfig.exe /all".
boost::asio::awaitable<std::optional<NetworkIdentity>> detectWindowsNetworkIdentity(
    platform::ProcessRunner& runner);
// The PowerShell script that lists the adapters that are up as compact JSON.
extern const char* const kNetIpConfigurationScript;
// The identity in the script's output, or nothing when it holds no usable adapter.
std::optional<NetworkIdentity> identityFromNetIpConfiguration(std::string_view output);
// The first adapter block of "ipconfig /all" with a MAC, an address and a subnet mask.
std::optional<NetworkIdentity> identityFromIpconfig(std::string_view output);

// One IPv4 address of a Linux interface.
struct LinuxInterfaceAddress {
    std::string name;  // the device, without any ":label" suffix
    std::string ip;
    int prefix = 0;
    std::string mac;  // hardware address as /sys/class/net/<name>/address reports it
};

// Linux choice among the addresses of interfaces that are up: the first whose interface carries
// the default route in routeTable (the text of /proc/net/route), else the first; addresses
// without a usable MAC or broadcast address are passed over.
std::optional<NetworkIdentity> chooseLinuxIdentity(
    const std::vector<LinuxInterfaceAddress>& addresses, std::string_view routeTable);

namespace detail {
// "^\d{1,3}(\.\d{1,3}){3}$"
bool isDottedQuad(std::string_view text);
// "^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"
bool isMacAddress(std::string_view text);
}  // namespace detail

}  // namespace tessaran::actions
