/*
 * Runs agent routes through RouteTable::dispatch against a configuration in a temporary folder,
 * with process starts and the auto-start setting replaced by fakes. Each test calls a route and
 * then compares the answer, the recorded program calls and the stored log. Scheduled power
 * commands run before the answer, which depends on their result, whereas lock, sleep and cancel
 * leave their command in afterSent, so a test has to call finish to make it run. The last test
 * checks the Linux power commands as plain values, without the table.
 */
#include "app/agent/route_table.hpp"
#include "app/platform/system_texts.hpp"
#include "app/store/agent_log.hpp"
#include "support/async.hpp"
#include "support/fake_auto_start.hpp"
#include "support/fake_process_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace tessaran::agent {
namespace {

// Members are constructed in the order of declaration, so the folder must precede the store, and
// the store and fakes must precede the table that receives them. The table works on these same
// objects, which is why a test can set up a fake and read its records afterwards.
struct RouteTableTest : ::testing::Test {
    test::TempDir dir;
    ConfigStore store{dir / "Tessaran"};
    test::FakeProcessRunner runner;
    test::FakeAutoStart autoStart;
    boost::asio::io_context io;
    // Addresses and the power command builder are passed in. With the Windows builder fixed here,
    // the expectations for shutdown.exe hold on whichever system runs the tests.
    RouteTable routes{RouteServices{store, runner, autoStart,
                                    [] {
                                        return std::vector<std::string>{"192.168.1.10", "10.0.0.7"};
                                    },
                                    platform::windowsPowerCommand}};

    // Goes straight to dispatch, so no signature is involved, and runs the io_context until the
    // answer is there. Work in afterSent has not run yet at that point.
    http::Response call(const std::string& route) {
        return test::runUntilDone(io, routes.dispatch(route));
    }
    // Takes the place of the server once the answer has been sent. Answers without deferred work
    // are left as they are.
    void finish(http::Response& response) {
        if (response.afterSent) {
            test::runUntilDone(io, response.afterSent());
        }
    }
    // Returns the entries oldest first, so back() is the latest one; the logs route presents them
    // the other way round.
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        for (const auto& entry : readLogs(store)) {
            lines.push_back(entry.level + " " + entry.message);
        }
        return lines;
    }
};

TEST_F(RouteTableTest, StatusOnAFreshConfiguration) {
    const auto answer = call("status");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
    // Compared as text, so the order of the keys and the lack of spaces are part of what is
    // checked.
    EXPECT_EQ(answer.body,
              R"({"ready":true,"catalogCount":0,"modeCount":0,"agentVersion":"2.7.26"})");
}

TEST_F(RouteTableTest, StatusCountsTheLibraryAndCollections) {
    // Three launchItems and one mode give catalogCount 3 and modeCount 1; the different numbers
    // would expose swapped counters.
    store.writeConfig(Json::parse(
        R"({"launchItems":[{"id":"a","name":"A"},{"id":"b","name":"B"},{"id":"c","name":"C"}],)"
        R"("modes":[{"id":"d","name":"D"}]})"));
    EXPECT_EQ(call("status").body,
              R"({"ready":true,"catalogCount":3,"modeCount":1,"agentVersion":"2.7.26"})");
}

TEST_F(RouteTableTest, DiagnosticsReportsInOrderAndKeepsItsStartTime) {
    autoStart.enabled = true;
    const auto first = Json::parse(call("diagnostics").body);
    // Collects the keys in the order they are iterated, because the order in the answer is part of
    // the expectation.
    std::vector<std::string> keys;
    for (const auto& [key, value] : first.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "autoStart", "addresses", "catalogCount",
                                              "modeCount", "startedAt"}));
    EXPECT_EQ(first["version"], "2.7.26");
    EXPECT_EQ(first["autoStart"], true);
    EXPECT_EQ(first["addresses"], Json::parse(R"(["192.168.1.10","10.0.0.7"])"));
    // The value depends on when the test runs, so only its length is fixed.
    EXPECT_EQ(first["startedAt"].get<std::string>().size(), 26u);
    // A second call must repeat the first start time, which shows that it is not taken anew for
    // each request.
    const auto second = Json::parse(call("diagnostics").body);
    EXPECT_EQ(second["startedAt"], first["startedAt"]);
}

