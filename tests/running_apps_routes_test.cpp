/*
 * Sends route strings through RouteTable::dispatch into the PowerShell-backed RunningApps and
 * checks what comes out at both ends: the HTTP answer and log entry on one side, the environment
 * handed to the script on the other. No real process is started, because the runner records the
 * call and plays back a result that the test prepared beforehand. The order within a case is
 * therefore fixed: prepare the result, dispatch the route, then look at the answer, the log and
 * the recorded calls. Store, runner and io_context are shared by the cases of one test, and a new
 * test gets a new fixture.
 */
#include "app/agent/route_table.hpp"
#include "app/core/base64.hpp"
#include "app/platform/system_texts.hpp"
#include "app/running_apps/running_apps.hpp"
#include "app/store/agent_log.hpp"
#include "support/async.hpp"
#include "support/fake_auto_start.hpp"
#include "support/fake_process_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tessaran::agent {
namespace {

// The text depends on the build platform, so the expected body is chosen at compile time. The 400
// cases of EndTask share it, whether the script refused or was not run at all.
constexpr const char* kRefused =
    platform::kWindowsBuild
        ? "Windows refused this process. It may be protected, already closed, or require "
          "administrator access."
        : "The system refused this process. It may be protected, already closed, or require "
          "administrator access.";

// Route data as a controller writes it: base64url without padding.
std::string routeData(const std::string& text) {
    auto encoded = base64::encodeUrl(text);
    // Data of 7 bytes such as "notepad" takes ten characters, which padding would fill up to
    // twelve with "==". Unpadded output passes through unchanged, and the empty check keeps back()
    // from being called on an empty string.
    while (!encoded.empty() && encoded.back() == '=') {
        encoded.pop_back();
    }
    return encoded;
}

// The routes over the Windows scripts, with PowerShell replaced by a recording runner.
struct RunningAppsRoutesTest : ::testing::Test {
    test::TempDir dir;
    ConfigStore store{dir / "Tessaran"};
    test::FakeProcessRunner runner;
    test::FakeAutoStart autoStart;
    std::unique_ptr<actions::RunningApps> apps = actions::makePowerShellRunningApps(runner);
    boost::asio::io_context io;
    // Must stay below the members that services() reads, since members are initialised in
    // declaration order. In particular, apps has to be built before its pointer is taken.
    RouteTable routes{services()};

    RouteServices services() {
        RouteServices s{store, runner, autoStart, [] { return std::vector<std::string>{}; },
                        platform::windowsPowerCommand};
        // A borrowed pointer: apps remains the owner and outlives routes, because members are
        // destroyed in reverse order.
        s.runningApps = apps.get();
        return s;
    }
    http::Response call(const std::string& route) {
        return test::runUntilDone(io, routes.dispatch(route));
    }
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        for (const auto& entry : readLogs(store)) {
            // Level and message are joined so that one string comparison checks both.
            lines.push_back(entry.level + " " + entry.message);
        }
        return lines;
    }
    std::map<std::string, std::string> lastEnv() {
        // As a map, the variables compare equal whatever order they were set in. There must be a
        // recorded call, so callers check the count first.
        return {runner.calls.back().env.begin(), runner.calls.back().env.end()};
    }
};

