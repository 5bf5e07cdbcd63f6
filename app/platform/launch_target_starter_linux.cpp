#include "app/platform/launch_target_starter.hpp"

#include "app/core/text.hpp"

namespace tessaran::platform {
namespace {

bool isDesktopEntry(std::string_view target) {
    constexpr std::string_view kSuffix = ".desktop";
    return target.size() > kSuffix.size() &&
           text::toLowerAscii(target.substr(target.size() - kSuffix.size())) == kSuffix;
}

// A relative name starting with "-" would be read as an option.
std::string asOperand(const std::string& target) {
    return target.starts_with('-') ? "./" + target : target;
}

// The session's own opener decides which program handles the target. A minimised start has no
// counterpart there, so `minimized` is ignored on Linux.
class LinuxLaunchTargetStarter final : public LaunchTargetStarter {
public:
    explicit LinuxLaunchTargetStarter(ProcessRunner& runner) : runner_(runner) {}

    void startTarget(const std::string& target, bool /*minimized*/) override {
        runner_.startDetached(linuxStartTargetCommand(target));
    }
    void openLink(const std::string& url) override {
        runner_.startDetached(linuxOpenLinkCommand(url));
    }

private:
    ProcessRunner& runner_;
};

}  // namespace

ProcessSpec linuxStartTargetCommand(const std::string& target) {
    ProcessSpec spec;
    if (isDesktopEntry(target)) {
        spec.program = "gio";
        spec.args = {"launch", asOperand(target)};
    } else {
        spec.program = "xdg-open";
        spec.args = {asOperand(target)};
    }
    return spec;
}

ProcessSpec linuxOpenLinkCommand(const std::string& url) {
    ProcessSpec spec;
    spec.program = "xdg-open";
    spec.args = {url};
    return spec;
}

std::unique_ptr<LaunchTargetStarter> makeLinuxLaunchTargetStarter(ProcessRunner& runner) {
    return std::make_unique<LinuxLaunchTargetStarter>(runner);
}

#ifndef _WIN32
std::unique_ptr<LaunchTargetStarter> makeSystemLaunchTargetStarter(ProcessRunner& runner) {
    return makeLinuxLaunchTargetStarter(runner);
}
#endif

}  // namespace tessaran::platform
