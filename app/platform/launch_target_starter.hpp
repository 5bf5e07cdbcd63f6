#pragma once

#include "app/platform/process_runner.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace tessaran::platform {

// Hands launch targets and links to the desktop's own opener. Both start the opener detached and
// never wait for it; both throw when it cannot be started.
class LaunchTargetStarter {
public:
    virtual ~LaunchTargetStarter() = default;
    // A file, a URL with a scheme (steam://...) or a store-app target.
    virtual void startTarget(const std::string& target, bool minimized) = 0;
    // A web link already checked with isSafeWebUrl.
    virtual void openLink(const std::string& url) = 0;
};

// Windows: cmd.exe runs `start "" [/min] "%TESSARAN_LAUNCH_TARGET%"` with the target in that
// variable of its own environment. The command line is written by hand, as cmd.exe does not read
// it by the C runtime's rules. The target never appears in the line, so none of its characters
// can split the command, and its "%" and "!" are not expanded: cmd.exe expands the line once, and
// delayed expansion is off. Inside the quotes the expanded text is taken literally. A target
// holding a double quote or a control character cannot reach `start` unchanged and throws
// FormatError, as does an empty one or one longer than cmd.exe accepts. (Wine's cmd.exe, unlike
// Windows', expands "%NAME%" again inside expanded text; see tests/windows.)
inline constexpr std::string_view kLaunchTargetVariable = "TESSARAN_LAUNCH_TARGET";
std::string cmdStartCommandLine(std::string_view target, bool minimized);
ProcessSpec windowsStartTargetCommand(const std::string& target, bool minimized);
ProcessSpec windowsOpenLinkCommand(const std::string& url);

// Linux: `gio launch` for a .desktop file, `xdg-open` for everything else.
ProcessSpec linuxStartTargetCommand(const std::string& target);
ProcessSpec linuxOpenLinkCommand(const std::string& url);

// Both implementations are built everywhere so that each can be checked on any system.
std::unique_ptr<LaunchTargetStarter> makeWindowsLaunchTargetStarter(ProcessRunner& runner);
std::unique_ptr<LaunchTargetStarter> makeLinuxLaunchTargetStarter(ProcessRunner& runner);
std::unique_ptr<LaunchTargetStarter> makeSystemLaunchTargetStarter(ProcessRunner& runner);

}  // namespace tessaran::platform
