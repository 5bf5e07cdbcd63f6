#include "app/platform/power_commands.hpp"

#include <string>

namespace tessaran::platform {

// A delayed shutdown or restart is a transient systemd timer of the user's manager, so it keeps
// its delay to the second and "cancel" can stop it. A second one is refused while one is
// pending, as Windows refuses a second scheduled shutdown.
ProcessSpec linuxPowerCommand(PowerAction action, int delaySeconds) {
    ProcessSpec spec;
    switch (action) {
        case PowerAction::Shutdown:
        case PowerAction::Restart: {
            const char* verb = action == PowerAction::Shutdown ? "poweroff" : "reboot";
            if (delaySeconds <= 0) {
                spec.program = "systemctl";
                spec.args = {verb};
            } else {
                spec.program = "systemd-run";
                spec.args = {"--user",       "--unit=tessaran-power",
                             "--on-active=", "--timer-property=AccuracySec=1s",
                             "systemctl",    verb};
                spec.args[2] += std::to_string(delaySeconds) + "s";
            }
            break;
        }
        case PowerAction::Cancel:
            spec.program = "systemctl";
            spec.args = {"--user", "stop", "tessaran-power.timer"};
            break;
        case PowerAction::Sleep:
            spec.program = "systemctl";
            spec.args = {"suspend"};
            break;
        case PowerAction::Lock:
            spec.program = "loginctl";
            spec.args = {"lock-session"};
            break;
    }
    return spec;
}

#ifndef _WIN32
ProcessSpec powerCommand(PowerAction action, int delaySeconds) {
    return linuxPowerCommand(action, delaySeconds);
}
#endif

}  // namespace tessaran::platform
