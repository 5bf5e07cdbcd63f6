#include "app/platform/working_set.hpp"

#include <windows.h>

namespace tessaran::platform {

void releaseStartupMemory() {
    // Both limits at -1 remove as many pages as possible from the working set.
    ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1),
                               static_cast<SIZE_T>(-1));
}

}  // namespace tessaran::platform
