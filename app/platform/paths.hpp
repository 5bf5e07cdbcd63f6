#pragma once

#include <filesystem>

namespace tessaran::platform {

// Folder of agent.json. Windows: %APPDATA%\Tessaran (the working directory when APPDATA is
// unset). Linux: $APPDATA/Tessaran when set, else $XDG_CONFIG_HOME/Tessaran, else
// ~/.config/Tessaran.
std::filesystem::path configFolder();

// Per-user key that protects secrets at rest on Linux; outside the configuration folder so that
// a copied agent.json carries no usable secret.
std::filesystem::path userKeyFile();

// Full path of the running executable.
std::filesystem::path currentExecutable();

}  // namespace tessaran::platform
