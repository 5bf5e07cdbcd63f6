/*
 * Supplies the Linux side of the shared factories. None of the three uses the process runner: they
 * are built on the environment, the local file system or procfs, and the parameter stays unnamed
 * to keep the common signature.
 */
#include "app/actions/icon_extractor.hpp"
#include "app/actions/launch_discovery.hpp"
#include "app/actions/running_apps.hpp"

// This system's implementation of each action that differs by platform.
namespace tessaran::actions {

std::unique_ptr<IconExtractor> makeSystemIconExtractor(platform::ProcessRunner&) {
    return makeDesktopEntryIconExtractor(processEnvironment(), localFileSystem());
}

std::unique_ptr<LaunchDiscovery> makeSystemLaunchDiscovery(platform::ProcessRunner&) {
    return makeLinuxLaunchDiscovery(processEnvironment(), localFileSystem());
}

std::unique_ptr<RunningApps> makeSystemRunningApps(platform::ProcessRunner&) {
    return makeProcfsRunningApps();
}

}  // namespace tessaran::actions
