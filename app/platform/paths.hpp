#pragma once

#include <filesystem>

namespace tessaran::platform {

// Folder of agent.json. Windows: %APPDATA%\Tessaran (the working directory when APPDATA is
// unset). Linux: $APPDATA/Tessaran when set, else $XDG_CONFIG_HOME/Tessaran, else
// ~/.config/Tessaran.
std::filesystem::path configFolder();

// The user's base folders for configuration and for data. Windows: %APPDATA% for both (the
// working directory when unset). Elsewhere: $XDG_CONFIG_HOME, else ~/.config; $XDG_DATA_HOME,
// else ~/.local/share; the home folder is $HOME, else the user's entry in the system's user list.
std::filesystem::path userConfigBase();
std::filesystem::path userDataBase();

// Per-user key that protects secrets at rest on Linux; outside the configuration folder so that
// a copied agent.json carries no usable secret.
std::filesystem::path userKeyFile();

// Full path of the running executable.
std::filesystem::path currentExecutable();

}  // namespace tessaran::platform
