/*
 * Matches shutdown and restart routes and turns the captured parts into an action with an optional
 * delay.
 */
#include "app/power/power_route_pattern.hpp"

#include <charconv>

namespace tessaran::agent {

const RoutePattern& powerRoutePattern() {
    static const auto pattern = RoutePattern::regex(R"(^(shutdown|restart)(?:/(\d{1,3}))?$)");
    return pattern;
}

PowerRoute powerRouteOf(const RouteParts& parts) {
    PowerRoute match;
    match.restart = parts.at(0) == "restart";
    const auto& delay = parts.at(1);
    // An absent delay stays unset, which differs from an explicit 0. Three digits at most always
    // fit an int; "007" gives 7.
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

}  // namespace tessaran::agent
