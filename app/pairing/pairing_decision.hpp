#pragma once

#include "app/routing/route_pattern.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessaran::agent {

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
