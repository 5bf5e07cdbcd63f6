/*
 * Does the PC's half of pairing: it assembles the device that a pairing code describes, and lists,
 * approves or denies waiting phones through signed requests to the local agent. An agent answer
 * goes through parsePendingPhones into PendingPhone records, which describePendingPhones numbers
 * from 1 for the user. parseHostLine turns a typed line into a HostInput, whose deny index refers
 * to that numbering. Failures surface as exceptions, apart from a code that no phone shows, which
 * yields an empty optional.
 */
#include "tools/tessaran_remote/pc_pairing_host.hpp"

#include "app/core/json_read.hpp"
#include "app/core/text.hpp"

#include <re2/re2.h>

namespace tessaran::remote {
namespace {

// The lambda supplies the same message that parsePendingPhones uses, so a bad text field reads
// like any other malformed answer.
std::string waitingPhoneText(const Json& entry, const char* key) {
    return json::requiredText(entry, key, [] {
        return std::runtime_error("The agent's list of waiting phones is not understood.");
    });
}

// Takes a copy, because the separators are erased before matching: "aa:bb:cc:dd:ee:ff" is tested
// as "aabbccddeeff" while the caller's text keeps its colons.
bool isMacForPairing(std::string mac) {
    std::erase_if(mac, [](char c) { return c == ':' || c == '-'; });
    static const RE2 twelveHex("[0-9a-fA-F]{12}");
    return RE2::FullMatch(mac, twelveHex);
}

}  // namespace

// Fills the device from the first usable source for each field and checks it at the end, once the
// fallbacks have been tried. A missing broadcast or relay address is accepted; a missing IP or an
// unusable MAC is not.
relay::Device pairingDevice(const PcFacts& facts) {
    relay::Device device;
    const std::string storedName = json::textOr(facts.settings, "name");
    // Trimming decides only whether a name exists: "  " gives the host name, while a real name is
    // kept with its spaces.
    device.name = text::trim(storedName).empty() ? facts.hostName : storedName;
    if (!facts.addressOverride.empty()) {
        device.agentIp = facts.addressOverride;
    } else if (facts.identity && !facts.identity->ip.empty()) {
        device.agentIp = facts.identity->ip;
    } else if (!facts.addresses.empty()) {
        device.agentIp = facts.addresses.front();
    }
    // The stored setting is read only when detection gave an empty string; the result is trimmed
    // either way.
    const auto detectedOr = [&](const std::string& detected, const char* key) {
        return text::trim(detected.empty() ? json::textOr(facts.settings, key) : detected);
    };
    device.mac = detectedOr(facts.identity ? facts.identity->mac : "", "mac");
    device.broadcast = detectedOr(facts.identity ? facts.identity->broadcast : "", "broadcast");
    device.remoteRelayUrl = text::trim(json::textOr(facts.settings, "remoteRelayUrl"));
    device.secret = facts.secret;
    if (device.agentIp.empty()) {
        throw std::runtime_error(
            "This PC has no network address yet, so no pairing code can be made.");
    }
    if (!isMacForPairing(device.mac)) {
        throw std::runtime_error(
            "Add a supported network adapter MAC address to create the pairing code.");
    }
    return device;
}

// One malformed entry rejects the whole list, so callers do not see a partial one. The agent's
// order is kept, which the numbering in describePendingPhones depends on.
std::vector<PendingPhone> parsePendingPhones(const std::string& body) {
    // With exceptions off, unparsable text becomes a discarded value that is not an object, so it
    // ends in the same error as a wrong shape.
    const Json answer = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!answer.is_object() || !answer.contains("requests") || !answer["requests"].is_array()) {
        throw std::runtime_error("The agent's list of waiting phones is not understood.");
    }
    std::vector<PendingPhone> phones;
    for (const auto& entry : answer["requests"]) {
        if (!entry.is_object() || !entry.contains("expires") ||
            !entry["expires"].is_number_integer()) {
            throw std::runtime_error("The agent's list of waiting phones is not understood.");
        }
        phones.push_back({waitingPhoneText(entry, "id"), waitingPhoneText(entry, "name"),
                          waitingPhoneText(entry, "model"), waitingPhoneText(entry, "platform"),
                          waitingPhoneText(entry, "osVersion"),
                          entry["expires"].get<std::int64_t>()});
    }
    return phones;
}

