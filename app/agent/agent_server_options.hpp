#pragma once

#include "app/core/http/http_server.hpp"

#include <cstddef>
#include <optional>

namespace tessaran::agent {

inline constexpr std::size_t kMostRequestsAtOnce = 24;

// The limits of the agent's HTTP server: idle and read times, requests at once, connections per
// address and in all (for a process that may have descriptorLimit descriptors open), and the
// bodies only the pairing paths may carry. The listener is made exclusive to this process.
http::Server::Options agentServerOptions(std::optional<std::size_t> descriptorLimit);

}  // namespace tessaran::agent
