/*
 * Translates a power action into the Windows program and arguments that carry it out; it only
 * fills in the ProcessSpec and starts nothing.
 */
#include "app/platform/power_commands.hpp"

#include <string>

namespace tessaran::platform {

ProcessSpec windowsPowerCommand(PowerAction action, int delaySeconds) {
    ProcessSpec spec;
    switch (action) {
        case PowerAction::Shutdown:
        case PowerAction::Restart:
            spec.program = "shutdown.exe";
            // The /f switch closes running programs without waiting for them. Restart with a delay
            // of 60 gives /r /f /t 60, followed by the comment text.
            spec.args = {action == PowerAction::Shutdown ? "/s" : "/r",
                         "/f",
                         "/t",
                         std::to_string(delaySeconds),
                         "/c",
                         "quillarno request"};
            break;
        case PowerAction::Cancel:
            spec.program = "shutdown.exe";
            // This works only while a shutdown's delay is still running.
            spec.args = {"/a"};
            break;
        case PowerAction::Sleep:
            spec.program = "rundll32.exe";
            spec.args = {"powrprof.dll,SetSuspendState", "0,1,0"};
            break;
        case PowerAction::Lock:
            spec.program = "rundll32.exe";
            spec.args = {"user32.dll,LockWorkStation"};
            break;
    }
    return spec;
}

#ifdef _WIN32
// The Linux file defines this function for other systems, so a build holds just one.
ProcessSpec powerCommand(PowerAction action, int delaySeconds) {
    return windowsPowerCommand(action, delaySeconds);
}
#endif

}  // namespace tessaran::platform
