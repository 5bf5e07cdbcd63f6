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

// What the routes need from the rest of the system.
struct RouteServices {
    const ConfigStore& config;
    platform::ProcessRunner& runner;
    platform::AutoStart& autoStart;
    std::function<std::vector<std::string>()> localIpv4s;
    std::function<platform::ProcessSpec(platform::PowerAction, int)> powerCommand;
    // None: the implementation of this platform, made from the runner.
    actions::RunningApps* runningApps = nullptr;
    // Pending phone pairings of this process; none answers the pairing routes with 403.
    PhonePairing* pairing = nullptr;
    // The launch library's work; routes that need a missing one answer 501.
    actions::LaunchDiscovery* discovery = nullptr;
    actions::Launcher* launcher = nullptr;
    actions::PhoneCatalog* catalog = nullptr;
};

// What every route handler reaches: the services, and the state the routes keep for the process.
struct RouteContext {
    RouteServices services;
    // Fixed by the first diagnostics request of the process.
    std::optional<std::string> startedAt;
    // The library's counts and the status answer, for the configuration read they came from.
    struct LibraryCounts {
        std::shared_ptr<const Json> config;
        std::size_t items = 0;
        std::size_t modes = 0;
        std::string statusBody;
    };
    LibraryCounts counts;
};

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
