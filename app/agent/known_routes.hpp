#pragma once

#include "app/routing/route_registry.hpp"

#include <string_view>

namespace tessaran::agent {

// The agent's signed routes, in dispatch order (assembled in route_table.cpp from the
// capabilities' own lists).
const RouteRegistry& signedRoutes();

// Whether the route is one of the signed routes; decided by the same registry as dispatch.
bool isKnownRoute(std::string_view route);

}  // namespace tessaran::agent
