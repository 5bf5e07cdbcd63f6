#include "app/agent/known_routes.hpp"

#include <re2/re2.h>

#include <array>
#include <string>

namespace tessaran::agent {
namespace {

const RE2& powerPattern() {
    static const RE2 pattern(R"(^(shutdown|restart)(?:/(\d{1,3}))?$)");
    return pattern;
}
const RE2& pairingDecisionPattern() {
    static const RE2 pattern(R"(^pairing-(approve|deny)/([A-Za-z0-9_-]{32})(?:/(\d{6}))?$)");
    return pattern;
}
const RE2& endTaskPattern() {
    static const RE2 pattern(R"(^end-task/[1-9]\d{0,9}(?:/[A-Za-z0-9_-]{2,256})?$)");
    return pattern;
}
const RE2& endAppPattern() {
    static const RE2 pattern(R"(^end-app/[A-Za-z0-9_-]{2,256}$)");
    return pattern;
}

bool fullMatch(std::string_view text, const RE2& pattern) {
    return RE2::FullMatch(re2::StringPiece(text.data(), text.size()), pattern);
}

}  // namespace

bool isKnownRoute(std::string_view route) {
    static constexpr std::array<std::string_view, 11> kExact = {
        "cancel", "lock",         "sleep",    "status", "diagnostics",    "catalog",
        "logs",   "running-apps", "discover", "modes",  "pairing-pending"};
    static constexpr std::array<std::string_view, 5> kPrefixes = {
        "open-url/", "mode-upsert/", "mode-delete/", "launch/", "launch-selected/"};
    for (auto exact : kExact) {
        if (route == exact) {
            return true;
        }
    }
    for (auto prefix : kPrefixes) {
        if (route.starts_with(prefix)) {
            return true;
        }
    }
    return fullMatch(route, powerPattern()) || fullMatch(route, pairingDecisionPattern()) ||
           fullMatch(route, endTaskPattern()) || fullMatch(route, endAppPattern());
}

std::optional<PowerRoute> matchPowerRoute(std::string_view route) {
    std::string action;
    std::string delay;
    if (!RE2::FullMatch(re2::StringPiece(route.data(), route.size()), powerPattern(), &action,
                        &delay)) {
        return std::nullopt;
    }
    PowerRoute match;
    match.restart = action == "restart";
    if (!delay.empty()) {
        match.delaySeconds = std::stoi(delay);
    }
    return match;
}

std::optional<PairingDecision> matchPairingDecision(std::string_view route) {
    std::string action;
    PairingDecision decision;
    if (!RE2::FullMatch(re2::StringPiece(route.data(), route.size()), pairingDecisionPattern(),
                        &action, &decision.id, &decision.code)) {
        return std::nullopt;
    }
    decision.approve = action == "approve";
    return decision;
}

}  // namespace tessaran::agent
