/*
 * Picks the launch discovery at compile time; both read the environment and local files, and only
 * Windows needs the runner.
 */
#include "app/actions/launch_discovery.hpp"

namespace tessaran::actions {

std::unique_ptr<LaunchDiscovery> makeSystemLaunchDiscovery(platform::ProcessRunner& runner) {
#ifdef _WIN32
    return makeWindowsLaunchDiscovery(runner, processEnvironment(), localFileSystem());
#else
    (void)runner;
    return makeLinuxLaunchDiscovery(processEnvironment(), localFileSystem());
#endif
}

}  // namespace tessaran::actions
