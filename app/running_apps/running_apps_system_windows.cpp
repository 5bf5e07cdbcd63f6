#include "app/running_apps/running_apps.hpp"

// Windows asks PowerShell for the running applications.
namespace tessaran::actions {

std::unique_ptr<RunningApps> makeSystemRunningApps(platform::ProcessRunner& runner) {
    return makePowerShellRunningApps(runner);
}

}  // namespace tessaran::actions
