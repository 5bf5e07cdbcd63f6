#include "app/pairing/network_identity.hpp"

// Windows detection runs the programs of network_identity_windows.cpp, which every system builds
// so that it can be checked anywhere; only Windows uses it for this PC.
namespace tessaran::actions {

boost::asio::awaitable<std::optional<NetworkIdentity>> detectNetworkIdentity(
    platform::ProcessRunner& runner) {
    co_return co_await detectWindowsNetworkIdentity(runner);
}

}  // namespace tessaran::actions
