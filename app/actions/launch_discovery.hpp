#pragma once

#include "app/actions/launch_item.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaran::platform {
class ProcessRunner;
}

namespace tessaran::actions {

// Finds the programs, games and store apps of this PC. Never writes the configuration.
class LaunchDiscovery {
public:
    virtual ~LaunchDiscovery() = default;
    // Items with source "discovered", games first, then by name in code-unit order.
    virtual boost::asio::awaitable<std::vector<LaunchItem>> discoverLaunchItems() = 0;
};

// The discovery of this platform, reading the process environment.
std::unique_ptr<LaunchDiscovery> makeSystemLaunchDiscovery(platform::ProcessRunner& runner);

}  // namespace tessaran::actions
