#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tessaran::platform {

// The entry point of each of the product's modules (the application module, the window module):
// the command-line arguments after the program name, and the end of the agent copy's head start
// as a steady-clock time in nanoseconds since the clock's epoch (0 when the host started no copy).
// The host and both modules read the same steady clock.
using ModuleEntry = int (*)(int argc, const char* const* argv, std::int64_t agentHeadStartEnd);

inline std::int64_t steadyNanoseconds(std::chrono::steady_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

inline std::chrono::steady_clock::time_point steadyTime(std::int64_t nanoseconds) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(nanoseconds)));
}

// Loads a module of the product from the data folder beside the executable (data/lib<name>.so,
// data\<name>.dll) and runs its entry point. The module stays loaded until the process ends.
// Returns the entry point's result, or 1 after one line on standard error when the module or its
// entry point cannot be found.
int runDataModule(const std::string& name, const char* entryPoint, int argc,
                  const char* const* argv, std::int64_t agentHeadStartEnd);

}  // namespace tessaran::platform
