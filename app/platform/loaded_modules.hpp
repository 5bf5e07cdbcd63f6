#pragma once

namespace tessaran::platform {

// In a build with the address sanitizer, keeps every module that is loaded now in memory until
// the process ends; elsewhere it does nothing. The leak check runs at the very end, after the
// system's libraries have unloaded what they loaded (the window's OpenGL driver, for one), and
// memory that only an unloaded module still pointed at would count as leaked there.
void keepLoadedModulesUntilExit();

}  // namespace tessaran::platform
