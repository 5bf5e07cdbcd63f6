#pragma once

#include <optional>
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

bool isPairingDecisionRoute(std::string_view route);

}  // namespace tessaran::agent