TEST_F(RunningAppsRoutesTest, RunningAppsListsWhatTheScriptReports) {
    // A single process arrives as a bare object, not as an array, yet the answer still holds a
    // list.
    runner.willReturn({0,
                       R"({"Id":77,"ProcessName":"notepad","MainWindowTitle":"Untitled - Notepad",)"
                       R"("HasWindow":true,"MemoryMb":14.5,"CanClose":true})",
                       ""});
    auto answer = call("running-apps");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(answer.body,
              R"({"apps":[{"id":77,"name":"notepad","title":"Untitled - Notepad","memoryMb":14.5,)"
              R"("canClose":true,"hasWindow":true}]})");
    // A failing script gives an empty list. Its error text appears neither in the body nor, as the
    // last check shows, in the log.
    runner.willReturn({1, "", "Get-Process failed"});
    EXPECT_EQ(call("running-apps").body, R"({"apps":[]})");
    // Two requests make two script runs, so the list is not kept between them.
    EXPECT_EQ(runner.calls.size(), 2u);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(RunningAppsRoutesTest, EndTask) {
    struct Case {
        std::string route;
        int exitCode;
        // Variables the script saw; empty when it must not run.
        std::map<std::string, std::string> env;
        int status;
        std::string body;
        std::string log;
    };
    const std::string closed42 = R"({"closed":42})";
    // Without a name segment the script is told to require a window ("1") and gets an empty
    // expected name. With one, it gets the name and "0". The id 9999999999 does not fit in 32 bits
    // and must still arrive and be answered unchanged. The last three cases have to fail while the
    // name is decoded: "AAAAA" has one character left over after a group of four, which holds six
    // bits and so no whole byte, and "AA" decodes to a single zero byte.
    const std::vector<Case> cases = {
        {"end-task/42",
         0,
         {{"TESSARAN_TASK_PID", "42"},
          {"TESSARAN_TASK_EXPECTED_NAME", ""},
          {"TESSARAN_TASK_REQUIRE_WINDOW", "1"}},
         200,
         closed42,
         "INFO A running process was closed"},
        {"end-task/42/" + routeData("notepad"),
         0,
         {{"TESSARAN_TASK_PID", "42"},
          {"TESSARAN_TASK_EXPECTED_NAME", "notepad"},
          {"TESSARAN_TASK_REQUIRE_WINDOW", "0"}},
         200,
         closed42,
         "INFO A running process was closed"},
        {"end-task/9999999999/" + routeData("R\xc3\xa9sum\xc3\xa9"),
         0,
         {{"TESSARAN_TASK_PID", "9999999999"},
          {"TESSARAN_TASK_EXPECTED_NAME", "R\xc3\xa9sum\xc3\xa9"},
          {"TESSARAN_TASK_REQUIRE_WINDOW", "0"}},
         200,
         R"({"closed":9999999999})",
         "INFO A running process was closed"},
        {"end-task/42",
         5,
         {{"TESSARAN_TASK_PID", "42"},
          {"TESSARAN_TASK_EXPECTED_NAME", ""},
          {"TESSARAN_TASK_REQUIRE_WINDOW", "1"}},
         400,
         kRefused,
         "WARNING A task close request was refused"},
        {"end-task/4/" + routeData("System"),
         3,
         {{"TESSARAN_TASK_PID", "4"},
          {"TESSARAN_TASK_EXPECTED_NAME", "System"},
          {"TESSARAN_TASK_REQUIRE_WINDOW", "0"}},
         400,
         kRefused,
         "WARNING A task close request was refused"},
        // 0xFF 0xFE: not UTF-8.
        {"end-task/42/__4", 0, {}, 400, kRefused, "WARNING A task close request was refused"},
        {"end-task/42/AAAAA", 0, {}, 400, kRefused, "WARNING A task close request was refused"},
        // A NUL character would end the variable and with it the name check.
        {"end-task/42/AA", 0, {}, 400, kRefused, "WARNING A task close request was refused"},
    };
    for (const auto& c : cases) {
        // Calls left from the previous case would upset the count checks below.
        runner.calls.clear();
        if (!c.env.empty()) {
            runner.willReturn({c.exitCode, "", ""});
        }
        const auto answer = call(c.route);
        EXPECT_EQ(answer.status, c.status) << c.route;
        EXPECT_EQ(answer.body, c.body) << c.route;
        EXPECT_EQ(answer.contentType, c.status == 200 ? "application/json; charset=utf-8"
                                                      : "text/plain; charset=utf-8");
        // The log is not cleared between cases, so only its newest entry belongs to this one.
        EXPECT_EQ(logLines().back(), c.log) << c.route;
        if (c.env.empty()) {
            EXPECT_TRUE(runner.calls.empty()) << c.route;
        } else {
            // ASSERT leaves the test on failure, so lastEnv() is not reached without a recorded
            // call.
            ASSERT_EQ(runner.calls.size(), 1u) << c.route;
            EXPECT_EQ(lastEnv(), c.env) << c.route;
        }
    }
}

TEST_F(RunningAppsRoutesTest, EndApp) {
    struct Case {
        std::string group;
        platform::ProcessResult result;
        std::string names;  // TESSARAN_TASK_APP_NAMES; empty when PowerShell must not run
        int status;
        std::string body;
        std::string log;
    };
    const std::string prefix = "Could not close this application group: ";
    // "steam" expands to four process names while "Steam" stays a single one, so the group lookup
    // depends on letter case. A close that leaves one process running still answers 200. Exit code
    // 2 has a message of its own, whereas exit code 1 passes on the script's error text. The
    // overlong name, the name with a space and the protected svchost are turned down before a
    // script run.
    const std::vector<Case> cases = {
        {"steam",
         {0, R"({"closed":4,"remaining":0})", ""},
         "steam;steamwebhelper;gameoverlayui;steamerrorreporter",
         200,
         R"({"closed":4,"remaining":0})",
         "INFO Application group closed: steam"},
        {"Steam",
         {0, R"({"closed":1,"remaining":1})", ""},
         "Steam",
         200,
         R"({"closed":1,"remaining":1})",
         "INFO Application group closed: Steam"},
        {std::string(81, 'a'),
         {},
         "",
         400,
         prefix + "Invalid application group.",
         "WARNING An application group close was refused"},
        {"my app",
         {},
         "",
         400,
         prefix + "Invalid application group.",
         "WARNING An application group close was refused"},
        {"svchost",
         {},
         "",
         400,
         prefix + "This application cannot be closed here.",
         "WARNING An application group close was refused"},
        {"notepad",
         {2, "", ""},
         "notepad",
         400,
         prefix + "None of its processes are running.",
         "WARNING An application group close was refused"},
        {"notepad",
         {1, "", "Access is denied."},
         "notepad",
         400,
         prefix + "Access is denied.",
         "WARNING An application group close was refused"},
    };
    for (const auto& c : cases) {
        runner.calls.clear();
        if (!c.names.empty()) {
            runner.willReturn(c.result);
        }
        const auto answer = call("end-app/" + routeData(c.group));
        EXPECT_EQ(answer.status, c.status) << c.group;
        EXPECT_EQ(answer.body, c.body) << c.group;
        EXPECT_EQ(logLines().back(), c.log) << c.group;
        if (c.names.empty()) {
            EXPECT_TRUE(runner.calls.empty()) << c.group;
        } else {
            ASSERT_EQ(runner.calls.size(), 1u) << c.group;
            EXPECT_EQ(lastEnv(),
                      (std::map<std::string, std::string>{{"TESSARAN_TASK_APP_NAMES", c.names}}));
        }
    }
    // Data that is not UTF-8 text.
    runner.calls.clear();
    // Undecodable data gets the same message as a name that breaks the pattern, and again no
    // script runs.
    const auto answer = call("end-app/__4");
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, prefix + "Invalid application group.");
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(RunningAppsRoutesTest, AGroupCloseThatCannotStartPowerShellIsReported) {
    // There is no exit code to interpret here. The start failure still has to end as a 400 answer
    // with the usual prefix, not as an exception that leaves dispatch.
    runner.willFailToStart();
    const auto answer = call("end-app/" + routeData("notepad"));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body,
              "Could not close this application group: Could not start powershell.exe: the "
              "program was not found.");
    // The whole log is compared, so the failed request must leave exactly one entry.
    EXPECT_EQ(logLines(),
              std::vector<std::string>{"WARNING An application group close was refused"});
}

}  // namespace
}  // namespace tessaran::agent
