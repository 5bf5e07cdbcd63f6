#pragma once

#include "app/routing/route_registry.hpp"

namespace tessaran::agent {

// pairing-pending, pairing-approve/ID[/CODE] and pairing-deny/ID[/CODE].
void addPairingRoutes(RouteRegistry& routes);

}  // namespace tessaran::agent
