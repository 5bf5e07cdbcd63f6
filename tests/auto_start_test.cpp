/*
 * Checks how the agent is registered to start at login: on Windows as a registry value written by
 * reg.exe, elsewhere as a desktop entry file. The registry tests use a fake process runner, so
 * they inspect the recorded calls and feed back chosen results without touching a registry. The
 * desktop entry tests write real files, but below a temporary folder that the environment
 * variables are pointed at.
 */
#include "app/platform/auto_start.hpp"
#include "app/platform/windows_command_line.hpp"
#include "support/async.hpp"
#include "support/fake_process_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace tessaran::platform {
namespace {

namespace asio = boost::asio;

// Windows starts the programs listed here when the current user signs in.
const std::string kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct RegistryAutoStartTest : ::testing::Test {
    asio::io_context io;
    // Has to precede autoStart, which is made with this runner.
    test::FakeProcessRunner runner;
    std::unique_ptr<AutoStart> autoStart = makeWindowsAutoStart(
        runner, std::filesystem::path("C:\\Program Files\\quillarno app\\tessaran_control.exe"));
};

TEST_F(RegistryAutoStartTest, EnableWritesTheQuotedExecutableAndAgentSwitch) {
    test::runUntilDone(io, autoStart->enable());
    ASSERT_EQ(runner.calls.size(), 1u);
    const auto& call = runner.calls[0];
    EXPECT_EQ(call.program, "reg.exe");
    // The stored value keeps its own quotes because the path contains spaces; /f makes reg.exe
    // overwrite an existing value without asking.
    const std::vector<std::string> expected = {
        "ADD", kRunKey,  "/v", "TessaranAgent",
        "/t",  "REG_SZ", "/d", "\"C:\\Program Files\\quillarno app\\tessaran_control.exe\" --agent",
        "/f"};
    EXPECT_EQ(call.args, expected);
    EXPECT_TRUE(call.env.empty());
    EXPECT_TRUE(call.standardInput.empty());
    // The command line reg.exe receives carries the value as one argument, quotes escaped.
    EXPECT_EQ(windowsCommandLine(call.program, call.args),
              "reg.exe ADD " + kRunKey +
                  " /v TessaranAgent /t REG_SZ /d \"\\\"C:\\Program Files\\quillarno "
                  "app\\tessaran_control.exe\\\" --agent\" /f");
}

TEST_F(RegistryAutoStartTest, EnableFailsWithTheErrorOutputOfRegExe) {
    struct Case {
        ProcessResult result;
        std::optional<std::string> error;
    };
    // The error text is the trimmed standard error with its inner line breaks kept. Standard
    // output is left out, as "partial" shows, and an empty standard error is replaced by a
    // sentence naming the exit code.
    const std::vector<Case> cases = {
        {{0, "The operation completed successfully.\r\n", ""}, std::nullopt},
        {{1, "", "ERROR: Access is denied.\r\n"}, "ERROR: Access is denied."},
        {{5, "", ""}, "reg.exe ended with exit code 5."},
        {{-1, "partial", "  ERROR: Invalid syntax.\r\nType \"REG ADD /?\" for usage.\r\n"},
         "ERROR: Invalid syntax.\r\nType \"REG ADD /?\" for usage."},
    };
    for (const auto& c : cases) {
        runner.willReturn(c.result);
        try {
            test::runUntilDone(io, autoStart->enable());
            // Reached only when enable() returned normally, which is right just for the case
            // without an expected error.
            EXPECT_FALSE(c.error) << "no failure for exit code " << c.result.exitCode;
        } catch (const AutoStartRefused& e) {
            // Stops the test before the empty optional would be dereferenced below.
            ASSERT_TRUE(c.error) << e.what();
            EXPECT_EQ(std::string(e.what()), *c.error);
            EXPECT_EQ(e.program(), "reg.exe");
        }
    }
    // One call per case: a failed enable() is not retried.
    EXPECT_EQ(runner.calls.size(), cases.size());
}

TEST_F(RegistryAutoStartTest, IsEnabledQueriesTheValueAndFollowsTheExitCode) {
    // The nonzero codes count as "not enabled" here, while enable() turns such codes into an
    // exception.
    for (const auto& [exitCode, enabled] :
         std::vector<std::pair<int, bool>>{{0, true}, {1, false}, {2, false}, {-1, false}}) {
        runner.willReturn({exitCode, "", exitCode == 0 ? "" : "ERROR: not found."});
        EXPECT_EQ(test::runUntilDone(io, autoStart->isEnabled()), enabled) << exitCode;
    }
    ASSERT_EQ(runner.calls.size(), 4u);
    for (const auto& call : runner.calls) {
        EXPECT_EQ(call.program, "reg.exe");
        EXPECT_EQ(call.args, (std::vector<std::string>{"QUERY", kRunKey, "/v", "TessaranAgent"}));
    }
}

TEST_F(RegistryAutoStartTest, AStartFailureOfRegExePropagates) {
    // Failing to start reg.exe is different from a nonzero exit code: isEnabled() throws too
    // instead of answering false.
    runner.willFailToStart();
    EXPECT_THROW(test::runUntilDone(io, autoStart->enable()), std::runtime_error);
    EXPECT_THROW(test::runUntilDone(io, autoStart->isEnabled()), std::runtime_error);
}

#ifndef _WIN32

// Sets environment variables for one test and restores them afterwards.
class EnvOverride {
public:
    void set(const char* name, const std::optional<std::string>& value) {
        // Only the first call for a name saves the old value. A test that changes XDG_CONFIG_HOME
        // again after SetUp would otherwise restore the temporary path.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            // Copied into a string at once, since the pointer from getenv may not survive the
            // setenv below.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvOverride() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    // An empty optional means the variable did not exist before, so it is removed again rather
    // than set to an empty string.
    std::map<std::string, std::optional<std::string>> saved_;
};

struct XdgAutoStartTest : ::testing::Test {
    test::TempDir dir;
    EnvOverride env;
    asio::io_context io;
    test::FakeProcessRunner runner;

