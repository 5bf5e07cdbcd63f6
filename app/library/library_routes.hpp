#pragma once

#include "app/routing/route_registry.hpp"

namespace tessaran::agent {

// catalog, discover, modes, mode-upsert/, mode-delete/, open-url/, launch/ and launch-selected/.
void addLibraryRoutes(RouteRegistry& routes);

}  // namespace tessaran::agent
