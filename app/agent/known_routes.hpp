#pragma once

#include "app/routing/route_registry.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessaran::agent {

// The agent's signed routes, in dispatch order (defined with their handlers).
const RouteRegistry& signedRoutes();

// Whether the route is one of the signed routes; decided by the same registry as dispatch.
bool isKnownRoute(std::string_view route);

// pairing-approve/ID[/CODE] and pairing-deny/ID[/CODE]; parts: action, id, code.
const RoutePattern& pairingDecisionPattern();

struct PairingDecision {
    bool approve = false;
    std::string id;    // 32 base64url characters
    std::string code;  // six digits, or empty when the route carries none
};
PairingDecision pairingDecisionOf(RouteParts parts);
std::optional<PairingDecision> matchPairingDecision(std::string_view route);

}  // namespace tessaran::agent
