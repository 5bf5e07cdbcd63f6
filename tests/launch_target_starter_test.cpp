/*
 * Checks how a launch target becomes a process to start on Windows and Linux, and that the system
 * runner really detaches what it starts. The Windows tests build a ProcessSpec and feed its
 * command line to a small model of how cmd.exe reads it, to show that the target comes out
 * unchanged. The Linux tests compare program and arguments directly. The last tests start real
 * programs and look at files, /proc and error codes, so they need a system with sh and /proc.
 */
#include "app/platform/launch_target_starter.hpp"
#include "app/core/errors.hpp"
#include "support/fake_process_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace tessaran::platform {
namespace {

using namespace std::chrono_literals;

TEST(WindowsLaunchTargets, StartGoesThroughCmdWithTheTargetInItsEnvironment) {
    struct Case {
        std::string target;
        bool minimized;
        std::vector<std::string> args;
        std::string line;
    };
    // The line is the same for all targets because it names a variable instead of holding the
    // target. /d skips AutoRun commands, /e:on turns on the command extensions, and /v:off keeps
    // exclamation marks literal. start takes its first quoted argument as a window title, so the
    // empty pair of quotes must stay or the quoted target would be taken as the title.
    const std::string plain = R"(cmd.exe /d /e:on /v:off /c start "" "%TESSARAN_LAUNCH_TARGET%")";
    const std::string minimized =
        R"(cmd.exe /d /e:on /v:off /c start "" /min "%TESSARAN_LAUNCH_TARGET%")";
    const std::vector<Case> cases = {
        {"C:\\Users\\Ana\\Desktop\\Notes.lnk",
         true,
         {"/d", "/e:on", "/v:off", "/c", "start", "\"\"", "/min",
          "C:\\Users\\Ana\\Desktop\\Notes.lnk"},
         minimized},
        {"steam://rungameid/570",
         false,
         {"/d", "/e:on", "/v:off", "/c", "start", "\"\"", "steam://rungameid/570"},
         plain},
        {"https://example.com/?a=1&b=%41%%PATH%!x!",
         false,
         {"/d", "/e:on", "/v:off", "/c", "start", "\"\"",
          "https://example.com/?a=1&b=%41%%PATH%!x!"},
         plain},
    };
    for (const auto& c : cases) {
        const auto spec = windowsStartTargetCommand(c.target, c.minimized);
        EXPECT_EQ(spec.program, "cmd.exe");
        // The argument list carries the target itself, while windowsCommandLine carries the
        // variable reference and env its value. The three have to agree, so each is compared.
        EXPECT_EQ(spec.args, c.args);
        EXPECT_EQ(spec.windowsCommandLine, c.line);
        EXPECT_EQ(spec.env, (std::vector<std::pair<std::string, std::string>>{
                                {"TESSARAN_LAUNCH_TARGET", c.target}}));
    }
}

TEST(WindowsLaunchTargets, LinksGoToTheUrlHandlerUnquoted) {
    const auto spec = windowsOpenLinkCommand("https://example.com/a?b=1&c=2");
    EXPECT_EQ(spec.program, "rundll32.exe");
    EXPECT_EQ(spec.args, (std::vector<std::string>{"url.dll,FileProtocolHandler",
                                                   "https://example.com/a?b=1&c=2"}));
    // With no command line of its own, the link travels as a plain argument. It does not pass
    // through cmd.exe, so the ampersand needs no quoting.
    EXPECT_FALSE(spec.windowsCommandLine);
}

TEST(WindowsLaunchTargets, TargetsThatCannotPassUnchangedAreRefused) {
    // A quote would close the quoted argument early, and a line break would end the command. The
    // 8200 characters exceed the 8191 that a cmd.exe command line can hold. A tab and an empty
    // target are refused as well. The size is printed on failure because the control characters
    // would be hard to read.
    for (const auto& target :
         std::vector<std::string>{"tessarantest://a\"b", "C:\\a\nb.lnk", "C:\\a\rb.lnk",
                                  "C:\\a\tb.lnk", "", std::string(8200, 'a')}) {
        EXPECT_THROW(windowsStartTargetCommand(target, false), FormatError) << target.size();
    }
}

// cmd.exe's reading of a /c line as documented for Windows: one pass of percent expansion of
// defined names (the inserted text is not scanned again), then carets outside quotes, where an
// unescaped & | < > ( ) would end or redirect the command.
std::optional<std::string> cmdReads(const std::string& line,
                                    const std::map<std::string, std::string>& environment) {
    std::string expanded;
    for (std::size_t i = 0; i < line.size();) {
        // A percent sign opens a name only if another one follows; without a partner it is copied
        // as it stands.
        const auto close = line[i] == '%' ? line.find('%', i + 1) : std::string::npos;
        if (close != std::string::npos) {
            const std::string name = line.substr(i + 1, close - i - 1);
            // The part after a colon is a substring or replace modifier, so %PATH:~0,1% is looked
            // up as PATH. The model inserts the whole value, which is enough to make an expansion
            // visible.
            const auto known = environment.find(name.substr(0, name.find(':')));
            if (known != environment.end()) {
                expanded += known->second;
                i = close + 1;
                continue;
            }
        }
        // For an unknown name just the opening percent is copied, so its closing one may open the
        // next name. With PATH defined as C:\Windows, %x%PATH% becomes %xC:\Windows.
        expanded.push_back(line[i++]);
    }
    std::string parsed;
    bool quoted = false;
    for (std::size_t i = 0; i < expanded.size(); ++i) {
        const char c = expanded[i];
        if (quoted) {
            // Between quotes, operators and carets are ordinary characters, and the closing quote
            // is kept in the result. This is what protects a target such as C:\R&D once it has
            // been inserted.
            quoted = c != '"';
            parsed.push_back(c);
        } else if (c == '^' && i + 1 < expanded.size()) {
            // The caret is dropped and the next character taken literally: a^&b reads as a&b,
            // while a&b without the caret gives nullopt below. A caret at the very end has nothing
            // to escape and is kept.
            parsed.push_back(expanded[++i]);
        } else if (std::string("&|<>()").find(c) != std::string::npos) {
            return std::nullopt;
        } else {
            quoted = c == '"';
            parsed.push_back(c);
        }
    }
    return parsed;
}

TEST(WindowsLaunchTargets, HostileTargetsReachStartUnchanged) {
    // The list mixes shell operators, carets, exclamation marks and percent signs in pairs, alone
    // and with modifiers. One target spells out the carrier variable itself, which would show up
    // if inserted text were expanded a second time.
    const std::vector<std::string> targets = {
        "C:\\Program Files\\My App\\app.lnk",
        "https://example.com/search?q=a&b=c|d",
        "tessarantest://%PATH%",
        "tessarantest://%%PATH%%",
        "tessarantest://%=C:%",
        "tessarantest://%A%%b%",
        "tessarantest://%PATH:~0,1%%PATH:a=b%",
        "tessarantest://%TESSARAN_LAUNCH_TARGET%",
        "tessarantest://x%",
        "tessarantest://%^%",
        "C:\\R&D (x86)\\a^b^^c.lnk",
        "C:\\<>|&&||.lnk",
        "C:\\bang!PATH!.lnk",
        "C:\\Spiele\\\xc3\xa4 %PATH% (\xd8\xb3).lnk",
    };
    for (const auto& target : targets) {
        for (const bool minimized : {false, true}) {
            const auto spec = windowsStartTargetCommand(target, minimized);
            ASSERT_TRUE(spec.windowsCommandLine);
            const std::string& line = *spec.windowsCommandLine;
            EXPECT_EQ(line.find(target), std::string::npos) << "the target is in the line";
            // PATH, A and b are names that occur in the targets, defined with values that differ
            // from their spelling. If a target were expanded, the result would no longer match.
            std::map<std::string, std::string> environment = {
                {"PATH", "C:\\Windows"}, {"A", "expanded"}, {"=C:", "C:\\"}, {"b", "expanded"}};
            // Added last, as the child's own variables take precedence over inherited ones of the
            // same name.
            for (const auto& [name, value] : spec.env) {
                environment[name] = value;
            }
            const std::string prefix = "cmd.exe /d /e:on /v:off /c ";
            ASSERT_TRUE(line.starts_with(prefix)) << line;
            // The model covers what cmd.exe reads after /c, so the program name and switches are
            // cut off first.
            const auto read = cmdReads(line.substr(prefix.size()), environment);
            ASSERT_TRUE(read) << "the line splits: " << line;
            EXPECT_EQ(*read, std::string("start \"\" ") + (minimized ? "/min " : "") + "\"" +
                                 target + "\"")
                << target;
        }
    }
}

TEST(WindowsLaunchTargets, TheStarterStartsDetached) {
    test::FakeProcessRunner runner;
    auto starter = makeWindowsLaunchTargetStarter(runner);
    starter->startTarget("C:\\a.lnk", true);
    starter->openLink("https://example.com/");
    ASSERT_EQ(runner.detached.size(), 2u);
    // Both starts must use the detached way; an entry in calls would mean the runner was used in
    // another way.
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(runner.detached[0].windowsCommandLine,
              R"(cmd.exe /d /e:on /v:off /c start "" /min "%TESSARAN_LAUNCH_TARGET%")");
    EXPECT_EQ(runner.detached[0].args.back(), "C:\\a.lnk");
    EXPECT_EQ(runner.detached[1].program, "rundll32.exe");
}

TEST(LinuxLaunchTargets, TheSessionOpenerGetsTheTargetAsOneArgument) {
    struct Case {
        std::string target;
        std::string program;
        std::vector<std::string> args;
    };
    // A .desktop file goes to gio launch, with the ending matched in either case, and other
    // targets go to xdg-open. The text with a semicolon and $(id) stays one argument, as no shell
    // reads it. A target of -h gets ./ in front so that xdg-open does not take it for an option.
    const std::vector<Case> cases = {
        {"/usr/share/applications/org.gnome.Calculator.desktop",
         "gio",
         {"launch", "/usr/share/applications/org.gnome.Calculator.desktop"}},
        {"/home/ana/Desktop/Game.DESKTOP", "gio", {"launch", "/home/ana/Desktop/Game.DESKTOP"}},
        {"/home/ana/My Notes; rm -rf ~ $(id).txt",
         "xdg-open",
         {"/home/ana/My Notes; rm -rf ~ $(id).txt"}},
        {"steam://rungameid/570", "xdg-open", {"steam://rungameid/570"}},
        {"-h", "xdg-open", {"./-h"}},
        {".desktop", "xdg-open", {".desktop"}},
    };
    test::FakeProcessRunner runner;
    auto starter = makeLinuxLaunchTargetStarter(runner);
    for (const auto& c : cases) {
        const auto spec = linuxStartTargetCommand(c.target);
        EXPECT_EQ(spec.program, c.program) << c.target;
        EXPECT_EQ(spec.args, c.args) << c.target;
        // Linux has no counterpart to /min here: both values of the flag must give the same
        // command.
        for (const bool minimized : {false, true}) {
            starter->startTarget(c.target, minimized);
            EXPECT_EQ(runner.detached.back().program, c.program);
            EXPECT_EQ(runner.detached.back().args, c.args);
        }
    }
    starter->openLink("https://example.com/?a=1&b=2");
    EXPECT_EQ(runner.detached.back().program, "xdg-open");
    EXPECT_EQ(runner.detached.back().args,
              std::vector<std::string>{"https://example.com/?a=1&b=2"});
    EXPECT_TRUE(runner.calls.empty());
}

// Zombie children of this process, by process id.
std::set<int> zombieChildren() {
    std::set<int> zombies;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        // Process directories in /proc have names made of digits alone; entries such as "self" or
        // "meminfo" are passed over, which also keeps std::stoi below from throwing on them.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto stat = test::readFile(entry.path() / "stat");
        // The second field is the program name in brackets, and it may itself contain spaces or
        // brackets. Searching from the end finds the real close: in "412 (a) b) Z 77" the state is
        // Z and the parent 77.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == ::getpid() && state == 'Z') {
            zombies.insert(std::stoi(name));
        }
    }
    return zombies;
}

