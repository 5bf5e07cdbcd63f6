#include "app/running_apps/running_apps.hpp"

// Linux reads the running applications from /proc.
namespace tessaran::actions {

std::unique_ptr<RunningApps> makeSystemRunningApps(platform::ProcessRunner&) {
    return makeProcfsRunningApps();
}

}  // namespace tessaran::actions
