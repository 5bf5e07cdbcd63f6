#pragma once

#include "app/routing/route_registry.hpp"

namespace tessaran::agent {

// status, diagnostics and logs.
void addDiagnosticsRoutes(RouteRegistry& routes);

}  // namespace tessaran::agent
