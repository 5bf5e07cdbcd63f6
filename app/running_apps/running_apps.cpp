/*
 * Holds the name rules that the Windows and Linux closers build on, and the JSON form of their
 * results. A requested name is first widened to its group, and each name in that group then has to
 * pass the safety pattern and a protection check before a process is touched. The protected list
 * here is the Windows one; it feeds both the check in this code and the PowerShell scripts, so the
 * two cannot drift apart.
 */
#include "app/running_apps/running_apps.hpp"

#include "app/core/text.hpp"

#include <re2/re2.h>

#include <set>

namespace tessaran::actions {

Json RunningApp::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name;
    out["title"] = title;
    out["memoryMb"] = memoryMb;
    out["canClose"] = canClose;
    out["hasWindow"] = hasWindow;
    return out;
}

Json GroupCloseResult::toJson() const {
    Json out = Json::object();
    out["closed"] = closed;
    out["remaining"] = remaining;
    return out;
}

// Entries must stay lowercase, because names are lowered before they are compared, and free of
// single quotes, because the PowerShell code puts each one between such quotes.
const std::vector<std::string>& windowsProtectedProcessNames() {
    static const std::vector<std::string> names = {
        "idle",
        "system",
        "registry",
        "smss",
        "csrss",
        "wininit",
        "winlogon",
        "services",
        "lsass",
        "svchost",
        "dwm",
        "explorer",
        "taskmgr",
        "powershell",
        "pwsh",
        "cmd",
        "conhost",
        "tessaran_control",
        "fontdrvhost",
        "spoolsv",
        "msmpeng",
        "securityhealthservice",
        "trustedinstaller",
        "audiodg",
        "runtimebroker",
        "applicationframehost",
        "sihost",
        "startmenuexperiencehost",
        "shellexperiencehost",
        "searchhost",
        "searchindexer",
        "widgets",
        "widgetservice",
    };
    return names;
}

// The set is filled from the list on the first call and kept, so later calls cost only a lookup.
bool isProtectedProcess(std::string_view name) {
    static const std::set<std::string, std::less<>> set(windowsProtectedProcessNames().begin(),
                                                        windowsProtectedProcessNames().end());
    return set.contains(text::toLowerAscii(text::trim(name)));
}

// The pattern leaves out ";" and spaces, which lets the PowerShell closer join several names with
// ";" and split them again without loss.
const re2::RE2& safeProcessNamePattern() {
    static const re2::RE2 pattern(R"(^[a-zA-Z0-9_.-]{1,80}$)");
    return pattern;
}

bool isSafeProcessName(std::string_view name) {
    return re2::RE2::FullMatch(re2::StringPiece(name.data(), name.size()),
                               safeProcessNamePattern());
}

// The comparison is case-sensitive: "steam" gives four names, but "Steam" gives only itself and so
// leaves the helpers running. Callers check every returned name, not just the requested one.
std::vector<std::string> applicationGroup(const std::string& name) {
    if (name == "steam") {
        return {"steam", "steamwebhelper", "gameoverlayui", "steamerrorreporter"};
    }
    if (name == "discord") {
        return {"discord", "discordcrashhandler", "discordcrashhandler64"};
    }
    return {name};
}

}  // namespace tessaran::actions
