#include "app/agent/known_routes.hpp"

#include <charconv>

namespace tessaran::agent {

const RoutePattern& powerRoutePattern() {
    static const auto pattern = RoutePattern::regex(R"(^(shutdown|restart)(?:/(\d{1,3}))?$)");
    return pattern;
}

const RoutePattern& pairingDecisionPattern() {
    static const auto pattern =
        RoutePattern::regex(R"(^pairing-(approve|deny)/([A-Za-z0-9_-]{32})(?:/(\d{6}))?$)");
    return pattern;
}

bool isKnownRoute(std::string_view route) {
    RouteParts parts;
    return signedRoutes().find(route, parts) != nullptr;
}

PowerRoute powerRouteOf(const RouteParts& parts) {
    PowerRoute match;
    match.restart = parts.at(0) == "restart";
    const auto& delay = parts.at(1);
    if (!delay.empty()) {
        int seconds = 0;
        std::from_chars(delay.data(), delay.data() + delay.size(), seconds);
        match.delaySeconds = seconds;
    }
    return match;
}

std::optional<PowerRoute> matchPowerRoute(std::string_view route) {
    RouteParts parts;
    if (!powerRoutePattern().match(route, parts)) {
        return std::nullopt;
    }
    return powerRouteOf(parts);
}

PairingDecision pairingDecisionOf(RouteParts parts) {
    PairingDecision decision;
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
