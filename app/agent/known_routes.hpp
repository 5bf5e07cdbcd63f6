#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaran::agent {

// The one list of signed routes: it decides both authorisation and dispatch.
bool isKnownRoute(std::string_view route);

struct PowerRoute {
    bool restart = false;
    std::optional<int> delaySeconds;  // as written in the route, 0 to 999
};
// Matches shutdown, restart, shutdown/N and restart/N with one to three digits.
std::optional<PowerRoute> matchPowerRoute(std::string_view route);

struct PairingDecision {
    bool approve = false;
    std::string id;    // 32 base64url characters
    std::string code;  // six digits, or empty when the route carries none
};
// Matches pairing-approve/ID[/CODE] and pairing-deny/ID[/CODE].
std::optional<PairingDecision> matchPairingDecision(std::string_view route);

}  // namespace tessaran::agent
