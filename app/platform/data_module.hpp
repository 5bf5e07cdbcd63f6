#pragma once

#include <string>

namespace tessaran::platform {

// Loads a module of the product from the data folder beside the executable (data/lib<name>.so,
// data\<name>.dll) and runs its entry point with the arguments. The module stays loaded until
// the process ends. Returns the entry point's result, or 1 after one line on standard error when
// the module or its entry point cannot be found.
int runDataModule(const std::string& name, const char* entryPoint, int argc,
                  const char* const* argv);

}  // namespace tessaran::platform
