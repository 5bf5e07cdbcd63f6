#pragma once

#include "app/library/launch_item.hpp"
#include "app/library/machine_view.hpp"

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

// Windows: Start-menu and desktop shortcuts, Steam manifests, and the store apps that PowerShell
// lists. Built everywhere, as it reaches the machine only through these three.
std::unique_ptr<LaunchDiscovery> makeWindowsLaunchDiscovery(
    platform::ProcessRunner& runner, Environment environment,
    std::shared_ptr<const FileSystemView> files);

// Linux: desktop entries of the application folders and the desktop, Steam manifests, and the
// applications that Flatpak exports.
std::unique_ptr<LaunchDiscovery> makeLinuxLaunchDiscovery(
    Environment environment, std::shared_ptr<const FileSystemView> files);

// The discovery of this platform, reading the process environment.
std::unique_ptr<LaunchDiscovery> makeSystemLaunchDiscovery(platform::ProcessRunner& runner);

}  // namespace tessaran::actions
