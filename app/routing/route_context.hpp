#pragma once

#include "app/core/json.hpp"
#include "app/platform/auto_start.hpp"
#include "app/platform/power_commands.hpp"
#include "app/platform/process_runner.hpp"
#include "app/store/config_store.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaran::actions {
class RunningApps;
class LaunchDiscovery;
class Launcher;
class PhoneCatalog;
}  // namespace tessaran::actions

namespace tessaran::agent {

class PhonePairing;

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

}  // namespace tessaran::agent
