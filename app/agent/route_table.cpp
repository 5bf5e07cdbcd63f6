/*
 * Gathers the capabilities' routes into one registry and runs their handlers with a shared
 * context. Neither dispatch checks a signature, so callers must have authorised the request
 * already.
 */
#include "app/agent/route_table.hpp"

#include "app/agent/known_routes.hpp"
#include "app/diagnostics/diagnostics_routes.hpp"
#include "app/library/library_routes.hpp"
#include "app/pairing/pairing_routes.hpp"
#include "app/power/power_routes.hpp"
#include "app/routing/route_answers.hpp"
#include "app/running_apps/running_apps.hpp"
#include "app/running_apps/running_apps_routes.hpp"

namespace tessaran::agent {
namespace {

// Each capability adds its own routes; the order here is the dispatch order.
RouteRegistry makeSignedRoutes() {
    RouteRegistry routes;
    addPairingRoutes(routes);
    addDiagnosticsRoutes(routes);
    addRunningAppsRoutes(routes);
    addLibraryRoutes(routes);
    addPowerRoutes(routes);
    return routes;
}

}  // namespace

const RouteRegistry& signedRoutes() {
    // Built on first use and then shared for the life of the process, so authentication and
    // dispatch consult the same list.
    static const RouteRegistry routes = makeSignedRoutes();
    return routes;
}

// ownRunningApps_ is declared before context_, so services is examined here before it is moved
// from. That order also keeps the owned object alive until context_, which holds a plain pointer
// to it, is gone.
RouteTable::RouteTable(RouteServices services)
    : ownRunningApps_(services.runningApps ? nullptr
                                           : actions::makeSystemRunningApps(services.runner)),
      context_{std::move(services), std::nullopt, {}} {
    if (!context_.services.runningApps) {
        context_.services.runningApps = ownRunningApps_.get();
    }
}

// The handler's own coroutine, without one more around it.
boost::asio::awaitable<http::Response> RouteTable::dispatch(const SignedRoute& route,
                                                            RouteParts parts) {
    return route.handler(context_, std::move(parts));
}

boost::asio::awaitable<http::Response> RouteTable::dispatch(std::string route) {
    RouteParts parts;
    // Being a coroutine parameter taken by value, route stays alive while the handler is awaited.
    const SignedRoute* found = signedRoutes().find(route, parts, /*loose=*/true);
    if (!found) {
        co_return notAvailableYet();
    }
    co_return co_await dispatch(*found, std::move(parts));
}

}  // namespace tessaran::agent
