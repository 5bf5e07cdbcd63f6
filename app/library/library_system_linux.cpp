#include "app/library/icon_extractor.hpp"
#include "app/library/launch_discovery.hpp"

// Linux finds applications and their icons through desktop entries.
namespace tessaran::actions {

std::unique_ptr<IconExtractor> makeSystemIconExtractor(platform::ProcessRunner&) {
    return makeDesktopEntryIconExtractor(processEnvironment(), localFileSystem());
}

std::unique_ptr<LaunchDiscovery> makeSystemLaunchDiscovery(platform::ProcessRunner&) {
    return makeLinuxLaunchDiscovery(processEnvironment(), localFileSystem());
}

}  // namespace tessaran::actions
