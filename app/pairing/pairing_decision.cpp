/*
 * Recognises approve and deny routes with one regular expression and turns the three captured
 * parts into a PairingDecision.
 */
#include "app/pairing/pairing_decision.hpp"

namespace tessaran::agent {

const RoutePattern& pairingDecisionPattern() {
    static const auto pattern =
        RoutePattern::regex(R"(^pairing-(approve|deny)/([A-Za-z0-9_-]{32})(?:/(\d{6}))?$)");
    return pattern;
}

PairingDecision pairingDecisionOf(RouteParts parts) {
    PairingDecision decision;
    // The pattern lets only "approve" or "deny" through, so an action other than "approve" can be
    // read as a denial.
    decision.approve = parts.at(0) == "approve";
    decision.id = std::move(parts.at(1));
    decision.code = std::move(parts.at(2));
    return decision;
}

std::optional<PairingDecision> matchPairingDecision(std::string_view route) {
    RouteParts parts;
    if (!pairingDecisionPattern().match(route, parts)) {
        return std::nullopt;
    }
    return pairingDecisionOf(std::move(parts));
}

}  // namespace tessaran::agent
