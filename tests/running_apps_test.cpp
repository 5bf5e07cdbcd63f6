/*
 * Tests the process rules (protected list, name pattern, application groups), the JSON form of the
 * records, and the three PowerShell operations that list processes, end one process and end a
 * group. The operations run against a recording runner: a test supplies exit code and output, then
 * checks how they are interpreted and which program, arguments and environment were used. No
 * script is executed, so script texts are checked through fragments that have to be present.
 * Request values travel in environment variables, while the protected list is written into the
 * script and also applied on the C++ side.
 */
#include "app/running_apps/running_apps.hpp"
#include "support/async.hpp"
#include "support/fake_process_runner.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tessaran::actions {
namespace {

// Has to equal the generated line character for character, with the same order, quoting and final
// newline, because expectPowerShell searches for it as one substring. The names are in lower case,
// the form into which the listing and single-close scripts bring a process name before they test
// it.
const std::string kProtectedLine =
    "$protected = @('idle', 'system', 'registry', 'smss', 'csrss', 'wininit', 'winlogon', "
    "'services', 'lsass', 'svchost', 'dwm', 'explorer', 'taskmgr', 'powershell', 'pwsh', 'cmd', "
    "'conhost', 'tessaran_control', 'fontdrvhost', 'spoolsv', 'msmpeng', "
    "'securityhealthservice', 'trustedinstaller', 'audiodg', 'runtimebroker', "
    "'applicationframehost', 'sihost', 'startmenuexperiencehost', 'shellexperiencehost', "
    "'searchhost', 'searchindexer', 'widgets', 'widgetservice')\n";

// Turns the variables into a map so that a comparison does not depend on their order. A call
// without variables gives an empty map.
std::map<std::string, std::string> envOf(const platform::ProcessSpec& spec) {
    return {spec.env.begin(), spec.env.end()};
}

std::string dumpApps(const std::vector<RunningApp>& apps) {
    // Created as an array explicitly, so that no apps give "[]"; a default Json value would print
    // "null". Comparing the printed text also checks key order and number format, such as 60.0 for
    // 60.
    Json list = Json::array();
    for (const auto& app : apps) {
        list.push_back(app.toJson());
    }
    return list.dump();
}

// Every script runs the same way, with the protected list written into it.
void expectPowerShell(const platform::ProcessSpec& spec) {
    EXPECT_EQ(spec.program, "powershell.exe");
    // Guards the indexed reads below. On failure it returns from this helper, not from the calling
    // test.
    ASSERT_EQ(spec.args.size(), 4u);
    EXPECT_EQ(spec.args[0], "-NoProfile");
    EXPECT_EQ(spec.args[1], "-NonInteractive");
    EXPECT_EQ(spec.args[2], "-Command");
    EXPECT_NE(spec.args[3].find(kProtectedLine), std::string::npos);
    // Input for these scripts goes into the environment, so standard input stays empty.
    EXPECT_TRUE(spec.standardInput.empty());
    EXPECT_FALSE(spec.timeLimit.has_value());
    // The scripts switch PowerShell's output to UTF-8 themselves.
    EXPECT_EQ(spec.outputEncoding, platform::ChildOutputEncoding::Utf8);
}

TEST(ProtectedProcesses, TheWindowsListAndItsTest) {
    // kProtectedLine spells out the same 33 names, so a change to the list means updating both
    // this count and that line.
    EXPECT_EQ(windowsProtectedProcessNames().size(), 33u);
    // Surrounding white space and letter case are ignored, but the rest has to be the whole name.
    // "explorer.exe" does not match because the extension is not removed, and "sys tem" does not
    // because inner spaces stay.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"explorer", true},         {" Explorer ", true},
        {"EXPLORER", true},         {"\tsvchost\n", true},
        {"tessaran_control", true}, {"WidgetService", true},
        {"explorer.exe", false},    {"steam", false},
        {"Steam", false},           {"", false},
        {"sys tem", false},
    };
    for (const auto& [name, expected] : cases) {
        // The quotes make empty names, spaces and line ends visible in a failure message.
        EXPECT_EQ(isProtectedProcess(name), expected) << '"' << name << '"';
    }
}

