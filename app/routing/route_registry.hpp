#pragma once

#include "app/core/http/http_message.hpp"
#include "app/routing/route_pattern.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <string_view>
#include <vector>

namespace tessaran::agent {

struct RouteContext;

using RouteHandler = boost::asio::awaitable<http::Response> (*)(RouteContext&, RouteParts);

struct SignedRoute {
    RoutePattern pattern;
    RouteHandler handler;
    // Largest body the route takes; signed routes carry their data in the route itself.
    std::size_t bodyLimit = 0;
};

// The signed routes in dispatch order. Whether a route is known, and which handler answers it
// with which parts, both come from here.
class RouteRegistry {
public:
    void add(RoutePattern pattern, RouteHandler handler, std::size_t bodyLimit = 0);

    // The first route, in the order added, whose pattern matches; its parts in parts.
    const SignedRoute* find(std::string_view route, RouteParts& parts, bool loose = false) const;

private:
    std::vector<SignedRoute> routes_;
};

}  // namespace tessaran::agent
