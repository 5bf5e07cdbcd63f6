#pragma once

#include <cstdint>

namespace tessaran::platform {

// Windows: gives a top-level window (its HWND, as Qt's WId gives it) the executable's icon group
// 101 as its large and small icon, at the sizes for the window's DPI; call it again after a DPI
// change. Returns whether both icons were set. Elsewhere it does nothing and returns false.
bool setExecutableIcon(std::uintptr_t nativeWindow);

}  // namespace tessaran::platform
