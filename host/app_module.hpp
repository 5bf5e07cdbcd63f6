#pragma once

#include <string>
#include <vector>

namespace tessaran::host {

// Loads the application module from the data folder beside the executable and runs its entry
// point with the arguments. Returns its exit code, or 1 when it cannot be loaded.
int runAppModule(const std::vector<std::string>& arguments);

}  // namespace tessaran::host
