#include "app/library/icon_extractor.hpp"
#include "app/library/launch_discovery.hpp"

// Windows finds applications through shortcuts, Steam manifests and PowerShell, and their icons
// through PowerShell.
namespace tessaran::actions {

std::unique_ptr<IconExtractor> makeSystemIconExtractor(platform::ProcessRunner& runner) {
    return makePowerShellIconExtractor(runner);
}

std::unique_ptr<LaunchDiscovery> makeSystemLaunchDiscovery(platform::ProcessRunner& runner) {
    return makeWindowsLaunchDiscovery(runner, processEnvironment(), localFileSystem());
}

}  // namespace tessaran::actions
