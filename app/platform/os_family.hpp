#pragma once

namespace tessaran::platform {

// True in a Windows build: texts that name Windows are shown as written only there.
#ifdef _WIN32
inline constexpr bool kWindowsBuild = true;
#else
inline constexpr bool kWindowsBuild = false;
#endif

}  // namespace tessaran::platform