std::string describePendingPhones(const std::vector<PendingPhone>& phones, std::int64_t now) {
    if (phones.empty()) {
        return "No phone is waiting to pair.\n";
    }
    std::string out;
    for (std::size_t i = 0; i < phones.size(); ++i) {
        const auto& phone = phones[i];
        std::string details = phone.model;
        // Trimming drops the joining space when platform or version is empty, and leaves nothing
        // when both are.
        const std::string system = text::trim(phone.platform + " " + phone.osVersion);
        if (!system.empty()) {
            details += (details.empty() ? "" : ", ") + system;
        }
        // Expiry 1095 at time 1000 prints "95 s left"; a request already past its expiry prints 0
        // rather than a negative number.
        out += std::to_string(i + 1) + ". " + phone.name +
               (details.empty() ? "" : " (" + details + ")") + ", " +
               std::to_string(std::max<std::int64_t>(0, phone.expires - now)) + " s left\n";
    }
    return out;
}

boost::asio::awaitable<std::vector<PendingPhone>> listPendingPhones(LocalAgent agent) {
    co_return parsePendingPhones(
        co_await relay::requestAction(agent.device, "pairing-pending", agent.limits));
}

boost::asio::awaitable<std::optional<PendingPhone>> approveByCode(LocalAgent agent,
                                                                  std::string code) {
    // The code becomes part of the request path, so anything but six digits is refused before a
    // request is made.
    static const RE2 sixDigits(R"(\d{6})");
    if (!RE2::FullMatch(code, sixDigits)) {
        throw std::runtime_error("The code a phone shows has six digits.");
    }
    // The list is fetched afresh here, so the result does not depend on what was last displayed.
    // The first phone the agent accepts ends the loop.
    for (const auto& phone : co_await listPendingPhones(agent)) {
        try {
            co_await relay::requestAction(agent.device, "pairing-approve/" + phone.id + "/" + code,
                                          agent.limits);
            co_return phone;
        } catch (const relay::AgentRefusal& refusal) {
            // 403: this phone shows another code (it stays waiting).
            if (refusal.status() != 403) {
                throw;
            }
        }
    }
    co_return std::nullopt;
}

// Needs the phone's id, not the typed number; the caller has to look that number up in the list
// the user was shown.
boost::asio::awaitable<void> denyPhone(LocalAgent agent, std::string id) {
    co_await relay::requestAction(agent.device, "pairing-deny/" + id, agent.limits);
}

HostInput parseHostLine(std::string_view line) {
    static const RE2 code(R"(\s*(\d{6})\s*)");
    static const RE2 approve(R"(\s*(?:a|approve)\s+(\d{6})\s*)");
    // At most three digits are taken, so the number fits an int.
    static const RE2 deny(R"(\s*(?:d|deny)\s+(\d{1,3})\s*)");
    HostInput input;
    std::string digits;
    int index = 0;
    const std::string trimmed = text::trim(line);
    if (RE2::FullMatch(line, code, &digits) || RE2::FullMatch(line, approve, &digits)) {
        input.kind = HostInput::Kind::Approve;
        input.code = digits;
    } else if (RE2::FullMatch(line, deny, &index) && index > 0) {
        input.kind = HostInput::Kind::Deny;
        input.index = static_cast<std::size_t>(index);
    } else if (trimmed == "r" || trimmed == "refresh") {
        input.kind = HostInput::Kind::Refresh;
    } else if (trimmed.empty() || trimmed == "l" || trimmed == "list") {
        input.kind = HostInput::Kind::List;
    } else if (trimmed == "q" || trimmed == "quit") {
        input.kind = HostInput::Kind::Quit;
    }
    return input;
}

}  // namespace tessaran::remote
