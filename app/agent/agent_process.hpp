#pragma once

namespace tessaran::agent {

// Runs the agent on one event loop until the process ends. Returns 0 when another process
// already serves the API, 1 when start-up fails.
int runAgentProcess();

}  // namespace tessaran::agent
