#pragma once

#include "app/routing/route_registry.hpp"

namespace tessaran::agent {

// running-apps, end-task/PID[/NAME] and end-app/NAME.
void addRunningAppsRoutes(RouteRegistry& routes);

}  // namespace tessaran::agent
