#pragma once

#include "app/platform/process_runner.hpp"

namespace tessaran::platform {

enum class PowerAction { Shutdown, Restart, Cancel, Sleep, Lock };

// The program that carries out a power action as the signed-in user. delaySeconds applies to
// Shutdown and Restart only.
ProcessSpec powerCommand(PowerAction action, int delaySeconds = 0);

// The two implementations, both built everywhere so that each can be checked on any system.
ProcessSpec windowsPowerCommand(PowerAction action, int delaySeconds);
ProcessSpec linuxPowerCommand(PowerAction action, int delaySeconds);

}  // namespace tessaran::platform
