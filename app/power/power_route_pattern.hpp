#pragma once

#include "app/routing/route_pattern.hpp"

#include <optional>
#include <string_view>

namespace tessaran::agent {

// shutdown, restart, shutdown/N and restart/N with one to three digits; parts: action, delay.
const RoutePattern& powerRoutePattern();

struct PowerRoute {
    bool restart = false;
    std::optional<int> delaySeconds;  // as written in the route, 0 to 999
};
PowerRoute powerRouteOf(const RouteParts& parts);
std::optional<PowerRoute> matchPowerRoute(std::string_view route);

}  // namespace tessaran::agent
