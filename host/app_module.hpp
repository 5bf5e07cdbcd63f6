#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tessaran::host {

// Loads the application module from the data folder beside the executable and runs its entry
// point with the arguments and the end of the agent copy's head start (none when the clock's
// epoch). Returns its exit code, or 1 when it cannot be loaded.
int runAppModule(const std::vector<std::string>& arguments,
                 std::chrono::steady_clock::time_point agentHeadStartEnd);

}  // namespace tessaran::host
