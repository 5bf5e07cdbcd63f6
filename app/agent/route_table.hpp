#pragma once

#include "app/actions/launch_discovery.hpp"
#include "app/actions/launcher.hpp"
#include "app/actions/phone_catalog.hpp"
#include "app/actions/running_apps.hpp"
#include "app/agent/phone_pairing.hpp"
#include "app/core/http/http_message.hpp"
#include "app/platform/auto_start.hpp"
#include "app/platform/power_commands.hpp"
#include "app/platform/process_runner.hpp"
#include "app/routing/route_context.hpp"
#include "app/routing/route_registry.hpp"
#include "app/store/config_store.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