    // Both variables are redirected so that enable() cannot write into the real autostart folder
    // of the user running the tests.
    void SetUp() override {
        env.set("HOME", (dir / "home").string());
        env.set("XDG_CONFIG_HOME", (dir / "config").string());
    }
    std::string execLine(const std::filesystem::path& entry) {
        const auto content = test::readFile(entry);
        // The leading line break ties the match to the start of a line, so a key such as TryExec
        // is not taken for it; start + 1 then skips that break.
        const auto start = content.find("\nExec=");
        if (start == std::string::npos) {
            return "";
        }
        return content.substr(start + 1, content.find('\n', start + 1) - start - 1);
    }
};

TEST_F(XdgAutoStartTest, WritesAnEntryWhoseExecLineQuotesTheExecutable) {
    struct Case {
        std::string executable;
        std::string exec;
    };
    // Two layers of escaping add up. Quoting the argument turns $ into \$, and the value's own
    // escaping doubles that backslash, giving \\$; a single backslash thus ends up as four. A
    // percent sign is doubled because Exec uses it for field codes, and a line break becomes the
    // two characters \n.
    const std::vector<Case> cases = {
        {"/opt/quillarno/tessaran_control", R"(Exec="/opt/quillarno/tessaran_control" --agent)"},
        {"/home/u/My Apps/50% \"quill\"/tessaran_control",
         R"(Exec="/home/u/My Apps/50%% \\"quill\\"/tessaran_control" --agent)"},
        {"/opt/a$b`c\\d/tessaran_control",
         R"(Exec="/opt/a\\$b\\`c\\\\d/tessaran_control" --agent)"},
        {"/opt/new\nline/tessaran_control", R"(Exec="/opt/new\nline/tessaran_control" --agent)"},
    };
    const auto entry = dir / "config" / "autostart" / "tessaran-agent.desktop";
    for (const auto& c : cases) {
        // Every pass overwrites the same entry file, so the content read after the loop belongs to
        // the last case.
        auto autoStart = makeSystemAutoStart(runner, c.executable);
        test::runUntilDone(io, autoStart->enable());
        EXPECT_TRUE(test::runUntilDone(io, autoStart->isEnabled()));
        EXPECT_EQ(execLine(entry), c.exec);
    }
    const auto content = test::readFile(entry);
    EXPECT_TRUE(content.starts_with("[Desktop Entry]\nType=Application\n")) << content;
    // The line break of the last path stayed inside the Exec value.
    EXPECT_EQ(content.find("\nline/"), std::string::npos) << content;
    // With XDG_CONFIG_HOME set, nothing is created under HOME.
    EXPECT_FALSE(std::filesystem::exists(dir / "home"));
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(XdgAutoStartTest, ReportsAMissingEntryAndFallsBackToHome) {
    auto autoStart = makeSystemAutoStart(runner, "/opt/quillarno/tessaran_control");
    EXPECT_FALSE(test::runUntilDone(io, autoStart->isEnabled()));

    // The same autoStart object is kept on purpose: the following calls find the new folder, so
    // the location is worked out per call and not when the object is made.
    env.set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_FALSE(test::runUntilDone(io, autoStart->isEnabled()));
    test::runUntilDone(io, autoStart->enable());
    const auto entry = dir / "home" / ".config" / "autostart" / "tessaran-agent.desktop";
    EXPECT_EQ(execLine(entry), R"(Exec="/opt/quillarno/tessaran_control" --agent)");
    EXPECT_TRUE(test::runUntilDone(io, autoStart->isEnabled()));

    // Deleting the file is enough to turn the start at login off; no other state remembers it.
    std::filesystem::remove(entry);
    EXPECT_FALSE(test::runUntilDone(io, autoStart->isEnabled()));
    // Asking while the entry was missing did not create the folder either.
    EXPECT_FALSE(std::filesystem::exists(dir / "config"));
}

#endif

}  // namespace
}  // namespace tessaran::platform
