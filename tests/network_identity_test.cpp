/*
 * Checks how a machine's IPv4 address, MAC and directed broadcast address are found on Windows and
 * Linux. The tests go from the inside out: first the broadcast arithmetic, then the parsers for
 * PowerShell JSON and ipconfig text, then the Windows detection that runs the two programs in
 * turn, and last the Linux choice by routing table. A fake process runner supplies program results
 * and records the calls, so the Windows path needs no Windows. The closing test reads the real
 * interfaces and can therefore check only properties, not fixed values. Throughout, an empty
 * optional means that no complete identity was found.
 */
#include "app/pairing/network_identity.hpp"
#include "app/platform/network_addresses.hpp"
#include "support/async.hpp"
#include "support/fake_process_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessaran::actions {
namespace {

namespace asio = boost::asio;

using Identity = std::optional<NetworkIdentity>;

TEST(BroadcastFor, ComputesTheBroadcastAddressOrNothing) {
    struct Case {
        std::string address;
        int prefix;
        std::optional<std::string> broadcast;
    };
    // Octets are read as decimal even with a leading zero: 010 is 10, where an octal reading would
    // give 8. The octet 4294967297 is 2^32 + 1, which would wrap to a valid 1 in 32-bit
    // arithmetic, so it must be refused by range. Signs, spaces and empty groups are refused too,
    // although common number parsers accept some of them.
    const std::vector<Case> cases = {
        {"192.168.1.23", 24, "192.168.1.255"},
        {"10.0.0.5", 8, "10.255.255.255"},
        {"192.168.1.23", 32, "192.168.1.23"},
        {"192.168.1.23", 0, "255.255.255.255"},
        {"192.168.0.10", 23, "192.168.1.255"},
        {"172.16.5.4", 12, "172.31.255.255"},
        {"100.64.3.7", 31, "100.64.3.7"},
        {"100.64.3.6", 31, "100.64.3.7"},
        {"0.0.0.0", 1, "127.255.255.255"},
        {"255.255.255.255", 24, "255.255.255.255"},
        {"010.1.2.3", 8, "10.255.255.255"},
        {"256.1.1.1", 24, std::nullopt},
        {"1.1.1.1", 33, std::nullopt},
        {"1.1.1.1", -1, std::nullopt},
        {"1.1.1", 24, std::nullopt},
        {"1.1.1.1.1", 24, std::nullopt},
        {"1..1.1", 24, std::nullopt},
        {"1.1.1.", 24, std::nullopt},
        {"a.b.c.d", 24, std::nullopt},
        {"-1.2.3.4", 24, std::nullopt},
        {"+1.2.3.4", 24, std::nullopt},
        {" 1.2.3.4", 24, std::nullopt},
        {"1.2.3.4294967297", 24, std::nullopt},
        {"", 24, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(broadcastFor(c.address, c.prefix), c.broadcast) << c.address << "/" << c.prefix;
    }
}

// The dumped text is compared as a whole, so the key order and the compact form without spaces are
// both part of what must stay the same.
TEST(NetworkIdentity, WritesItsKeysInOrder) {
    const NetworkIdentity identity{"192.168.1.23", "00:1A:2B:3C:4D:5E", "192.168.1.255"};
    EXPECT_EQ(identity.toJson().dump(),
              R"({"ip":"192.168.1.23","mac":"00:1A:2B:3C:4D:5E","broadcast":"192.168.1.255"})");
}

// Choosing comes before validating: the first object whose hasGateway is true wins, otherwise the
// first object, and only then are its fields checked. A broken gateway adapter therefore gives
// nothing, even when another adapter in the list is complete. ConvertTo-Json writes a single piped
// item as a bare object and several as an array, so both shapes must be read.
TEST(NetIpConfiguration, ChoosesAnAdapterFromThePowerShellOutput) {
    struct Case {
        const char* name;
        std::string output;
        Identity identity;
    };
    const std::vector<Case> cases = {
        {"second of two has the gateway",
         R"([{"ip":"172.20.0.1","prefix":20,"mac":"00-15-5D-01-02-03","hasGateway":false},)"
         R"({"ip":"192.168.1.23","prefix":24,"mac":"00-1A-2B-3C-4D-5E","hasGateway":true}])"
         "\r\n",
         NetworkIdentity{"192.168.1.23", "00:1A:2B:3C:4D:5E", "192.168.1.255"}},
        {"one adapter, written as an object, without gateway",
         R"({"ip":"10.0.0.5","prefix":8,"mac":"a4-bb-6d-01-02-0f","hasGateway":false})"
         "\r\n",
         NetworkIdentity{"10.0.0.5", "a4:bb:6d:01:02:0f", "10.255.255.255"}},
        {"no gateway anywhere: the first",
         R"([{"ip":"10.1.2.3","prefix":16,"mac":"00-00-00-00-00-01","hasGateway":false},)"
         R"({"ip":"10.9.9.9","prefix":8,"mac":"00-00-00-00-00-02","hasGateway":false}])",
         NetworkIdentity{"10.1.2.3", "00:00:00:00:00:01", "10.1.255.255"}},
        {"a gateway given as text is not a gateway",
         R"([{"ip":"10.1.2.3","prefix":16,"mac":"00-00-00-00-00-01","hasGateway":"True"},)"
         R"({"ip":"10.9.9.9","prefix":8,"mac":"00-00-00-00-00-02","hasGateway":1}])",
         NetworkIdentity{"10.1.2.3", "00:00:00:00:00:01", "10.1.255.255"}},
        {"prefix as text", R"({"ip":"10.0.0.5","prefix":"24","mac":"00:1A:2B:3C:4D:5E"})",
         NetworkIdentity{"10.0.0.5", "00:1A:2B:3C:4D:5E", "10.0.0.255"}},
        {"elements that are not objects are passed over",
         R"([null,7,"x",{"ip":"10.0.0.5","prefix":30,"mac":"00-1A-2B-3C-4D-5E"}])",
         NetworkIdentity{"10.0.0.5", "00:1A:2B:3C:4D:5E", "10.0.0.7"}},
        {"two addresses on one adapter",
         R"({"ip":["192.168.1.23","192.168.1.24"],"prefix":24,"mac":"00-1A-2B-3C-4D-5E",)"
         R"("hasGateway":true})",
         std::nullopt},
        {"gateway adapter unusable, another usable: no fallback to it",
         R"([{"ip":"10.0.0.5","prefix":8,"mac":"00-1A-2B-3C-4D-5E","hasGateway":false},)"
         R"({"ip":"192.168.1.23","prefix":24,"mac":"","hasGateway":true}])",
         std::nullopt},
        {"prefix missing", R"({"ip":"10.0.0.5","mac":"00-1A-2B-3C-4D-5E"})", std::nullopt},
        {"prefix out of range", R"({"ip":"10.0.0.5","prefix":33,"mac":"00-1A-2B-3C-4D-5E"})",
         std::nullopt},
        {"prefix not whole", R"({"ip":"10.0.0.5","prefix":24.5,"mac":"00-1A-2B-3C-4D-5E"})",
         std::nullopt},
        {"MAC missing", R"({"ip":"10.0.0.5","prefix":8})", std::nullopt},
        {"MAC of eight groups", R"({"ip":"10.0.0.5","prefix":8,"mac":"00-00-00-00-00-00-00-E0"})",
         std::nullopt},
        {"address above 255", R"({"ip":"300.0.0.5","prefix":8,"mac":"00-1A-2B-3C-4D-5E"})",
         std::nullopt},
        {"blank", " \r\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"not JSON", "Get-NetIPConfiguration : The term is not recognized", std::nullopt},
        {"no objects", "[1,2]", std::nullopt},
        {"null", "null", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(identityFromNetIpConfiguration(c.output), c.identity) << c.name;
    }
}

// "ipconfig /all" of a PC with a disconnected Ethernet adapter, a Wi-Fi adapter on a /23 with
// several DNS servers, and a tunnel adapter.
const std::string kIpconfig =
    "\r\n"
    "Windows IP Configuration\r\n"
    "\r\n"
    "   Host Name . . . . . . . . . . . . : DESK-42\r\n"
    "   Primary Dns Suffix  . . . . . . . : \r\n"
    "   Node Type . . . . . . . . . . . . : Hybrid\r\n"
    "   IP Routing Enabled. . . . . . . . : No\r\n"
    "\r\n"
    "Ethernet adapter Ethernet:\r\n"
    "\r\n"
    "   Media State . . . . . . . . . . . : Media disconnected\r\n"
    "   Description . . . . . . . . . . . : Realtek PCIe GbE Family Controller\r\n"
    "   Physical Address. . . . . . . . . : 10-7B-44-AA-BB-CC\r\n"
    "   DHCP Enabled. . . . . . . . . . . : Yes\r\n"
    "\r\n"
    "Wireless LAN adapter Wi-Fi:\r\n"
    "\r\n"
    "   Description . . . . . . . . . . . : Intel(R) Wi-Fi 6 AX201 160MHz\r\n"
    "   Physical Address. . . . . . . . . : 00-1A-2B-3C-4D-5E\r\n"
    "   DHCP Enabled. . . . . . . . . . . : Yes\r\n"
    "   Link-local IPv6 Address . . . . . : fe80::1c2b:3d4e:5f60:7182%12(Preferred) \r\n"
    "   IPv4 Address. . . . . . . . . . . : 192.168.0.10(Preferred) \r\n"
    "   Subnet Mask . . . . . . . . . . . : 255.255.254.0\r\n"
    "   Lease Obtained. . . . . . . . . . : Monday, 3 June 2024 08:12:45\r\n"
    "   Default Gateway . . . . . . . . . : fe80::1%12\r\n"
    "                                       192.168.1.1\r\n"
    "   DHCP Server . . . . . . . . . . . : 192.168.1.1\r\n"
    "   DHCPv6 IAID . . . . . . . . . . . : 98765432\r\n"
    "   DHCPv6 Client DUID. . . . . . . . : 00-01-00-01-2A-3B-4C-5D-10-7B-44-AA-BB-CC\r\n"
    "   DNS Servers . . . . . . . . . . . : 192.168.1.1\r\n"
    "                                       8.8.8.8\r\n"
    "                                       1.1.1.1\r\n"
    "   NetBIOS over Tcpip. . . . . . . . : Enabled\r\n"
    "\r\n"
    "Tunnel adapter Teredo Tunneling Pseudo-Interface:\r\n"
    "\r\n"
    "   Media State . . . . . . . . . . . : Media disconnected\r\n"
    "   Physical Address. . . . . . . . . : 00-00-00-00-00-00-00-E0\r\n";

TEST(Ipconfig, TakesTheFirstBlockWithMacAddressAndMask) {
    struct Case {
        const char* name;
        std::string output;
        Identity identity;
    };
    // This block is complete, with MAC, address and mask, so only its 169.254 address can be the
    // reason for passing it over.
    const std::string linkLocalOnly =
        "Ethernet adapter Ethernet 2:\r\n"
        "\r\n"
        "   Physical Address. . . . . . . . . : 52-54-00-12-34-56\r\n"
        "   Autoconfiguration IPv4 Address. . : 169.254.17.3(Preferred) \r\n"
        "   Subnet Mask . . . . . . . . . . . : 255.255.0.0\r\n"
        "   Default Gateway . . . . . . . . . : \r\n"
        "\r\n";
    const std::string loopbackFirst =
        "   Physical Address. . . . . . . . . : 02-00-4c-4f-4f-50\n"
        "   IPv4 Address. . . . . . . . . . . : 127.0.0.2\n"
        "   IPv4 Address. . . . . . . . . . . : 10.20.30.40\n"
        "   IPv4 Address. . . . . . . . . . . : 10.20.30.41\n"
        "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\n"
        "   Subnet Mask . . . . . . . . . . . : 255.255.0.0\n";
    const std::vector<Case> cases = {
        {"realistic output", kIpconfig,
         NetworkIdentity{"192.168.0.10", "00:1A:2B:3C:4D:5E", "192.168.1.255"}},
        {"link-local block skipped", linkLocalOnly + kIpconfig,
         NetworkIdentity{"192.168.0.10", "00:1A:2B:3C:4D:5E", "192.168.1.255"}},
        {"line feeds only, first qualifying address and first mask", loopbackFirst,
         NetworkIdentity{"10.20.30.40", "02:00:4c:4f:4f:50", "10.20.30.255"}},
        {"only a link-local block", linkLocalOnly, std::nullopt},
        {"no mask",
         "   Physical Address. : 00-1A-2B-3C-4D-5E\r\n   IPv4 Address. : 192.168.0.10\r\n",
         std::nullopt},
        {"no MAC", "   IPv4 Address. : 192.168.0.10\r\n   Subnet Mask : 255.255.255.0\r\n",
         std::nullopt},
        {"MAC, address and mask in different blocks",
         "   Physical Address. : 00-1A-2B-3C-4D-5E\r\n\r\n   IPv4 Address. : 192.168.0.10\r\n"
         "   Subnet Mask : 255.255.255.0\r\n",
         std::nullopt},
        {"address above 255 gives no broadcast",
         "   Physical Address. : 00-1A-2B-3C-4D-5E\r\n   IPv4 Address. : 300.1.1.1\r\n"
         "   Subnet Mask : 255.255.255.0\r\n",
         std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(identityFromIpconfig(c.output), c.identity) << c.name;
    }
}

// Compared with the -Command argument character for character, so a change to the script in the
// program must be repeated here. The property names ip, prefix, mac and hasGateway are the keys
// the JSON parser reads, and the casts to int and bool make ConvertTo-Json write a number and true
// or false.
const std::string kScript =
    "$items = Get-NetIPConfiguration | Where-Object { $_.IPv4Address -and $_.NetAdapter.Status "
    "-eq 'Up' } | ForEach-Object { [pscustomobject]@{ ip = $_.IPv4Address.IPAddress; prefix = "
    "[int]$_.IPv4Address.PrefixLength; mac = $_.NetAdapter.MacAddress; hasGateway = "
    "[bool]$_.IPv4DefaultGateway } }; $items | ConvertTo-Json -Compress";

TEST(WindowsNetworkIdentity, RunsPowerShellThenFallsBackToIpconfig) {
    const std::string twoAdapters =
        R"([{"ip":"172.20.0.1","prefix":20,"mac":"00-15-5D-01-02-03","hasGateway":false},)"
        R"({"ip":"192.168.50.7","prefix":24,"mac":"00-1A-2B-3C-4D-5F","hasGateway":true}])";
    // The two identities differ in address and MAC, so the result shows which program's output was
    // used.
    const NetworkIdentity fromPowerShell{"192.168.50.7", "00:1A:2B:3C:4D:5F", "192.168.50.255"};
    const NetworkIdentity fromIpconfig{"192.168.0.10", "00:1A:2B:3C:4D:5E", "192.168.1.255"};
    struct Case {
        const char* name;
        std::vector<platform::ProcessResult> results;
        Identity identity;
        std::size_t calls;
    };
    // Results are listed in the order of the calls. A second program runs whenever the first gives
    // no usable identity, not just when it fails: blank output and an adapter with two addresses
    // also lead to ipconfig. Where ipconfig fails too, its output is the good sample with exit
    // code 1, which shows that the exit code alone rules it out.
    const std::vector<Case> cases = {
        {"PowerShell answers", {{0, twoAdapters, ""}}, fromPowerShell, 1},
        {"PowerShell fails",
         {{1, "", "Get-NetIPConfiguration : not recognized"}, {0, kIpconfig, ""}},
         fromIpconfig,
         2},
        {"PowerShell prints nothing", {{0, "\r\n", ""}, {0, kIpconfig, ""}}, fromIpconfig, 2},
        {"two addresses on the adapter",
         {{0, R"({"ip":["10.0.0.2","10.0.0.3"],"prefix":8,"mac":"00-1A-2B-3C-4D-5E"})", ""},
          {0, kIpconfig, ""}},
         fromIpconfig,
         2},
        {"ipconfig fails too", {{1, "", ""}, {1, kIpconfig, ""}}, std::nullopt, 2},
        {"nothing usable anywhere",
         {{0, "[]", ""}, {0, "Windows IP Configuration\r\n", ""}},
         std::nullopt,
         2},
    };
    // A new runner for each row keeps queued results and recorded calls from reaching the next
    // one.
    for (const auto& c : cases) {
        asio::io_context io;
        test::FakeProcessRunner runner;
        for (const auto& result : c.results) {
            runner.willReturn(result);
        }
        EXPECT_EQ(test::runUntilDone(io, detectWindowsNetworkIdentity(runner)), c.identity)
            << c.name;
        // The count is asserted, not merely expected, because the lines below index into the calls
        // and would read past the end if one were missing.
        ASSERT_EQ(runner.calls.size(), c.calls) << c.name;
        EXPECT_EQ(runner.calls[0].program, "powershell.exe");
        EXPECT_EQ(runner.calls[0].args,
                  (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command", kScript}));
        if (c.calls == 2) {
            EXPECT_EQ(runner.calls[1].program, "ipconfig.exe");
            EXPECT_EQ(runner.calls[1].args, std::vector<std::string>{"/all"});
        }
    }
}

// A program that cannot be started counts like one that failed: ipconfig is still tried after
// PowerShell, and the caller gets an empty result instead of an exception.
TEST(WindowsNetworkIdentity, GivesNothingWhenNoProgramStarts) {
    asio::io_context io;
    test::FakeProcessRunner runner;
    runner.willFailToStart();
    EXPECT_EQ(test::runUntilDone(io, detectWindowsNetworkIdentity(runner)), std::nullopt);
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[1].program, "ipconfig.exe");
}

// The route text has the form of /proc/net/route, with addresses in hexadecimal and the bytes
// reversed: 0101A8C0 is 192.168.1.1. A default route has destination and mask zero. Bit 1 of the
// flags means up and bit 2 means through a gateway, so 0003 is both.
TEST(LinuxNetworkIdentity, PrefersTheInterfaceWithTheDefaultRoute) {
    const std::string routes =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n";
    const LinuxInterfaceAddress docker{"docker0", "172.17.0.1", 16, "02:42:ac:11:00:01"};
    const LinuxInterfaceAddress wlan{"wlan0", "192.168.1.23", 24, "a4:bb:6d:01:02:0f"};
    // These three can never be chosen: one has no MAC, one an all-zero MAC, and one a prefix above
    // 32.
    const LinuxInterfaceAddress tunnel{"tun0", "10.8.0.2", 24, ""};
    const LinuxInterfaceAddress zeroMac{"veth1", "10.9.0.2", 24, "00:00:00:00:00:00"};
    const LinuxInterfaceAddress badPrefix{"eth1", "10.10.0.2", 40, "52:54:00:12:34:56"};
    const NetworkIdentity wlanIdentity{"192.168.1.23", "a4:bb:6d:01:02:0f", "192.168.1.255"};
    const NetworkIdentity dockerIdentity{"172.17.0.1", "02:42:ac:11:00:01", "172.17.255.255"};
    // The default route belongs to an interface without a MAC, so the choice falls to docker0 even
    // though tun0 stands first in the list.
    const std::string tunnelDefault =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
    // Flags 0002 lack the up bit, so wlan0 gains no preference and the first usable interface is
    // taken.
    const std::string downDefault =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "wlan0\t00000000\t0101A8C0\t0002\t0\t0\t600\t00000000\t0\t0\t0\n";
    struct Case {
        const char* name;
        std::vector<LinuxInterfaceAddress> addresses;
        std::string routes;
        Identity identity;
    };
    // The first two rows swap the list order and expect the same answer, so the route decides and
    // not the position.
    const std::vector<Case> cases = {
        {"default route on the second", {docker, wlan}, routes, wlanIdentity},
        {"default route on the first", {wlan, docker}, routes, wlanIdentity},
        {"no default route: the first", {docker, wlan}, "", dockerIdentity},
        {"default route that is down", {docker, wlan}, downDefault, dockerIdentity},
        {"default through a tunnel without MAC", {tunnel, docker}, tunnelDefault, dockerIdentity},
        {"unusable interfaces only", {tunnel, zeroMac, badPrefix}, routes, std::nullopt},
        {"no interfaces", {}, routes, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseLinuxIdentity(c.addresses, c.routes), c.identity) << c.name;
    }
}

// Runs against the real interfaces of the machine. The runner is given no results, and its empty
// call list shows that detection started no program.
TEST(LocalNetwork, DetectsThisMachineWithoutStartingPrograms) {
    const auto addresses = platform::localIpv4s();
    for (const auto& address : addresses) {
        EXPECT_TRUE(detail::isDottedQuad(address)) << address;
        EXPECT_FALSE(address.starts_with("127.")) << address;
        EXPECT_FALSE(address.starts_with("169.254.")) << address;
    }
    asio::io_context io;
    test::FakeProcessRunner runner;
    const auto identity = test::runUntilDone(io, detectNetworkIdentity(runner));
    EXPECT_TRUE(runner.calls.empty());
    // A machine without a usable interface is a valid outcome. When an identity is found, its
    // address must also be in the separately read list.
    if (identity) {
        EXPECT_NE(std::find(addresses.begin(), addresses.end(), identity->ip), addresses.end())
            << identity->ip;
        EXPECT_TRUE(detail::isMacAddress(identity->mac)) << identity->mac;
        EXPECT_TRUE(detail::isDottedQuad(identity->broadcast)) << identity->broadcast;
    }
}

}  // namespace
}  // namespace tessaran::actions
