#include "app/platform/launch_target_starter.hpp"

#include "app/core/errors.hpp"
#include "app/core/text.hpp"

namespace tessaran::platform {
namespace {

// The switches before /c: command extensions on (start opens documents and URLs only with them),
// delayed expansion off (so "!" stays literal whatever the registry says), no AutoRun commands.
constexpr std::string_view kCmdSwitches = "/d /e:on /v:off /c";
// The longest command cmd.exe accepts, in UTF-16 code units.
constexpr std::size_t kMaxCmdLine = 8191;

void refuseUnpassable(std::string_view target) {
    if (target.empty()) {
        throw FormatError("This launch target is empty.");
    }
    for (const char c : target) {
        // `start` has no escape for a quote inside its quoted target, and a line break ends the
        // command; neither can occur in a Windows file name or a valid URL.
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) {
            throw FormatError(
                "This launch target holds a double quote or a control character and cannot be "
                "started.");
        }
    }
}

class WindowsLaunchTargetStarter final : public LaunchTargetStarter {
public:
    explicit WindowsLaunchTargetStarter(ProcessRunner& runner) : runner_(runner) {}

    void startTarget(const std::string& target, bool minimized) override {
        runner_.startDetached(windowsStartTargetCommand(target, minimized));
    }
    void openLink(const std::string& url) override {
        runner_.startDetached(windowsOpenLinkCommand(url));
    }

private:
    ProcessRunner& runner_;
};

}  // namespace

std::string cmdStartCommandLine(std::string_view target, bool minimized) {
    refuseUnpassable(target);
    std::string line = "cmd.exe ";
    line += kCmdSwitches;
    line += " start \"\" ";
    if (minimized) {
        line += "/min ";
    }
    line += "\"%";
    line += kLaunchTargetVariable;
    line += "%\"";
    if (text::utf16Length(line) + text::utf16Length(target) > kMaxCmdLine) {
        throw FormatError("This launch target is too long to be started.");
    }
    return line;
}

ProcessSpec windowsStartTargetCommand(const std::string& target, bool minimized) {
    ProcessSpec spec;
    spec.program = "cmd.exe";
    spec.windowsCommandLine = cmdStartCommandLine(target, minimized);
    spec.env = {{std::string(kLaunchTargetVariable), target}};
    // The command as `start` receives it once the variable is expanded.
    spec.args = {"/d", "/e:on", "/v:off", "/c", "start", "\"\""};
    if (minimized) {
        spec.args.push_back("/min");
    }
    spec.args.push_back(target);
    return spec;
}

ProcessSpec windowsOpenLinkCommand(const std::string& url) {
    ProcessSpec spec;
    spec.program = "rundll32.exe";
    spec.args = {"url.dll,FileProtocolHandler", url};
    return spec;
}

std::unique_ptr<LaunchTargetStarter> makeWindowsLaunchTargetStarter(ProcessRunner& runner) {
    return std::make_unique<WindowsLaunchTargetStarter>(runner);
}

#ifdef _WIN32
std::unique_ptr<LaunchTargetStarter> makeSystemLaunchTargetStarter(ProcessRunner& runner) {
    return makeWindowsLaunchTargetStarter(runner);
}
#endif

}  // namespace tessaran::platform