TEST(ProcessNames, SafePatternAndGroups) {
    // Accepted names have 1 to 80 characters, and 81 is already too long. Dot, hyphen and
    // underscore are allowed; space, slash and non-ASCII letters are not. The name ending in a
    // newline has its own case because in some regex dialects $ also matches just before a final
    // newline.
    const std::vector<std::pair<std::string, bool>> names = {
        {"notepad", true},
        {"a", true},
        {"Steam.Helper-2_x", true},
        {std::string(80, 'a'), true},
        {std::string(81, 'a'), false},
        {"", false},
        {"my app", false},
        {"a/b", false},
        {"caf\xc3\xa9", false},
        {"name\n", false},
    };
    for (const auto& [name, expected] : names) {
        EXPECT_EQ(isSafeProcessName(name), expected) << '"' << name << '"';
    }
    EXPECT_EQ(applicationGroup("steam"),
              (std::vector<std::string>{"steam", "steamwebhelper", "gameoverlayui",
                                        "steamerrorreporter"}));
    EXPECT_EQ(
        applicationGroup("discord"),
        (std::vector<std::string>{"discord", "discordcrashhandler", "discordcrashhandler64"}));
    // A name that is not a known group comes back as a group of one, unchanged. The lookup neither
    // trims nor lower-cases, so "Steam" and "steam " miss the steam group and its helper
    // processes.
    EXPECT_EQ(applicationGroup("Steam"), std::vector<std::string>{"Steam"});
    EXPECT_EQ(applicationGroup("steam "), std::vector<std::string>{"steam "});
}

TEST(RunningAppRecord, JsonKeysInOrderWithAFractionalMemory) {
    // 12.0 has to print with its fraction, which shows that memoryMb stays a floating-point number
    // in JSON even for whole values.
    const RunningApp app{42, "notepad", "Untitled - Notepad", 12.0, true, true};
    EXPECT_EQ(app.toJson().dump(),
              R"({"id":42,"name":"notepad","title":"Untitled - Notepad","memoryMb":12.0,)"
              R"("canClose":true,"hasWindow":true})");
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma inside the braces.
    EXPECT_EQ((GroupCloseResult{4, 1}).toJson().dump(), R"({"closed":4,"remaining":1})");
}

struct PowerShellRunningAppsTest : ::testing::Test {
    test::FakeProcessRunner runner;
    // Works through runner, which is therefore declared first: it exists before apps and is
    // destroyed after it.
    std::unique_ptr<RunningApps> apps = makePowerShellRunningApps(runner);
    boost::asio::io_context io;

    // Like the two wrappers below, this drives the coroutine to its end on io. An exception from
    // the operation thus surfaces at the call, where the tests expect or catch it.
    std::vector<RunningApp> list() { return test::runUntilDone(io, apps->readRunningApps()); }
    bool endTask(std::int64_t id, std::optional<std::string> name, bool requireWindow) {
        return test::runUntilDone(io, apps->endRunningApp(id, std::move(name), requireWindow));
    }
    GroupCloseResult endGroup(const std::string& name) {
        return test::runUntilDone(io, apps->endRunningAppGroup(name));
    }
};

TEST_F(PowerShellRunningAppsTest, ListingScript) {
    // No result is prepared, since only the recorded call matters in this test.
    list();
    ASSERT_EQ(runner.calls.size(), 1u);
    const auto& spec = runner.calls[0];
    expectPowerShell(spec);
    // Listing takes no request values, so there is nothing to pass.
    EXPECT_TRUE(spec.env.empty());
    const auto& script = spec.args[3];
    // The sort fragment matters beyond the script: the C++ side keeps the printed order, so
    // closable processes come first, then those using more memory, then by name. A process counts
    // as having a window only with both a window handle and a title that is not blank.
    for (const char* part : {
             "Get-Process -ErrorAction SilentlyContinue",
             "[math]::Round(($p.WorkingSet64 / 1MB), 1)",
             "$p.MainWindowHandle -ne [IntPtr]::Zero -and -not "
             "[string]::IsNullOrWhiteSpace($title)",
             "CanClose = -not ($protected -contains ([string]$p.ProcessName).ToLowerInvariant())",
             "Sort-Object -Property @{Expression = 'CanClose'; Descending = $true}, "
             "@{Expression = 'MemoryMb'; Descending = $true}, "
             "@{Expression = 'ProcessName'; Descending = $false}",
             "ConvertTo-Json -Depth 3 -Compress",
         }) {
        EXPECT_NE(script.find(part), std::string::npos) << part;
    }
}

