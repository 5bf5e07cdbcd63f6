/*
 * Exercises the listing and closing of processes through /proc against real child processes. The
 * fixture starts `sleep` under invented names, waits until the kernel shows each name, and passes
 * the process ids to a RunningApps instance. The tests then check what is listed, what is refused,
 * and how a close moves from SIGTERM to SIGKILL after a grace time. Refusals for a single process
 * come back as false, while those for a group arrive as exceptions.
 */
#include "app/running_apps/running_apps.hpp"
#include "support/async.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

namespace tessaran::actions {
namespace {

namespace fs = std::filesystem;

// Takes the first executable match in the order of PATH. An unset PATH is treated as empty, and
// finding nothing throws, so a missing tool shows up as an error and not as a skipped test.
fs::path findProgram(const std::string& name) {
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    std::string dir;
    while (std::getline(path, dir, ':')) {
        const auto candidate = fs::path(dir) / name;
        // An empty entry would give a bare relative name, looked up in the current directory, so
        // it is passed over.
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error(name + " is not on the search path");
}

std::string uniqueName() {
    std::random_device device;
    std::ostringstream name;
    // At most 3 + 7 = 10 characters, since the remainder is below 2^28. Linux cuts a process name
    // to 15 bytes, so the name survives whole, even with two bytes added.
    name << "tsr" << std::hex << device() % 0x10000000u;
    return name.str();
}

// Only children of the test ever carry the names it makes up, so only they can be closed.
struct ProcfsRunningAppsTest : ::testing::Test {
    // Declared before the children, so they are destroyed first, while the folder with their links
    // and output files still exists.
    test::TempDir dir;
    boost::asio::io_context io;
    // Held by pointer so that the references returned by spawnNamed stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<test::ChildProcess>> children;

    // A `sleep 60` whose process name is the given one.
    test::ChildProcess& spawnNamed(const std::string& name, bool ignoreTerm = false) {
        const auto alias = dir / name;
        // Several children may share one name; the link is made for the first and used again by
        // the others.
        if (!fs::exists(alias)) {
            // The kernel names a process after the file name passed to exec, not after the link's
            // target, so running `sleep` through this link gives it the chosen name.
            fs::create_symlink(findProgram("sleep"), alias);
        }
        // The running number keeps the output files of children with the same name apart.
        const auto output = dir / (name + std::to_string(children.size()) + ".out");
        if (ignoreTerm) {
            // An ignored signal stays ignored across exec, so the resulting `sleep` does not react
            // to SIGTERM. The exec also keeps the process id, so child.pid() refers to the renamed
            // process and not to a shell around it.
            children.push_back(std::make_unique<test::ChildProcess>(
                findProgram("sh"),
                std::vector<std::string>{"-c", "trap '' TERM; exec \"$0\" 60", alias.string()},
                std::vector<std::string>{}, output));
        } else {
            children.push_back(std::make_unique<test::ChildProcess>(
                alias, std::vector<std::string>{"60"}, std::vector<std::string>{}, output));
        }
        auto& child = *children.back();
        // Wait for exec to give the child its name.
        const auto commFile = fs::path("/proc") / std::to_string(child.pid()) / "comm";
        // Polls for up to 250 * 20 ms = 5 seconds. For a child that ignores SIGTERM, the name
        // appears only after the trap is in place, so a test may signal it as soon as this
        // returns.
        for (int i = 0; i < 250 && test::readFile(commFile) != name + "\n"; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(test::readFile(commFile), name + "\n");
        return child;
    }

    // A wait of zero milliseconds only polls: no exit status yet means the child is still running.
    static bool running(test::ChildProcess& child) {
        return !child.waitForExit(std::chrono::milliseconds(0)).has_value();
    }

    // Chooses which ids count as the agent and how long a process may take to end before it is
    // killed; tests that reach the forced step pass a shorter grace.
    std::unique_ptr<RunningApps> withAgent(
        std::vector<std::int64_t> agentIds,
        std::chrono::milliseconds grace = std::chrono::milliseconds(2000)) {
        ProcfsOptions options;
        options.grace = grace;
        options.agentProcessIds = std::move(agentIds);
        return makeProcfsRunningApps(std::move(options));
    }
};

TEST(LinuxProtectedProcesses, SystemSessionAndAgent) {
    // Names are trimmed before the comparison, as " Xorg " shows. "systemd-journal" is the form in
    // which Linux reports the 16-character systemd-journald after its cut to 15.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"systemd", true},
        {"systemd-journal", true},
        {"systemd-logind", true},
        {"init", true},
        {" Xorg ", true},
        {"Xwayland", true},
        {"gnome-shell", true},
        {"plasmashell", true},
        {"sshd", true},
        {"pipewire", true},
        {"pulseaudio", true},
        {"dbus-daemon", true},
        {"tessaran_control", true},
        {"firefox", false},
        {"steam", false},
        {"bash", false},
        {"sleep", false},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(isProtectedOnLinux(name), expected) << name;
    }
}

TEST_F(ProcfsRunningAppsTest, ListsChildrenAndNeverOffersTheAgentOrProtectedNames) {
    const auto name = uniqueName();
    auto& child = spawnNamed(name);
    auto& display = spawnNamed("Xorg");
    auto apps = makeProcfsRunningApps();
    const auto list = test::runUntilDone(io, apps->readRunningApps());

    // Returns a pointer into the list, or null if the id is not listed, so results are asserted
    // before they are read.
    auto find = [&](std::int64_t id) -> const RunningApp* {
        for (const auto& app : list) {
            if (app.id == id) {
                return &app;
            }
        }
        return nullptr;
    };
    const auto* listed = find(child.pid());
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->name, name);
    EXPECT_EQ(listed->title, "Background process");
    EXPECT_FALSE(listed->hasWindow);
    EXPECT_TRUE(listed->canClose);
    EXPECT_GT(listed->memoryMb, 0.0);
    // Memory is rounded to one decimal: 3.27 would become round(32.7) / 10 = 3.3.
    EXPECT_DOUBLE_EQ(listed->memoryMb, std::round(listed->memoryMb * 10) / 10);

    // A protected process is still listed; it is only marked as one that cannot be closed.
    ASSERT_NE(find(display.pid()), nullptr);
    EXPECT_FALSE(find(display.pid())->canClose);
    ASSERT_NE(find(::getpid()), nullptr);
    EXPECT_FALSE(find(::getpid())->canClose);
    // The parent may be absent from the list, so the check applies only if it is there.
    EXPECT_FALSE(find(::getppid()) && find(::getppid())->canClose);
    // Kernel threads are not applications.
    EXPECT_EQ(find(2), nullptr);

    // Checks the order of neighbours: entries that can be closed come first, and within each group
    // the larger memory comes first. Starting at 1 also makes an empty list harmless.
    for (std::size_t i = 1; i < list.size(); ++i) {
        const auto& a = list[i - 1];
        const auto& b = list[i];
        EXPECT_GE(a.canClose, b.canClose) << i;
        if (a.canClose == b.canClose) {
            EXPECT_GE(a.memoryMb, b.memoryMb) << i;
        }
    }
}

// Any local program picks its own name, bytes that are not UTF-8 included; the list is still
// answered, with those bytes shown as U+FFFD.
TEST_F(ProcfsRunningAppsTest, NamesThatAreNotUtf8AreListedReadably) {
    const auto name = uniqueName();
    // Neither 0xFF nor 0xFE can occur in UTF-8, so each is replaced on its own, giving two U+FFFD
    // or six bytes.
    auto& child = spawnNamed(name + "\xff\xfe");
    auto apps = makeProcfsRunningApps();
    const auto list = test::runUntilDone(io, apps->readRunningApps());
    Json answer = Json::array();
    const RunningApp* listed = nullptr;
    for (const auto& app : list) {
        answer.push_back(app.toJson());
        if (app.id == child.pid()) {
            listed = &app;
        }
    }
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->name, name + "\xEF\xBF\xBD\xEF\xBF\xBD");
    // The array holds every listed process, so one name that cannot be serialised would fail the
    // whole answer.
    EXPECT_NO_THROW(answer.dump());
}

TEST_F(ProcfsRunningAppsTest, RefusalsLeaveTheProcessRunning) {
    const auto name = uniqueName();
    auto& child = spawnNamed(name);
    auto& display = spawnNamed("Xorg");
    auto& agent = spawnNamed(uniqueName());
    // A third child is declared to be the agent. Its name is not protected, so the refusal can
    // come only from its id.
    auto apps = withAgent({::getpid(), ::getppid(), agent.pid()});
    struct Case {
        std::string what;
        std::int64_t id;
        std::optional<std::string> name;
        bool requireWindow;
    };
    // The first case demands a window the child does not have, and the second gives a name that
    // differs from the process with that id. Ids 0 and -1 matter because kill would take them as
    // the caller's process group and as every process it may signal. The last id does not fit in
    // 32 bits: narrowed, it would become 1215752191 and could mean another process.
    const std::vector<Case> cases = {
        {"no window, no name", child.pid(), std::nullopt, true},
        {"another name", child.pid(), "firefox", false},
        {"a protected name", display.pid(), "Xorg", false},
        {"the agent itself", agent.pid(), std::nullopt, false},
        {"id 0", 0, std::nullopt, false},
        {"a negative id", -1, std::nullopt, false},
        {"an id beyond any process", 99999999999, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(test::runUntilDone(io, apps->endRunningApp(c.id, c.name, c.requireWindow)))
            << c.what;
    }
    EXPECT_TRUE(running(child));
    EXPECT_TRUE(running(display));
    EXPECT_TRUE(running(agent));
}

TEST_F(ProcfsRunningAppsTest, ClosesPolitelyAndForcesAfterTheGrace) {
    const auto name = uniqueName();
    auto& polite = spawnNamed(name);
    auto& stubborn = spawnNamed(name, true);
    auto apps = withAgent({::getpid(), ::getppid()}, std::chrono::milliseconds(300));

    // The upper-case form shows that the name is compared without regard to case.
    std::string upper = name;
    for (auto& ch : upper) {
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    }
    EXPECT_TRUE(test::runUntilDone(io, apps->endRunningApp(polite.pid(), upper, false)));
    // An end by signal is reported the way a shell does, as 128 plus its number: 143 for SIGTERM
    // and 137 for SIGKILL.
    EXPECT_EQ(polite.waitForExit(std::chrono::seconds(5)), 128 + SIGTERM);
    // Both children have the same name, so closing by id must leave the second one alone.
    EXPECT_TRUE(running(stubborn));

    // Ignores SIGTERM, so it lasts through the 300 ms grace and is then killed; that still counts
    // as closed.
    EXPECT_TRUE(test::runUntilDone(io, apps->endRunningApp(stubborn.pid(), name, false)));
    EXPECT_EQ(stubborn.waitForExit(std::chrono::seconds(5)), 128 + SIGKILL);

    // Both have ended now.
    EXPECT_FALSE(test::runUntilDone(io, apps->endRunningApp(polite.pid(), name, false)));
}

TEST_F(ProcfsRunningAppsTest, ClosesEveryProcessOfAGroup) {
    const auto name = uniqueName();
    auto& first = spawnNamed(name);
    auto& second = spawnNamed(name);
    auto& stubborn = spawnNamed(name, true);
    auto& other = spawnNamed(uniqueName());
    auto apps = withAgent({::getpid(), ::getppid()}, std::chrono::milliseconds(300));

    const auto result = test::runUntilDone(io, apps->endRunningAppGroup(name));
    // All three count as closed, whether they ended on SIGTERM or had to be killed after the
    // grace.
    EXPECT_EQ(result.closed, 3);
    EXPECT_EQ(result.remaining, 0);
    EXPECT_EQ(first.waitForExit(std::chrono::seconds(5)), 128 + SIGTERM);
    EXPECT_EQ(second.waitForExit(std::chrono::seconds(5)), 128 + SIGTERM);
    EXPECT_EQ(stubborn.waitForExit(std::chrono::seconds(5)), 128 + SIGKILL);
    EXPECT_TRUE(running(other));

    try {
        test::runUntilDone(io, apps->endRunningAppGroup(name));
        // Reached only if no exception came; it records a failure without throwing, so the catch
        // below does not hide it.
        ADD_FAILURE() << "closed a group that is not running";
    } catch (const CloseFailed& e) {
        EXPECT_EQ(std::string(e.what()), "None of its processes are running.");
    }
}

TEST_F(ProcfsRunningAppsTest, UnsafeOrProtectedGroupsAreRefused) {
    auto& display = spawnNamed("Xorg");
    auto apps = withAgent({::getpid(), ::getppid()});
    // Protected names are matched in either case, and empty names, names with a space or slash,
    // and one of 81 characters are refused as well. They give CloseRefused even where no such
    // process runs, not the "None of its processes are running." failure.
    for (const std::string& name :
         std::vector<std::string>{"Xorg", "xorg", "systemd-logind", "tessaran_control", "my app",
                                  "", "a/b", std::string(81, 'a')}) {
        try {
            test::runUntilDone(io, apps->endRunningAppGroup(name));
            ADD_FAILURE() << "accepted \"" << name << '"';
        } catch (const CloseRefused& e) {
            EXPECT_EQ(std::string(e.what()), kCannotCloseHere);
        }
    }
    EXPECT_TRUE(running(display));
}

}  // namespace
}  // namespace tessaran::actions