TEST_F(RouteTableTest, LogsListNewestFirst) {
    // Each append is run to completion before the next starts, so the order of the two entries is
    // certain.
    test::runUntilDone(io, appendLog(store, "INFO", "older"));
    test::runUntilDone(io, appendLog(store, "WARNING", "newer"));
    const auto body = Json::parse(call("logs").body);
    ASSERT_EQ(body["entries"].size(), 2u);
    EXPECT_EQ(body["entries"][0]["message"], "newer");
    EXPECT_EQ(body["entries"][0]["level"], "WARNING");
    EXPECT_EQ(body["entries"][1]["message"], "older");
    std::vector<std::string> keys;
    for (const auto& [key, value] : body["entries"][0].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "level", "message"}));
}

TEST_F(RouteTableTest, ScheduledPowerCommandsUseTheClampedDelay) {
    struct Case {
        std::string route;
        std::string flag;
        std::string delay;
        std::string answer;
        std::string log;
    };
    // No delay becomes 15 seconds, 999 is cut to 300, and "030" is sent on as 30. The answer
    // reports the delay actually used, not the one requested.
    const std::vector<Case> cases = {
        {"shutdown", "/s", "15", R"({"scheduled":"shutdown","seconds":15})",
         "INFO Shutdown scheduled"},
        {"restart/0", "/r", "0", R"({"scheduled":"restart","seconds":0})",
         "INFO Restart scheduled"},
        {"restart/999", "/r", "300", R"({"scheduled":"restart","seconds":300})",
         "INFO Restart scheduled"},
        {"shutdown/030", "/s", "30", R"({"scheduled":"shutdown","seconds":30})",
         "INFO Shutdown scheduled"},
    };
    for (const auto& c : cases) {
        // The runner is shared by all cases; without clearing, the count of one call below would
        // fail from the second case on.
        runner.calls.clear();
        const auto answer = call(c.route);
        EXPECT_EQ(answer.status, 200) << c.route;
        EXPECT_EQ(answer.body, c.answer) << c.route;
        // Stops the test if nothing was recorded, since the next lines read calls[0].
        ASSERT_EQ(runner.calls.size(), 1u);
        EXPECT_EQ(runner.calls[0].program, "shutdown.exe");
        EXPECT_EQ(runner.calls[0].args, (std::vector<std::string>{c.flag, "/f", "/t", c.delay, "/c",
                                                                  "quillarno request"}));
        EXPECT_EQ(logLines().back(), c.log);
    }
}

TEST_F(RouteTableTest, RefusedShutdownAnswers500WithTheErrorOutput) {
    // A nonzero exit code turns into status 500, and the program's error output follows the fixed
    // prefix in the body.
    runner.willReturn({1190, "", "A system shutdown has already been scheduled.(1190)"});
    const auto answer = call("restart/20");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(answer.body,
              "Power command failed: A system shutdown has already been scheduled.(1190)");
    // The complete log: a refused command leaves an error entry and no "scheduled" entry beside
    // it.
    EXPECT_EQ(logLines(), std::vector<std::string>{"ERROR Power command failed: restart"});
}

TEST_F(RouteTableTest, ImmediatePowerCommandsAnswerFirstAndIgnoreFailures) {
    struct Case {
        std::string route;
        std::string program;
        std::vector<std::string> args;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"lock", "rundll32.exe", {"user32.dll,LockWorkStation"}, "INFO PC lock requested"},
        {"sleep",
         "rundll32.exe",
         {"powrprof.dll,SetSuspendState", "0,1,0"},
         "INFO PC sleep requested"},
        {"cancel", "shutdown.exe", {"/a"}, "INFO Shutdown or restart cancelled"},
    };
    for (const auto& c : cases) {
        runner.calls.clear();
        // The command is set to fail with exit code 5. The answer is already decided by then, and
        // the log still records the request at INFO.
        runner.willReturn({5, "", "failed"});
        auto answer = call(c.route);
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(answer.body.empty());
        EXPECT_TRUE(answer.contentType.empty());
        // Checked between call and finish, the only moment at which a command run too early can be
        // told from a deferred one.
        EXPECT_TRUE(runner.calls.empty()) << "the command must wait for the answer to be sent";
        finish(answer);
        ASSERT_EQ(runner.calls.size(), 1u);
        EXPECT_EQ(runner.calls[0].program, c.program);
        EXPECT_EQ(runner.calls[0].args, c.args);
        EXPECT_EQ(logLines().back(), c.log);
    }
}

