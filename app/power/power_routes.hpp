#pragma once

#include "app/routing/route_registry.hpp"

namespace tessaran::agent {

// lock, sleep, cancel, then shutdown and restart with their delay.
void addPowerRoutes(RouteRegistry& routes);

}  // namespace tessaran::agent
