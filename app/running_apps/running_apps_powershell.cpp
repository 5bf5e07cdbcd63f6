/*
 * Lists and closes Windows processes by running a PowerShell script for each operation and reading
 * back its exit code and JSON. Each script is a fixed text, built once, that starts with the
 * output encoding and the protected names; the values of a request reach it through environment
 * variables and never become part of the script. Listing turns the JSON into RunningApp records
 * and fills in missing fields. Closing a single process reports only success or not, while closing
 * a group turns failures into exceptions with a sentence for the user. The protection check is
 * made inside the scripts as well as here, since a process id alone does not tell this code which
 * name it belongs to.
 */
#include "app/running_apps/running_apps.hpp"

#include "app/core/text.hpp"

#include <cmath>
#include <limits>

namespace tessaran::actions {
namespace {

// Output and error text reach the agent as UTF-8, so names and titles arrive intact.
constexpr const char* kUtf8Output =
    "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false\n";

// Gives one line such as $protected = @('idle', 'system', ...). The names are not escaped, so they
// must hold no single quote.
std::string protectedArrayLine() {
    std::string line = "$protected = @(";
    bool first = true;
    for (const auto& name : windowsProtectedProcessNames()) {
        line += first ? "'" : ", '";
        line += name;
        line += "'";
        first = false;
    }
    return line + ")\n";
}

// The order matters: the encoding has to be set before the body prints anything, and $protected
// has to exist before the body tests against it.
std::string scriptWithProtectedList(const char* body) {
    return kUtf8Output + protectedArrayLine() + body;
}

// The casts to [string] turn a missing title or name into empty text. The sort is done in the
// script, and the order survives the reading here because entries are only skipped, never moved.
// With no process at all nothing is printed, which the reader takes as an empty list.
const std::string& listScript() {
    static const std::string script = scriptWithProtectedList(
        "$apps = Get-Process -ErrorAction SilentlyContinue | ForEach-Object {\n"
        "  $p = $_\n"
        "  $title = [string]$p.MainWindowTitle\n"
        "  [pscustomobject]@{\n"
        "    Id = $p.Id\n"
        "    ProcessName = $p.ProcessName\n"
        "    MainWindowTitle = $title\n"
        "    HasWindow = ($p.MainWindowHandle -ne [IntPtr]::Zero -and "
        "-not [string]::IsNullOrWhiteSpace($title))\n"
        "    MemoryMb = [math]::Round(($p.WorkingSet64 / 1MB), 1)\n"
        "    CanClose = -not ($protected -contains "
        "([string]$p.ProcessName).ToLowerInvariant())\n"
        "  }\n"
        "} | Sort-Object -Property @{Expression = 'CanClose'; Descending = $true}, "
        "@{Expression = 'MemoryMb'; Descending = $true}, "
        "@{Expression = 'ProcessName'; Descending = $false}\n"
        "$apps | ConvertTo-Json -Depth 3 -Compress\n");
    return script;
}

// Exit codes: 2 no such process, 3 protected, 4 another name, 5 no window though one is required.
const std::string& endTaskScript() {
    // All checks run in the same script as Stop-Process, on the process object just fetched, to
    // keep the gap between checking and stopping short. An empty expected name skips the name
    // check, and -ne ignores case when it compares names. A failed stop writes its reason to the
    // error output and exits with 1.
    static const std::string script = scriptWithProtectedList(
        "$id = 0\n"
        "if (-not [int]::TryParse([string]$env:TESSARAN_TASK_PID, [ref]$id)) { exit 2 }\n"
        "$p = Get-Process -Id $id -ErrorAction SilentlyContinue\n"
        "if ($null -eq $p) { exit 2 }\n"
        "if ($protected -contains ([string]$p.ProcessName).ToLowerInvariant()) { exit 3 }\n"
        "$expected = [string]$env:TESSARAN_TASK_EXPECTED_NAME\n"
        "if ($expected -ne '' -and $p.ProcessName -ne $expected) { exit 4 }\n"
        "if ($env:TESSARAN_TASK_REQUIRE_WINDOW -eq '1' -and "
        "($p.MainWindowHandle -eq [IntPtr]::Zero -or "
        "[string]::IsNullOrWhiteSpace([string]$p.MainWindowTitle))) { exit 5 }\n"
        "try {\n"
        "  Stop-Process -Id $id -Force -ErrorAction Stop\n"
        "} catch {\n"
        "  [Console]::Error.WriteLine($_.Exception.Message)\n"
        "  exit 1\n"
        "}\n"
        "exit 0\n");
    return script;
}

// Exit codes: 2 none running, 3 no usable or a protected name.
const std::string& endGroupScript() {
    // The group is looked up afresh on each of up to three passes, so helpers that start while
    // others are being stopped are caught too. The 300 ms pause gives stopped processes time to
    // vanish before the next count. A process that refuses to stop raises no error; it shows up in
    // remaining, and the script still exits with 0. The @( ) around each lookup makes Count work
    // for none or one process as well.
    static const std::string script = scriptWithProtectedList(
        "$names = @(([string]$env:TESSARAN_TASK_APP_NAMES).Split(';') | "
        "ForEach-Object { $_.Trim().ToLowerInvariant() } | Where-Object { $_ -ne '' })\n"
        "if ($names.Count -eq 0) { exit 3 }\n"
        "foreach ($n in $names) { if ($protected -contains $n) { exit 3 } }\n"
        "function Get-GroupProcesses {\n"
        "  Get-Process -ErrorAction SilentlyContinue | "
        "Where-Object { $names -contains ([string]$_.ProcessName).ToLowerInvariant() }\n"
        "}\n"
        "$found = @(Get-GroupProcesses)\n"
        "if ($found.Count -eq 0) { exit 2 }\n"
        "$closed = $found.Count\n"
        "for ($pass = 0; $pass -lt 3; $pass++) {\n"
        "  $left = @(Get-GroupProcesses)\n"
        "  if ($left.Count -eq 0) { break }\n"
        "  foreach ($p in $left) { Stop-Process -Id $p.Id -Force -ErrorAction SilentlyContinue }\n"
        "  Start-Sleep -Milliseconds 300\n"
        "}\n"
        "$remaining = @(Get-GroupProcesses).Count\n"
        "[pscustomobject]@{ closed = $closed; remaining = $remaining } | "
        "ConvertTo-Json -Compress\n");
    return script;
}

platform::ProcessSpec powershell(const std::string& script,
                                 std::vector<std::pair<std::string, std::string>> env = {}) {
    platform::ProcessSpec spec;
    spec.program = "powershell.exe";
    // -Command takes everything that follows it as the command, so the script must stay the last
    // argument. -NoProfile keeps a user's profile from adding output that would spoil the JSON.
    spec.args = {"-NoProfile", "-NonInteractive", "-Command", script};
    spec.env = std::move(env);
    spec.outputEncoding = platform::ChildOutputEncoding::Utf8;
    return spec;
}

// A JSON number cut to an integer; anything else counts as 0.
std::int64_t truncatedInteger(const Json& value) {
    if (value.is_number_integer()) {
        // An unsigned number also counts as an integer, so it is told apart here; one above the
        // signed maximum is held at that maximum instead of turning negative.
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            return u > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : std::int64_t(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // Cuts toward zero, so 12.9 gives 12 and -12.9 gives -12. The limit of 9.2e18 lies just
        // under 2^63, about 9.22e18, which keeps the cast within range.
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) {
            return 0;
        }
        return std::int64_t(d);
    }
    return 0;
}

// A missing key gives a shared null value, so callers can test the type without looking for the
// key first. The result may point into the object and must not outlive it.
const Json& member(const Json& object, const char* key) {
    static const Json none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// Text the way PowerShell would have printed the value; nothing for a missing value.
std::optional<std::string> asText(const Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    // Any other kind of value is written as JSON text, so the number 7 becomes "7".
    return value.dump();
}

RunningApp appFromScript(const Json& entry) {
    RunningApp app;
    const auto name = asText(member(entry, "ProcessName"));
    // Missing and empty names are treated alike, so the user never sees a blank entry.
    app.name = name && !name->empty() ? *name : "Unknown process";
    app.title = asText(member(entry, "MainWindowTitle")).value_or("");
    if (app.title.empty()) {
        app.title = "Background process";
    }
    app.id = truncatedInteger(member(entry, "Id"));
    const auto& memory = member(entry, "MemoryMb");
    app.memoryMb = memory.is_number() ? memory.get<double>() : 0.0;
    // The name is checked here once more, so an entry is closable only when script and code agree.
    // Only a JSON true counts; the text "true" or the number 1 does not.
    app.canClose = member(entry, "CanClose") == Json(true) && !isProtectedProcess(app.name);
    app.hasWindow = member(entry, "HasWindow") == Json(true);
    return app;
}

// PowerShell's own error text comes first because it is more exact; the exit code is explained
// only when that text is blank. Codes 2 and 3 have the meaning that the group script gives them.
std::string groupFailure(const platform::ProcessResult& result) {
    auto message = text::trim(result.errorOutput);
    if (!message.empty()) {
        return message;
    }
    switch (result.exitCode) {
        case 2:
            return "None of its processes are running.";
        case 3:
            return kCannotCloseHere;
        default:
            return "PowerShell ended with exit code " + std::to_string(result.exitCode) + ".";
    }
}

class PowerShellRunningApps final : public RunningApps {
public:
    explicit PowerShellRunningApps(platform::ProcessRunner& runner) : runner_(runner) {}

    boost::asio::awaitable<std::vector<RunningApp>> readRunningApps() override {
        const auto result = co_await runner_.run(powershell(listScript()));
        std::vector<RunningApp> apps;
        const auto output = text::trim(result.output);
        // A failed script or blank output gives an empty list rather than an error. Other output
        // has to be JSON, because the parse below throws when it is not.
        if (result.exitCode != 0 || output.empty()) {
            co_return apps;
        }
        // A single process is printed as one object rather than a list of one.
        auto decoded = Json::parse(output);
        if (!decoded.is_array()) {
            decoded = Json::array({std::move(decoded)});
        }
        for (const auto& entry : decoded) {
            if (!entry.is_object()) {
                continue;
            }
            auto app = appFromScript(entry);
            // The Idle process has id 0.
            if (app.id > 0) {
                apps.push_back(std::move(app));
            }
        }
        co_return apps;
    }

    boost::asio::awaitable<bool> endRunningApp(std::int64_t processId,
                                               std::optional<std::string> expectedName,
                                               bool requireWindow) override {
        // Ids below 1 name no process that may be closed, so no PowerShell is started for them.
        if (processId < 1) {
            co_return false;
        }
        // An environment value ends at a NUL character, which would silently drop the name check.
        if (expectedName && expectedName->find('\0') != std::string::npos) {
            co_return false;
        }
        std::vector<std::pair<std::string, std::string>> env;
        env.emplace_back("TESSARAN_TASK_PID", std::to_string(processId));
        // An absent name is sent as empty text, which the script reads as no name check.
        env.emplace_back("TESSARAN_TASK_EXPECTED_NAME", expectedName.value_or(""));
        env.emplace_back("TESSARAN_TASK_REQUIRE_WINDOW", requireWindow ? "1" : "0");
        const auto result = co_await runner_.run(powershell(endTaskScript(), std::move(env)));
        // Every other exit code, whether for a missing process, a refusal or a failed stop,
        // becomes a plain false.
        co_return result.exitCode == 0;
    }

    boost::asio::awaitable<GroupCloseResult> endRunningAppGroup(std::string name) override {
        const auto group = applicationGroup(name);
        std::string joined;
        for (const auto& part : group) {
            // Every name is checked before the script runs, so one bad name refuses the whole
            // group and nothing is closed.
            if (!isSafeProcessName(part) || isProtectedProcess(part)) {
                throw CloseRefused(kCannotCloseHere);
            }
            // For "steam" this gives "steam;steamwebhelper;gameoverlayui;steamerrorreporter",
            // which the script splits at each ";".
            joined += joined.empty() ? part : ";" + part;
        }
        std::vector<std::pair<std::string, std::string>> env;
        env.emplace_back("TESSARAN_TASK_APP_NAMES", std::move(joined));
        const auto result = co_await runner_.run(powershell(endGroupScript(), std::move(env)));
        if (result.exitCode != 0) {
            throw CloseFailed(groupFailure(result));
        }
        // With exceptions turned off, text that is not JSON gives a discarded value. That is no
        // object either, so both cases end in the same CloseFailed.
        const auto decoded = Json::parse(text::trim(result.output), nullptr, false);
        if (!decoded.is_object()) {
            throw CloseFailed("PowerShell did not report what was closed.");
        }
        // A count that is missing or not a number is reported as 0.
        co_return GroupCloseResult{truncatedInteger(member(decoded, "closed")),
                                   truncatedInteger(member(decoded, "remaining"))};
    }

private:
    // Held by reference, so the runner must outlive this object and any operation still waiting on
    // it.
    platform::ProcessRunner& runner_;
};

}  // namespace

std::unique_ptr<RunningApps> makePowerShellRunningApps(platform::ProcessRunner& runner) {
    return std::make_unique<PowerShellRunningApps>(runner);
}

}  // namespace tessaran::actions
