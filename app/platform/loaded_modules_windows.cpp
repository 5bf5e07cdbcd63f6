#include "app/platform/loaded_modules.hpp"

namespace tessaran::platform {

// The Windows builds have no leak check.
void keepLoadedModulesUntilExit() {}

}  // namespace tessaran::platform