// Covers what happens between the script's output and the returned list. A failing script gives an
// empty list even when it printed valid JSON, and blank output counts as no processes. A single
// object is treated like a list of one, and a leading byte order mark is skipped.
TEST_F(PowerShellRunningAppsTest, ListingReadsWhatWindowsPrints) {
    struct Case {
        std::string what;
        int exitCode;
        // Raw standard output, with whatever line ends or byte order mark a case needs.
        std::string output;
        std::string expected;
    };
    // In the first case " EXPLORER " arrives with CanClose true and leaves with false, because the
    // agent applies its own protected list on top of the script's answer. The Idle entry with Id 0
    // is dropped, as is "ghost", which has no Id. In the case with odd fields, 12.9 is cut to 12,
    // and values of the wrong type fall back to defaults: "True" and 1 do not count as true, and
    // "5" gives 0.0. A null name becomes "Unknown process", and an empty or null title becomes
    // "Background process".
    const std::vector<Case> cases = {
        {"a list in script order without Idle, with the agent's own protection", 0,
         R"([{"Id":0,"ProcessName":"Idle","MainWindowTitle":"","HasWindow":false,"MemoryMb":0.0,"CanClose":false},)"
         R"({"Id":4312,"ProcessName":"chrome","MainWindowTitle":"Inbox - Mail","HasWindow":true,"MemoryMb":812.4,"CanClose":true},)"
         R"({"Id":5120,"ProcessName":" EXPLORER ","MainWindowTitle":"","HasWindow":false,"MemoryMb":95.2,"CanClose":true},)"
         R"({"Id":7001,"ProcessName":"Steam","MainWindowTitle":"","HasWindow":false,"MemoryMb":60,"CanClose":true},)"
         R"({"Id":880,"ProcessName":"svchost","MainWindowTitle":"","HasWindow":false,"MemoryMb":20.0,"CanClose":false}])",
         R"([{"id":4312,"name":"chrome","title":"Inbox - Mail","memoryMb":812.4,"canClose":true,"hasWindow":true},)"
         R"({"id":5120,"name":" EXPLORER ","title":"Background process","memoryMb":95.2,"canClose":false,"hasWindow":false},)"
         R"({"id":7001,"name":"Steam","title":"Background process","memoryMb":60.0,"canClose":true,"hasWindow":false},)"
         R"({"id":880,"name":"svchost","title":"Background process","memoryMb":20.0,"canClose":false,"hasWindow":false}])"},
        {"one process prints one object", 0,
         "{\"Id\":77,\"ProcessName\":\"notepad\",\"MainWindowTitle\":\"R\xc3\xa9sum\xc3\xa9 - "
         "Notepad\",\"HasWindow\":true,\"MemoryMb\":14.5,\"CanClose\":true}\r\n",
         "[{\"id\":77,\"name\":\"notepad\",\"title\":\"R\xc3\xa9sum\xc3\xa9 - "
         "Notepad\",\"memoryMb\":14.5,\"canClose\":true,\"hasWindow\":true}]"},
        {"missing and odd fields, non-objects skipped", 0,
         R"([{"Id":12.9},7,"text",null,)"
         R"({"Id":13,"ProcessName":null,"MainWindowTitle":null,"HasWindow":"True","CanClose":1,"MemoryMb":"5"},)"
         R"({"ProcessName":"ghost","CanClose":true}])",
         R"([{"id":12,"name":"Unknown process","title":"Background process","memoryMb":0.0,"canClose":false,"hasWindow":false},)"
         R"({"id":13,"name":"Unknown process","title":"Background process","memoryMb":0.0,"canClose":false,"hasWindow":false}])"},
        {"a byte order mark before the output", 0,
         "\xef\xbb\xbf[{\"Id\":9,\"ProcessName\":\"code\",\"MemoryMb\":1.5,\"CanClose\":true}]",
         R"([{"id":9,"name":"code","title":"Background process","memoryMb":1.5,"canClose":true,"hasWindow":false}])"},
        {"no processes", 0, "", "[]"},
        {"only white space", 0, " \r\n", "[]"},
        {"a failing script", 1, R"([{"Id":9,"ProcessName":"code","CanClose":true}])", "[]"},
    };
    for (const auto& c : cases) {
        runner.willReturn({c.exitCode, c.output, ""});
        EXPECT_EQ(dumpApps(list()), c.expected) << c.what;
    }
}

TEST_F(PowerShellRunningAppsTest, ListingThatIsNotJsonIsAnError) {
    // Exit code 0 marks the output as a result, so text that is not JSON throws here instead of
    // passing as an empty list.
    runner.willReturn({0, "Get-Process : Access is denied", ""});
    EXPECT_THROW(list(), nlohmann::json::parse_error);
}

