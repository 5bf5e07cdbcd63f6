#pragma once

#include "app/core/http/http_message.hpp"
#include "app/routing/route_context.hpp"
#include "app/routing/route_registry.hpp"
#include "app/running_apps/running_apps.hpp"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>

namespace tessaran::agent {

// Answers authorised signed routes.
class RouteTable {
public:
    explicit RouteTable(RouteServices services);

    // Answers a route found in the registry, with the parts its pattern split off.
    boost::asio::awaitable<http::Response> dispatch(const SignedRoute& route, RouteParts parts);
    // Finds the route in the registry first, loosely: data of the wrong shape after a known prefix
    // reaches its handler, which refuses it. Any other route is answered 501.
    boost::asio::awaitable<http::Response> dispatch(std::string route);

private:
    std::unique_ptr<actions::RunningApps> ownRunningApps_;
    RouteContext context_;
};

}  // namespace tessaran::agent
