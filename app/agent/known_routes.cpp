/*
 * Tests a route against the signed-route registry, discarding its split parts.
 */
#include "app/agent/known_routes.hpp"

namespace tessaran::agent {

bool isKnownRoute(std::string_view route) {
    RouteParts parts;
    return signedRoutes().find(route, parts) != nullptr;
}

}  // namespace tessaran::agent