// Polls up to 200 times with 10 ms between, so about two seconds at most, and looks once more at
// the end so that a file appearing during the last sleep still counts.
bool waitFor(const std::filesystem::path& file) {
    for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return std::filesystem::exists(file);
}

TEST(DetachedStart, TheProgramRunsWithItsArgumentsAndLeavesNoZombie) {
    test::TempDir dir;
    // Children left by earlier tests in the same process may already be zombies, so the set is
    // recorded first and just the new ones are counted below.
    const auto before = zombieChildren();
    auto runner = makeSystemProcessRunner();
    ProcessSpec spec;
    spec.program = "sh";
    // After the script, sh takes its next argument as $0, so the text is $1 and the output path
    // $2. The script writes to a .tmp name and then renames it, so waitFor cannot see the file
    // before its content is complete.
    spec.args = {"-c",
                 "printf '%s|%s' \"$1\" \"$TESSARAN_CHECK\" > \"$2.tmp\"; mv \"$2.tmp\" \"$2\"",
                 "sh", "two words & more", (dir / "ran").string()};
    spec.env = {{"TESSARAN_CHECK", "from the agent"}};
    runner->startDetached(spec);
    ASSERT_TRUE(waitFor(dir / "ran"));
    EXPECT_EQ(test::readFile(dir / "ran"), "two words & more|from the agent");
    std::this_thread::sleep_for(100ms);  // the program has written its file and is ending
    std::set<int> added;
    for (const int pid : zombieChildren()) {
        if (!before.contains(pid)) {
            added.insert(pid);
        }
    }
    EXPECT_TRUE(added.empty()) << added.size() << " zombie children left";
}

TEST(DetachedStart, AProgramThatCannotRunThrows) {
    test::TempDir dir;
    auto runner = makeSystemProcessRunner();
    ProcessSpec missing;
    missing.program = "tessaran-no-such-program";
    EXPECT_THROW(runner->startDetached(missing), std::runtime_error);

    // Found, but exec refuses it: the error comes back from the grandchild.
    const auto notExecutable = dir / "not-executable";
    // With mode 0644 the file has no execute bit, so exec fails with EACCES even for root.
    test::writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
    ::chmod(notExecutable.c_str(), 0644);
    ProcessSpec refused;
    // The full path contains slashes, so no search through PATH takes place and the failure is
    // about this file.
    refused.program = notExecutable.string();
    try {
        runner->startDetached(refused);
        ADD_FAILURE() << "the start did not throw";
    } catch (const std::system_error& error) {
        // The error number of the failed exec has to arrive in the caller, not just the fact that
        // something failed.
        EXPECT_EQ(error.code().value(), EACCES);
    }
}

}  // namespace
}  // namespace tessaran::platform
