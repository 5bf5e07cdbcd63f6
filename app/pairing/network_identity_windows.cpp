/*
 * Finds the address, MAC and broadcast address of a Windows PC by running a program and reading
 * its output. The PowerShell script is tried first and its JSON read by
 * identityFromNetIpConfiguration; when that gives no identity, ipconfig /all is run and its text
 * searched block by block with RE2 patterns. Both ways turn the hyphens of the MAC into colons and
 * take the broadcast address from broadcastFor, so they return the same form. The parsers work on
 * plain text; only detectWindowsNetworkIdentity uses the runner.
 */
#include "app/pairing/network_identity.hpp"

#include "app/core/json_read.hpp"
#include "app/core/text.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>

namespace tessaran::actions {

// The property names ip, prefix, mac and hasGateway are the keys identityFromNetIpConfiguration
// looks up, so the two must change together.
const char* const kNetIpConfigurationScript =
    "$items = Get-NetIPConfiguration | Where-Object { $_.IPv4Address -and "
    "$_.NetAdapter.Status -eq 'Up' } | ForEach-Object { [pscustomobject]@{ ip = "
    "$_.IPv4Address.IPAddress; prefix = [int]$_.IPv4Address.PrefixLength; mac = "
    "$_.NetAdapter.MacAddress; hasGateway = [bool]$_.IPv4DefaultGateway } }; $items | "
    "ConvertTo-Json -Compress";

namespace {

// Both programs answer within seconds; the limits keep a stuck one from holding up the caller.
constexpr std::chrono::seconds kPowerShellTimeLimit{30};
constexpr std::chrono::seconds kIpconfigTimeLimit{15};

// Every pattern is plain ASCII, so the output is matched byte by byte whatever the adapter names
// hold.
RE2::Options bytePatterns() {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    return options;
}

// \s also matches line breaks, so a run of several blank lines counts as one separator. A match
// holds at least two line feeds and is never empty, which keeps the loop in blocksOf moving
// forward.
const RE2& blockSeparator() {
    static const RE2 pattern(R"(\r?\n\s*\r?\n)", bytePatterns());
    return pattern;
}
const RE2& hyphenMac() {
    static const RE2 pattern(R"(\b([0-9A-Fa-f]{2}(?:-[0-9A-Fa-f]{2}){5})\b)", bytePatterns());
    return pattern;
}
const RE2& dottedQuad() {
    static const RE2 pattern(R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)", bytePatterns());
    return pattern;
}
// Requires 255 as the first group, which sets a mask apart from other quads; a mask shorter than
// /8 is therefore not found.
const RE2& subnetMask() {
    static const RE2 pattern(R"(\b255(?:\.\d{1,3}){3}\b)", bytePatterns());
    return pattern;
}

// Every match of the pattern in the text, in order.
std::vector<std::string_view> allMatches(std::string_view text, const RE2& pattern) {
    std::vector<std::string_view> found;
    const re2::StringPiece input(text.data(), text.size());
    std::size_t position = 0;
    re2::StringPiece match;
    while (position <= text.size() &&
           pattern.Match(input, position, text.size(), RE2::UNANCHORED, &match, 1)) {
        found.emplace_back(match.data(), match.size());
        const auto end = static_cast<std::size_t>(match.data() - text.data()) + match.size();
        // An empty match would be found again at the same place, so the search steps one byte past
        // it.
        position = match.empty() ? end + 1 : end;
    }
    return found;
}

std::optional<std::string_view> firstMatch(std::string_view text, const RE2& pattern) {
    re2::StringPiece match;
    if (!pattern.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED,
                       &match, 1)) {
        return std::nullopt;
    }
    return std::string_view(match.data(), match.size());
}

// The text between the separators.
std::vector<std::string_view> blocksOf(std::string_view output) {
    std::vector<std::string_view> blocks;
    const re2::StringPiece input(output.data(), output.size());
    std::size_t start = 0;
    re2::StringPiece separator;
    while (start < output.size() &&
           blockSeparator().Match(input, start, output.size(), RE2::UNANCHORED, &separator, 1)) {
        const auto at = static_cast<std::size_t>(separator.data() - output.data());
        blocks.push_back(output.substr(start, at - start));
        start = at + separator.size();
    }
    // The rest after the last separator is a block too, so output without a separator comes back
    // whole. The views point into the output and hold only while it lives.
    blocks.push_back(output.substr(std::min(start, output.size())));
    return blocks;
}

std::string hyphensToColons(std::string mac) {
    std::replace(mac.begin(), mac.end(), '-', ':');
    return mac;
}

// A JSON member as text: strings as they are, a missing or null member empty, anything else in
// its JSON form (which the later checks refuse).
std::string memberText(const Json& object, const char* key) {
    const Json* value = json::present(object, key);
    if (value == nullptr) {
        return "";
    }
    return value->is_string() ? value->get<std::string>() : value->dump();
}

// The whole text must be a number: "24" gives 24, while "24.0" is refused. A negative value such
// as "-1" does parse and is left for broadcastFor to refuse.
std::optional<int> parsePrefix(const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// The number of 1 bits in a mask such as 255.255.254.0; nothing when a group is above 255.
std::optional<int> maskBits(std::string_view mask) {
    int bits = 0;
    std::size_t start = 0;
    for (int group = 0; group < 4; ++group) {
        const auto end = std::min(mask.find('.', start), mask.size());
        unsigned value = 0;
        const auto [last, ec] = std::from_chars(mask.data() + start, mask.data() + end, value);
        if (ec != std::errc() || last != mask.data() + end || value > 255) {
            return std::nullopt;
        }
        bits += std::popcount(value);
        start = end + 1;
    }
    return bits;
}

platform::ProcessSpec netIpConfigurationCommand() {
    platform::ProcessSpec spec;
    spec.program = "powershell.exe";
    // Without -NoProfile a profile script could add its own text to the JSON; -NonInteractive
    // keeps PowerShell from waiting at a prompt.
    spec.args = {"-NoProfile", "-NonInteractive", "-Command", kNetIpConfigurationScript};
    spec.timeLimit = kPowerShellTimeLimit;
    return spec;
}

platform::ProcessSpec ipconfigCommand() {
    platform::ProcessSpec spec;
    spec.program = "ipconfig.exe";
    spec.args = {"/all"};
    spec.timeLimit = kIpconfigTimeLimit;
    return spec;
}

}  // namespace

std::optional<NetworkIdentity> identityFromNetIpConfiguration(std::string_view output) {
    if (text::trim(output).empty()) {
        return std::nullopt;
    }
    const Json parsed = Json::parse(output, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    // ConvertTo-Json writes a single adapter as an object rather than a one-element array.
    const Json items = parsed.is_array() ? parsed : Json::array({parsed});
    // Points into items, which must therefore outlive it. The first object with hasGateway true
    // wins, otherwise the first object. If the chosen one fails the checks below, no other is
    // tried and the result is empty, which sends detectWindowsNetworkIdentity on to ipconfig.
    const Json* chosen = nullptr;
    for (const auto& item : items) {
        if (!item.is_object()) {
            continue;
        }
        const auto gateway = item.find("hasGateway");
        if (gateway != item.end() && gateway->is_boolean() && gateway->get<bool>()) {
            chosen = &item;
            break;
        }
        if (!chosen) {
            chosen = &item;
        }
    }
    if (!chosen) {
        return std::nullopt;
    }
    NetworkIdentity identity;
    identity.ip = memberText(*chosen, "ip");
    identity.mac = hyphensToColons(memberText(*chosen, "mac"));
    const auto prefix = parsePrefix(memberText(*chosen, "prefix"));
    const auto broadcast = prefix ? broadcastFor(identity.ip, *prefix) : std::nullopt;
    if (!detail::isDottedQuad(identity.ip) || !detail::isMacAddress(identity.mac) || !broadcast) {
        return std::nullopt;
    }
    identity.broadcast = *broadcast;
    return identity;
}

std::optional<NetworkIdentity> identityFromIpconfig(std::string_view output) {
    for (const auto block : blocksOf(output)) {
        std::string mac;
        if (!RE2::PartialMatch(re2::StringPiece(block.data(), block.size()), hyphenMac(), &mac)) {
            continue;
        }
        std::optional<std::string_view> address;
        // Masks, gateways and servers are listed as quads as well. Masks starting with 255 are
        // skipped, as are loopback and link-local addresses, and the first quad left is taken as
        // the adapter's own address, so the order within the block matters.
        for (const auto quad : allMatches(block, dottedQuad())) {
            if (!quad.starts_with("127.") && !quad.starts_with("169.254.") &&
                !quad.starts_with("255.")) {
                address = quad;
                break;
            }
        }
        const auto mask = firstMatch(block, subnetMask());
        if (!address || !mask) {
            continue;
        }
        const auto prefix = maskBits(*mask);
        if (!prefix) {
            continue;
        }
        if (auto broadcast = broadcastFor(*address, *prefix)) {
            return NetworkIdentity{std::string(*address), hyphensToColons(std::move(mac)),
                                   std::move(*broadcast)};
        }
    }
    return std::nullopt;
}

boost::asio::awaitable<std::optional<NetworkIdentity>> detectWindowsNetworkIdentity(
    platform::ProcessRunner& runner) {
    // Any failure of the first way (PowerShell or the cmdlet missing, unexpected output) falls
    // back to ipconfig; any failure there gives nothing.
    std::optional<NetworkIdentity> identity;
    try {
        const auto result = co_await runner.run(netIpConfigurationCommand());
        if (result.exitCode == 0) {
            identity = identityFromNetIpConfiguration(result.output);
        }
    } catch (...) {
    }
    // A non-zero exit code leaves identity empty just as an exception does. co_await is not
    // allowed inside a catch handler, so the second attempt has to stand after the first try
    // block.
    if (identity) {
        co_return identity;
    }
    try {
        const auto result = co_await runner.run(ipconfigCommand());
        if (result.exitCode == 0) {
            identity = identityFromIpconfig(result.output);
        }
    } catch (...) {
    }
    co_return identity;
}

}  // namespace tessaran::actions
