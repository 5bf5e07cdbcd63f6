#include "app/agent/agent_server_options.hpp"

#include "app/pairing/pairing_paths.hpp"
#include "app/platform/socket_options.hpp"

#include <algorithm>
#include <string_view>

namespace tessaran::agent {
namespace {

// Well above what a phone, the window, the relay and a browser pairing page open at once.
constexpr std::size_t kConnectionsPerAddress = 32;
constexpr std::size_t kMostConnections = 512;
// Descriptors kept clear of connections: the configuration file and its lock, child processes'
// pipes, the relay connection, outgoing requests and the discovery socket.
constexpr std::size_t kDescriptorReserve = 256;

std::size_t connectionBudget(std::optional<std::size_t> descriptorLimit) {
    if (!descriptorLimit) {
        return kMostConnections;
    }
    const std::size_t limit = *descriptorLimit;
    const std::size_t budget =
        limit > 2 * kDescriptorReserve ? limit - kDescriptorReserve : limit / 2;
    return std::clamp<std::size_t>(budget, 1, kMostConnections);
}

bool isPairingPath(std::string_view path) {
    return path == kPairingRequestPath || path == kPairingStatusPath || path == kBrowserPairingPath;
}

}  // namespace

http::Server::Options agentServerOptions(std::optional<std::size_t> descriptorLimit) {
    http::Server::Options options;
    options.idleTimeout = std::chrono::seconds(15);
    options.maxInFlight = kMostRequestsAtOnce;
    options.connectionsPerPeer = kConnectionsPerAddress;
    options.mostConnections = connectionBudget(descriptorLimit);
    options.bodyLimit = [](std::string_view path) -> std::size_t {
        return isPairingPath(path) ? kPairingBodyLimit : 0;
    };
    options.prepareListener = platform::makeListenerExclusive;
    return options;
}

}  // namespace tessaran::agent