TEST_F(PowerShellRunningAppsTest, ClosingOneProcess) {
    struct Case {
        std::int64_t id;
        std::optional<std::string> name;
        bool requireWindow;
        int exitCode;
        bool expected;
        std::map<std::string, std::string> env;  // empty: PowerShell must not run
    };
    // Only exit code 0 counts as closed; codes 1 to 5 give false. The name holding quotes and a
    // command must reach the variable unchanged, as plain text. The id 9999999999 is passed on
    // whole; the script's own [int]::TryParse turns it down with exit code 2, as [int] ends at
    // 2147483647. The last three cases must not start PowerShell: id 0, a negative id, and a name
    // with a NUL character, whose length is given as 8 because a plain literal would stop at the
    // NUL.
    const std::vector<Case> cases = {
        {42,
         std::nullopt,
         true,
         0,
         true,
         {{"TESSARAN_TASK_PID", "42"},
          {"TESSARAN_TASK_EXPECTED_NAME", ""},
          {"TESSARAN_TASK_REQUIRE_WINDOW", "1"}}},
        {42,
         "Steam",
         false,
         0,
         true,
         {{"TESSARAN_TASK_PID", "42"},
          {"TESSARAN_TASK_EXPECTED_NAME", "Steam"},
          {"TESSARAN_TASK_REQUIRE_WINDOW", "0"}}},
        {9999999999,
         "x'; Stop-Computer; '",
         false,
         2,
         false,
         {{"TESSARAN_TASK_PID", "9999999999"},
          {"TESSARAN_TASK_EXPECTED_NAME", "x'; Stop-Computer; '"},
          {"TESSARAN_TASK_REQUIRE_WINDOW", "0"}}},
        {4,
         std::nullopt,
         true,
         3,
         false,
         {{"TESSARAN_TASK_PID", "4"},
          {"TESSARAN_TASK_EXPECTED_NAME", ""},
          {"TESSARAN_TASK_REQUIRE_WINDOW", "1"}}},
        {42,
         "notepad",
         false,
         4,
         false,
         {{"TESSARAN_TASK_PID", "42"},
          {"TESSARAN_TASK_EXPECTED_NAME", "notepad"},
          {"TESSARAN_TASK_REQUIRE_WINDOW", "0"}}},
        {42,
         std::nullopt,
         true,
         5,
         false,
         {{"TESSARAN_TASK_PID", "42"},
          {"TESSARAN_TASK_EXPECTED_NAME", ""},
          {"TESSARAN_TASK_REQUIRE_WINDOW", "1"}}},
        {42,
         "notepad",
         false,
         1,
         false,
         {{"TESSARAN_TASK_PID", "42"},
          {"TESSARAN_TASK_EXPECTED_NAME", "notepad"},
          {"TESSARAN_TASK_REQUIRE_WINDOW", "0"}}},
        {0, std::nullopt, true, 0, false, {}},
        {-7, "notepad", false, 0, false, {}},
        {42, std::string("note\0pad", 8), false, 0, false, {}},
    };
    std::optional<std::string> firstScript;
    for (const auto& c : cases) {
        runner.calls.clear();
        if (!c.env.empty()) {
            runner.willReturn({c.exitCode, "", ""});
        }
        EXPECT_EQ(endTask(c.id, c.name, c.requireWindow), c.expected) << c.id;
        if (c.env.empty()) {
            EXPECT_TRUE(runner.calls.empty()) << c.id;
            // There is no recorded call to inspect for this case.
            continue;
        }
        ASSERT_EQ(runner.calls.size(), 1u);
        expectPowerShell(runner.calls[0]);
        EXPECT_EQ(envOf(runner.calls[0]), c.env) << c.id;
        // Request values never reach the script text.
        const auto& script = runner.calls[0].args[3];
        // In the first run firstScript is unset, so the script is compared with itself. From then
        // on it is compared with the one before, which proves the text equal across the cases
        // whatever their id and name.
        EXPECT_EQ(script, firstScript.value_or(script));
        firstScript = script;
    }
    // The dereferences below need a value, so at least one case must have run a script.
    ASSERT_TRUE(firstScript);
    // The script repeats the protection check on the name of the process it found, because a
    // request may come with an id alone. An empty expected name switches the name comparison off.
    // PowerShell's -ne ignores letter case, so "steam" would match a process called Steam.
    for (const char* part : {
             "[int]::TryParse([string]$env:TESSARAN_TASK_PID, [ref]$id)) { exit 2 }",
             "if ($null -eq $p) { exit 2 }",
             "if ($protected -contains ([string]$p.ProcessName).ToLowerInvariant()) { exit 3 }",
             "if ($expected -ne '' -and $p.ProcessName -ne $expected) { exit 4 }",
             "$env:TESSARAN_TASK_REQUIRE_WINDOW -eq '1'",
             "{ exit 5 }",
             "Stop-Process -Id $id -Force",
         }) {
        EXPECT_NE(firstScript->find(part), std::string::npos) << part;
    }
}

