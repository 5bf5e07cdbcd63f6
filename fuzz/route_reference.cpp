/*
 * Tries a route against whole names first, then prefixes whose remainder is taken as it stands,
 * then prefixes with shape checks, and last the power names. The first branch that matches
 * decides, and its refusal is final. An empty list of parts means a known route without arguments,
 * while nullopt means the route is refused, so the two must be kept apart. The loose flag matters
 * just to the end-task/ and end-app/ branches.
 */
#include "fuzz/route_reference.hpp"

#include <algorithm>
#include <array>

namespace tessaran::fuzz {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isUrlCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_' || c == '-';
}

bool allOf(std::string_view text, bool (*test)(char)) {
    return std::all_of(text.begin(), text.end(), test);
}

bool isUrlText(std::string_view text, std::size_t least, std::size_t most) {
    return text.size() >= least && text.size() <= most && allOf(text, &isUrlCharacter);
}

using Parts = std::vector<std::string>;

// Splits at the first slash only: "12/ab/c" gives "12" and "ab/c", and the strict reading then
// refuses the second part for its slash.
std::optional<Parts> endTask(std::string_view rest, bool loose) {
    const auto slash = rest.find('/');
    Parts parts{std::string(rest.substr(0, slash))};
    if (slash != std::string_view::npos) {
        parts.emplace_back(rest.substr(slash + 1));
    }
    if (loose) {
        return parts;
    }
    const std::string_view id = parts[0];
    if (id.empty() || id.size() > 10 || id[0] == '0' || !allOf(id, &isDigit)) {
        return std::nullopt;
    }
    // "12" has one part and passes, but "12/" has an empty second part and is refused as too
    // short.
    if (parts.size() == 2 && !isUrlText(parts[1], 2, 256)) {
        return std::nullopt;
    }
    return parts;
}

std::optional<Parts> pairingDecision(std::string_view route) {
    std::string action;
    for (const std::string_view name : {"approve", "deny"}) {
        const std::string prefix = "pairing-" + std::string(name) + "/";
        if (route.starts_with(prefix)) {
            action = name;
            route.remove_prefix(prefix.size());
            break;  // the rest is the id and code, whatever they spell
        }
    }
    if (action.empty() || route.size() < 32 || !isUrlText(route.substr(0, 32), 32, 32)) {
        return std::nullopt;
    }
    const std::string id(route.substr(0, 32));
    route.remove_prefix(32);
    if (route.empty()) {
        // A missing code still fills its place with empty text, so an accepted decision has three
        // parts. A lone slash after the id is refused below, since slash and code must make 7
        // characters.
        return Parts{action, id, ""};
    }
    if (route.size() != 7 || route[0] != '/' || !allOf(route.substr(1), &isDigit)) {
        return std::nullopt;
    }
    return Parts{action, id, std::string(route.substr(1))};
}

// The delay is one to three digits: "restart/30" gives "restart" and "30", while "restart" alone
// gives an empty second part and "restart/" is refused.
std::optional<Parts> power(std::string_view route) {
    for (const std::string_view name : {"shutdown", "restart"}) {
        if (!route.starts_with(name)) {
            continue;
        }
        const auto rest = route.substr(name.size());
        if (rest.empty()) {
            return Parts{std::string(name), ""};
        }
        if (rest[0] == '/' && rest.size() >= 2 && rest.size() <= 4 &&
            allOf(rest.substr(1), &isDigit)) {
            return Parts{std::string(name), std::string(rest.substr(1))};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Parts> referenceRouteParts(std::string_view route, bool loose) {
    constexpr std::array<std::string_view, 11> exact = {
        "status",          "diagnostics", "logs",  "catalog", "discover",    "modes",
        "pairing-pending", "lock",        "sleep", "cancel",  "running-apps"};
    if (std::find(exact.begin(), exact.end(), route) != exact.end()) {
        return Parts{};
    }
    // Even an empty remainder counts, so "launch/" gives one empty part. "launch/" cannot capture
    // "launch-selected/", because the slash is part of the prefix.
    constexpr std::array<std::string_view, 5> anything = {
        "mode-upsert/", "mode-delete/", "open-url/", "launch/", "launch-selected/"};
    for (const auto prefix : anything) {
        if (route.starts_with(prefix)) {
            return Parts{std::string(route.substr(prefix.size()))};
        }
    }
    if (route.starts_with("end-task/")) {
        return endTask(route.substr(9), loose);
    }
    if (route.starts_with("end-app/")) {
        const auto rest = route.substr(8);
        if (loose || isUrlText(rest, 2, 256)) {
            return Parts{std::string(rest)};
        }
        return std::nullopt;
    }
    // "pairing-pending" has to be matched among the exact names above, as pairingDecision would
    // refuse it.
    if (route.starts_with("pairing-")) {
        return pairingDecision(route);
    }
    return power(route);
}

}  // namespace tessaran::fuzz
