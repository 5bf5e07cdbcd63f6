/*
 * Supplies the Windows side of the shared factories and of the network identity lookup. All four
 * hand the caller's process runner on; launch discovery also takes the environment and local
 * files.
 */
#include "app/actions/icon_extractor.hpp"
#include "app/actions/launch_discovery.hpp"
#include "app/actions/network_identity.hpp"
#include "app/actions/running_apps.hpp"

// This system's implementation of each action that differs by platform.
namespace tessaran::actions {

std::unique_ptr<IconExtractor> makeSystemIconExtractor(platform::ProcessRunner& runner) {
    return makePowerShellIconExtractor(runner);
}

std::unique_ptr<LaunchDiscovery> makeSystemLaunchDiscovery(platform::ProcessRunner& runner) {
    return makeWindowsLaunchDiscovery(runner, processEnvironment(), localFileSystem());
}

std::unique_ptr<RunningApps> makeSystemRunningApps(platform::ProcessRunner& runner) {
    return makePowerShellRunningApps(runner);
}

// The coroutine holds the runner by reference, so the runner must live until the awaited result
// arrives.
boost::asio::awaitable<std::optional<NetworkIdentity>> detectNetworkIdentity(
    platform::ProcessRunner& runner) {
    co_return co_await detectWindowsNetworkIdentity(runner);
}

}  // namespace tessaran::actions