TEST_F(PowerShellRunningAppsTest, ClosingAnApplicationGroup) {
    struct Case {
        std::string name;
        std::string names;  // the variable's value
        platform::ProcessResult result;
        // Unset when the call must throw CloseFailed with the text in failure.
        std::optional<GroupCloseResult> expected;
        std::string failure;
    };
    // The name of 80 characters is the longest one allowed. Its output {"closed":2.9} gives closed
    // 2, the fraction being cut off, and remaining 0 because that key is missing. Exit codes 2 and
    // 3 have fixed messages, while code 1 passes on the error text without its line end. Exit code
    // 0 without output is a failure too, since the counts would otherwise be made up.
    const std::vector<Case> cases = {
        {"steam",
         "steam;steamwebhelper;gameoverlayui;steamerrorreporter",
         {0, "{\"closed\":4,\"remaining\":0}\r\n", ""},
         GroupCloseResult{4, 0},
         ""},
        {"Steam", "Steam", {0, R"({"closed":1,"remaining":0})", ""}, GroupCloseResult{1, 0}, ""},
        {"discord",
         "discord;discordcrashhandler;discordcrashhandler64",
         {0, R"({"closed":3,"remaining":1})", ""},
         GroupCloseResult{3, 1},
         ""},
        {std::string(80, 'a'),
         std::string(80, 'a'),
         {0, R"({"closed":2.9})", ""},
         GroupCloseResult{2, 0},
         ""},
        {"notepad", "notepad", {2, "", ""}, std::nullopt, "None of its processes are running."},
        {"notepad", "notepad", {3, "", ""}, std::nullopt, kCannotCloseHere},
        {"notepad", "notepad", {1, "", "Access is denied.\r\n"}, std::nullopt, "Access is denied."},
        {"notepad",
         "notepad",
         {0, "", ""},
         std::nullopt,
         "PowerShell did not report what was closed."},
    };
    for (const auto& c : cases) {
        runner.calls.clear();
        runner.willReturn(c.result);
        if (c.expected) {
            const auto result = endGroup(c.name);
            EXPECT_EQ(result.closed, c.expected->closed) << c.name;
            EXPECT_EQ(result.remaining, c.expected->remaining) << c.name;
        } else {
            try {
                endGroup(c.name);
                // Reached only if endGroup returned normally. An exception of another type is not
                // caught below and fails the test by itself.
                ADD_FAILURE() << "no error for exit code " << c.result.exitCode;
            } catch (const CloseFailed& e) {
                EXPECT_EQ(std::string(e.what()), c.failure);
            }
        }
        ASSERT_EQ(runner.calls.size(), 1u);
        expectPowerShell(runner.calls[0]);
        EXPECT_EQ(envOf(runner.calls[0]),
                  (std::map<std::string, std::string>{{"TESSARAN_TASK_APP_NAMES", c.names}}));
    }
    // Reads the run of the last case, which is still recorded because calls is cleared at the
    // start of a case and not at its end.
    const auto& script = runner.calls[0].args[3];
    for (const char* part : {
             "([string]$env:TESSARAN_TASK_APP_NAMES).Split(';')",
             "if ($names.Count -eq 0) { exit 3 }",
             "if ($protected -contains $n) { exit 3 }",
             "if ($found.Count -eq 0) { exit 2 }",
             "for ($pass = 0; $pass -lt 3; $pass++)",
             "Start-Sleep -Milliseconds 300",
             "ConvertTo-Json -Compress",
         }) {
        EXPECT_NE(script.find(part), std::string::npos) << part;
    }
}

// These names throw CloseRefused, raised before a script runs, whereas the failures above are
// caught as CloseFailed after one did. Names that break the pattern and protected names get the
// same text.
TEST_F(PowerShellRunningAppsTest, UnsafeOrProtectedGroupsAreRefusedWithoutPowerShell) {
    for (const std::string& name :
         std::vector<std::string>{"svchost", "SVCHOST", " Explorer ", "explorer", "my app", "",
                                  "tessaran_control", "a/b", std::string(81, 'a')}) {
        try {
            endGroup(name);
            ADD_FAILURE() << "accepted \"" << name << '"';
        } catch (const CloseRefused& e) {
            EXPECT_EQ(std::string(e.what()), kCannotCloseHere);
        }
    }
    // One check after the loop is enough: calls is not cleared in between, so a run for any of the
    // names would show here.
    EXPECT_TRUE(runner.calls.empty());
}

}  // namespace
}  // namespace tessaran::actions