// A log entry that cannot be stored (here the stored log is not a list) changes neither an answer
// the route has decided nor whether an immediate command runs.
TEST_F(RouteTableTest, AFailedLogWriteKeepsTheDecidedAnswer) {
    // Valid JSON in which "logs" is a string, so reading the configuration works but adding an
    // entry does not.
    test::writeFile(store.configFile(), R"({"logs":"x"})");
    struct Case {
        std::string route;
        std::optional<platform::ProcessResult> result;
        int status;
        std::string body;
    };
    // Cases with a result start a program before they answer. The malformed end-task and end-app
    // routes are answered with 400, and lock and cancel run their command after the answer.
    const std::vector<Case> cases = {
        {"shutdown/30", platform::ProcessResult{0, "", ""}, 200,
         R"({"scheduled":"shutdown","seconds":30})"},
        {"restart", platform::ProcessResult{1190, "", "Already scheduled."}, 500,
         "Power command failed: Already scheduled."},
        {"end-task/42/!", std::nullopt, 400,
         platform::kWindowsBuild
             ? "Windows refused this process. It may be protected, already closed, or require "
               "administrator access."
             : "The system refused this process. It may be protected, already closed, or require "
               "administrator access."},
        {"end-app/!!", std::nullopt, 400,
         "Could not close this application group: Invalid application group."},
        {"lock", std::nullopt, 200, ""},
        {"cancel", std::nullopt, 200, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        runner.calls.clear();
        if (c.result) {
            runner.willReturn(*c.result);
        }
        // Declared outside the try block so that the checks below can read it even if the call
        // throws.
        http::Response answer;
        ::testing::internal::CaptureStderr();
        try {
            answer = call(c.route);
            finish(answer);
        } catch (const std::exception& e) {
            // Records the failure and carries on, so the capture of stderr is still ended below;
            // GoogleTest allows only one such capture at a time.
            ADD_FAILURE() << "escaped: " << e.what();
        }
        const std::string debug = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        // The failed log write is not silent: its reason appears on stderr.
        EXPECT_NE(debug.find("The stored agent log is not a list."), std::string::npos) << debug;
        if (c.route == "lock" || c.route == "cancel") {
            EXPECT_EQ(runner.calls.size(), 1u) << "the command still runs after its answer";
        }
    }
    // The malformed file must survive unchanged, not be replaced by a new log.
    EXPECT_EQ(test::readFile(store.configFile()), R"({"logs":"x"})");
}

// A program that cannot be started differs from one that exits with an error: the exception passes
// through dispatch and no 500 answer is made here.
TEST_F(RouteTableTest, AProgramThatCannotStartEscapesTheRoute) {
    runner.willFailToStart();
    EXPECT_THROW(call("shutdown"), std::runtime_error);
}

TEST(PowerCommands, LinuxEquivalentsKeepTheDelayAndCanBeCancelled) {
    using platform::PowerAction;
    // A delay of 30 becomes a systemd timer with a fixed unit name. AccuracySec is set because a
    // timer may by default fire up to a minute late, which is too coarse for delays in seconds.
    const auto shutdown = platform::linuxPowerCommand(PowerAction::Shutdown, 30);
    EXPECT_EQ(shutdown.program, "systemd-run");
    EXPECT_EQ(shutdown.args, (std::vector<std::string>{
                                 "--user", "--unit=tessaran-power", "--on-active=30s",
                                 "--timer-property=AccuracySec=1s", "systemctl", "poweroff"}));
    EXPECT_EQ(platform::linuxPowerCommand(PowerAction::Restart, 5).args.back(), "reboot");
    // With delay 0 systemctl is called directly and no timer is created.
    const auto now = platform::linuxPowerCommand(PowerAction::Restart, 0);
    EXPECT_EQ(now.program, "systemctl");
    EXPECT_EQ(now.args, std::vector<std::string>{"reboot"});
    const auto cancel = platform::linuxPowerCommand(PowerAction::Cancel, 0);
    // Must name the same unit, in the same user manager, as the delayed command above; if only one
    // of them changes, cancelling no longer reaches the timer.
    EXPECT_EQ(cancel.args, (std::vector<std::string>{"--user", "stop", "tessaran-power.timer"}));
    EXPECT_EQ(platform::linuxPowerCommand(PowerAction::Sleep, 0).args,
              std::vector<std::string>{"suspend"});
    EXPECT_EQ(platform::linuxPowerCommand(PowerAction::Lock, 0).program, "loginctl");
}

}  // namespace
}  // namespace tessaran::agent
