#pragma once

#include "app/core/json.hpp"
#include "app/pairing/network_identity.hpp"
#include "app/relay/device.hpp"
#include "app/relay/request_action.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran::remote {

// What the PC knows about itself when it makes a pairing code.
struct PcFacts {
    std::string secret;
    Json settings = Json::object();  // the stored pairing settings
    std::optional<actions::NetworkIdentity> identity;
    std::vector<std::string> addresses;  // local IPv4 addresses
    std::string hostName;
    std::string addressOverride;  // put into the code instead of the detected address
};

// The device a pairing code describes, formed as the desktop window forms it: the stored name
// (else the host name), the detected address (else the first local one), the detected MAC and
// broadcast address (else the stored ones) and the stored relay address. Throws when no code can
// be made: no address, or a MAC that is not twelve hexadecimal digits.
relay::Device pairingDevice(const PcFacts& facts);

struct PendingPhone {
    std::string id;
    std::string name;
    std::string model;
    std::string platform;
    std::string osVersion;
    std::int64_t expires = 0;
};

// The requests of a pairing-pending answer; throws when the answer is not that list.
std::vector<PendingPhone> parsePendingPhones(const std::string& body);

// "1. Pixel 8 (Pixel 8, android 15), 95 s left" lines, or a line saying none is waiting.
std::string describePendingPhones(const std::vector<PendingPhone>& phones, std::int64_t now);

// Signed requests to this PC's own agent, as the window makes them.
struct LocalAgent {
    relay::Device device;  // agentIp 127.0.0.1 and the PC's key
    relay::LocalRequestLimits limits;
};

boost::asio::awaitable<std::vector<PendingPhone>> listPendingPhones(LocalAgent agent);

// Tries the code on every waiting phone in turn (the agent never lists codes) and yields the one
// it approved, or nothing when no waiting phone shows that code.
boost::asio::awaitable<std::optional<PendingPhone>> approveByCode(LocalAgent agent,
                                                                  std::string code);

boost::asio::awaitable<void> denyPhone(LocalAgent agent, std::string id);

// One line typed at the host prompt.
struct HostInput {
    enum class Kind { Approve, Deny, Refresh, List, Quit, Unknown };
    Kind kind = Kind::Unknown;
    std::string code;       // Approve: six digits
    std::size_t index = 0;  // Deny: 1-based position in the last list
};
HostInput parseHostLine(std::string_view line);

}  // namespace tessaran::remote
