/*
 * Exercises the configuration store against real files, folders and processes: the store tests
 * build a ConfigStore on a fresh temporary folder, drive it through its public calls and then
 * inspect the disk with plain file functions. The first group covers reading, replacing and
 * caching the JSON file, followed by the clearing of abandoned temporaries and the choice of
 * folder from the environment. The LockFixture tests run coroutines on the fixture's io_context
 * and record the pauses reported by the lock policy, so waiting is checked by its steps as well as
 * by elapsed time. Forked children and a lock-holding helper supply the other side where a second
 * process matters.
 */
#include "app/store/config_store.hpp"
#include "app/platform/paths.hpp"
#include "support/async.hpp"
#include "support/lock_holder.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <thread>

namespace tessaran::agent {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path().filename());
    }
    // Directory iteration has no defined order, so the names are sorted to let callers compare the
    // whole list with an expected one.
    std::sort(files.begin(), files.end());
    return files;
}

unsigned permissionsOf(const std::filesystem::path& path) {
    // Zeroed first, so a stat that fails gives 0 and the comparison with 0700 or 0600 fails
    // instead of reading stray bits.
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type bits: a folder's st_mode of 040700 becomes 0700.
    return info.st_mode & 0777;
}

TEST(ConfigStore, MissingFileReadsAsEmptyObject) {
    test::TempDir dir;
    ConfigStore store(dir / "Tessaran");
    EXPECT_EQ(store.readConfig(), Json::object());
    // Reading must have no side effect: the folder did not exist before and a mere read may not
    // create it.
    EXPECT_FALSE(std::filesystem::exists(store.folder()));
}

TEST(ConfigStore, UnusableContentIsMovedAsideAndReadsAsEmpty) {
    // Two kinds of bad content: valid JSON that is not an object (array, null, string, number),
    // and text that does not parse because it is empty, cut short or holds a byte that is not
    // UTF-8.
    for (const std::string content :
         {"[]", "null", "", "{\"a\":", "\"text\"", "42", "{\"a\":\"\xff\"}"}) {
        test::TempDir dir;
        ConfigStore store(dir / "Tessaran");
        test::writeFile(store.configFile(), content);

        EXPECT_EQ(store.readConfig(), Json::object()) << content;
        const auto files = filesIn(store.folder());
        // Exactly one file means the bad one was renamed rather than copied, and no fresh
        // agent.json was written in its place. The check is fatal because files[0] is used next.
        ASSERT_EQ(files.size(), 1u) << content;
        EXPECT_TRUE(files[0].string().starts_with("agent.json.corrupt-")) << files[0];
        // The moved file keeps its bytes, so its content can still be recovered by hand.
        EXPECT_EQ(test::readFile(store.folder() / files[0]), content);
    }
}

// Only content that was read whole can be judged corrupt: a failing read (here of a folder where
// the file should be) reaches the caller and the file stays where it is.
TEST(ConfigStore, AReadFailurePropagatesAndMovesNothing) {
    test::TempDir dir;
    ConfigStore store(dir / "Tessaran");
    // Makes a folder under the configuration file's own name, which exists but cannot be read as a
    // file.
    std::filesystem::create_directories(store.configFile());
    EXPECT_THROW(store.readConfig(), std::filesystem::filesystem_error);
    EXPECT_EQ(filesIn(store.folder()), std::vector<std::filesystem::path>{"agent.json"});
}

TEST(ConfigStore, WritesCompactJsonPrivatelyWithoutLeftovers) {
    test::TempDir dir;
    // Two levels are missing here, so the write has to create the parent folder as well.
    ConfigStore store(dir / "a" / "Tessaran");
    Json config = Json::object();
    config["logs"] = Json::array();
    config["secretProtected"] = "x";
    store.writeConfig(config);
    config["modes"] = Json::array({1});
    // The second write meets an existing file, so replacing is covered along with creating.
    store.writeConfig(config);

    // Compares the exact text, which also fixes the key order: modes was added last and stays
    // last, whereas sorted keys would put it before secretProtected.
    EXPECT_EQ(test::readFile(store.configFile()),
              R"({"logs":[],"secretProtected":"x","modes":[1]})");
    EXPECT_EQ(store.readConfig(), config);
    EXPECT_EQ(filesIn(store.folder()), std::vector<std::filesystem::path>{"agent.json"});
    EXPECT_EQ(permissionsOf(store.folder()), 0700u);
    EXPECT_EQ(permissionsOf(store.configFile()), 0600u);
}

// A write whose rename cannot put the new file in place (here because a folder holds the
// configuration file's name) leaves what is there untouched, reaches the caller and leaves no
// temporary behind.
TEST(ConfigStore, AFailedWriteReachesTheCallerAndRemovesNothing) {
    // The empty folder needs its own case because std::filesystem::remove deletes an empty folder
    // but fails on a filled one. A write that cleared the target before renaming would go
    // unnoticed if only the filled folder were tried.
    for (const bool withContent : {false, true}) {
        SCOPED_TRACE(withContent ? "a folder with a file" : "an empty folder");
        test::TempDir dir;
        ConfigStore store(dir / "Tessaran");
        std::filesystem::create_directories(store.configFile());
        if (withContent) {
            test::writeFile(store.configFile() / "kept", "x");
        }
        EXPECT_THROW(store.writeConfig(Json{{"n", 1}}), std::filesystem::filesystem_error);
        EXPECT_TRUE(std::filesystem::is_directory(store.configFile()));
        EXPECT_EQ(filesIn(store.folder()), std::vector<std::filesystem::path>{"agent.json"});
        if (withContent) {
            EXPECT_EQ(test::readFile(store.configFile() / "kept"), "x");
        }
    }
}

// Each writer changes the file right after a read, to content of the same size, well within one
// tick of the file system's clock: the next read must see it.
TEST(ConfigStore, ARereadSeesEveryWriteAtOnce) {
    using Writer = std::function<void(const ConfigStore&, const Json&)>;
    // The first writer writes straight to the path, while the other two go through a store of
    // their own, which the reading store is not told about. A cache that relied on its own writes,
    // or on a changed size or time, would return old content for some of them.
    const std::vector<std::pair<const char*, Writer>> writers = {
        {"in place",
         [](const ConfigStore& store, const Json& config) {
             test::writeFile(store.configFile(), config.dump());
         }},
        {"another store",
         [](const ConfigStore& store, const Json& config) {
             ConfigStore(store.folder()).writeConfig(config);
         }},
        {"another process",
         [](const ConfigStore& store, const Json& config) {
             // The child builds its own store and leaves through _exit, so the test framework's
             // exit handlers and buffered output are not run a second time in the copy.
             const pid_t child = ::fork();
             if (child == 0) {
                 ConfigStore(store.folder()).writeConfig(config);
                 ::_exit(0);
             }
             ::waitpid(child, nullptr, 0);
         }},
    };
    for (const auto& [name, write] : writers) {
        test::TempDir dir;
        ConfigStore store(dir / "Tessaran");
        store.writeConfig(Json{{"n", 1}});
        // One-digit values keep the file at 7 bytes, as in {"n":2}. A step to 10 would change the
        // size and give the write away.
        for (int n = 2; n <= 9; ++n) {
            // This read fills the cache immediately before the write; without it the next read
            // would have nothing stale to return.
            ASSERT_EQ(store.readConfig()["n"], n - 1) << name;
            write(store, Json{{"n", n}});
            EXPECT_EQ(store.readConfigShared()->at("n"), n) << name;
        }
    }
}

// Once the file's stamp is older than the timestamp granularity, a read is shared until the file
// changes.
TEST(ConfigStore, ASettledReadIsReusedUntilTheFileChanges) {
    test::TempDir dir;
    ConfigStore store(dir / "Tessaran");
    store.writeConfig(Json{{"n", 1}});
    // Lets the file's stamp grow old enough to be trusted. A read of a fresh file could share its
    // stamp with a later write, so reuse would not be promised without folder watching.
    std::this_thread::sleep_for(2100ms);
    const auto first = store.readConfigShared();
    // Both sides are pointers, so equality means the same parsed object was handed out again, not
    // merely equal content.
    EXPECT_EQ(store.readConfigShared(), first);
    EXPECT_EQ(store.readConfig(), *first);

    test::writeFile(store.configFile(), R"({"n":2})");
    const auto second = store.readConfigShared();
    // first still holds its object, so a newly parsed one cannot sit at the same address and the
    // inequality is meaningful.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->at("n"), 2);
}

#if defined(__linux__)
// Where the folder is watched, a read is kept at once, without waiting for the file's stamp to
// settle, until anything in the folder changes.
TEST(ConfigStore, AWatchedFolderKeepsAReadAtOnceUntilItChanges) {
    test::TempDir dir;
    ConfigStore store(dir / "Tessaran");
    store.writeConfig(Json{{"n", 1}});
    // No sleep comes before this read, unlike in the test above: the watch, not the age of the
    // stamp, is what allows the reuse checked next.
    const auto first = store.readConfigShared();
    EXPECT_EQ(store.readConfigShared(), first);

    test::writeFile(store.configFile(), R"({"n":2})");
    const auto second = store.readConfigShared();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->at("n"), 2);
    EXPECT_EQ(store.readConfigShared(), second);

    // A folder put in the place of the watched one.
    std::filesystem::rename(store.folder(), dir / "Tessaran.old");
    // The path now leads to a different folder, and a watch tied to the renamed one would stay
    // silent about it. The store has to notice the swap itself.
    ConfigStore(store.folder()).writeConfig(Json{{"n", 3}});
    EXPECT_EQ(store.readConfigShared()->at("n"), 3);
    // A further change inside the new folder shows that reads keep following it after the first
    // one.
    test::writeFile(store.configFile(), R"({"n":4})");
    EXPECT_EQ(store.readConfigShared()->at("n"), 4);
}
#endif

// The id of a process that has ended.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    // The child has been reaped by waitpid, so its id does not even name a zombie, which a probe
    // such as kill(pid, 0) would still find.
    return child;
}

// Temporary files of writes whose process has ended go; those of running processes and every
// other file stay.
TEST(ConfigStore, RemovesTemporaryFilesOfEndedWritersOnly) {
    test::TempDir dir;
    ConfigStore store(dir / "Tessaran");
    store.writeConfig(Json{{"modes", Json::array()}});
    const auto ended = std::to_string(endedProcess());
    const auto running = std::to_string(::getpid());
    // The accepted form is the prefix, a process id, a dash and a number. The number's length does
    // not matter: 16 digits and a single 1 both count.
    const std::vector<std::string> leftovers = {"agent.json.tmp-" + ended + "-1765900000000000",
                                                "agent.json.tmp-" + ended + "-1"};
    // Near misses that must survive: files of two running processes (this one and process 1),
    // names without the number or the process id, names with extra text before or after, and other
    // prefixes. Loosening the name check would delete at least one of them.
    const std::vector<std::string> others = {
        "agent.json.tmp-" + running + "-1765900000000000",
        "agent.json.tmp-1-1765900000000000",
        "agent.json.tmp-" + ended,
        "agent.json.tmp-" + ended + "-",
        "agent.json.tmp--1",
        "agent.json.tmp-" + ended + "-1.bak",
        "agent.json.tmp-x" + ended + "-1",
        "agent.json.corrupt-1765900000000",
        "other.json.tmp-" + ended + "-1",
    };
    for (const auto& name : leftovers) {
        test::writeFile(store.folder() / name, "{}");
    }
    for (const auto& name : others) {
        test::writeFile(store.folder() / name, "{}");
    }

    EXPECT_EQ(store.removeAbandonedTemporaries(), 2u);
    std::vector<std::filesystem::path> expected(others.begin(), others.end());
    expected.push_back("agent.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(store.folder()), expected);
    // A missing folder counts as nothing to remove, not as an error.
    EXPECT_EQ(ConfigStore(dir / "missing").removeAbandonedTemporaries(), 0u);
}

TEST(ConfigStore, FolderFollowsEnvironment) {
    test::TempDir dir;
    ::setenv("APPDATA", (dir / "roaming").c_str(), 1);
    EXPECT_EQ(platform::configFolder(), dir / "roaming" / "Tessaran");
    ::unsetenv("APPDATA");
    ::setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
    EXPECT_EQ(platform::configFolder(), dir / "xdg" / "Tessaran");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", (dir / "home").c_str(), 1);
    // With the first two variables cleared, the folder comes from HOME, and only here is .config
    // added; APPDATA and XDG_CONFIG_HOME are used as they stand.
    EXPECT_EQ(platform::configFolder(), dir / "home" / ".config" / "Tessaran");
}

struct LockFixture : ::testing::Test {
    test::TempDir dir;
    asio::io_context io;
    std::vector<std::chrono::milliseconds> pauses;

    ConfigStore storeWithLimit(std::chrono::milliseconds limit) {
        LockPolicy policy;
        policy.waitLimit = limit;
        // The callback captures the fixture, so a store made here must not be used after the
        // fixture is gone.
        policy.onPause = [this](std::chrono::milliseconds pause) { pauses.push_back(pause); };
        return ConfigStore(dir / "Tessaran", policy);
    }
};

TEST_F(LockFixture, WaitsForAnotherProcessWithDoublingPauses) {
    auto store = storeWithLimit(15s);
    std::filesystem::create_directories(store.folder());
    // Held for 1400 ms, the lock is tried at about 0, 40, 120, 280, 600, 1240 and 1880 ms: five
    // doubling pauses, then one more at the 640 ms ceiling.
    test::LockHolderProcess holder(store.lockFile(), 1400ms);

    const auto started = std::chrono::steady_clock::now();
    const int result =
        test::runUntilDone(io, store.withConfigLock([]() -> asio::awaitable<int> { co_return 7; }));
    const auto waited = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(result, 7);
    // The bound lies below the 1240 ms that the first five pauses add up to, leaving room for part
    // of the hold to pass before the clock starts.
    EXPECT_GE(waited, 1200ms);
    ASSERT_GE(pauses.size(), 5u);
    const std::vector<std::chrono::milliseconds> firstFive(pauses.begin(), pauses.begin() + 5);
    EXPECT_EQ(firstFive, (std::vector<std::chrono::milliseconds>{40ms, 80ms, 160ms, 320ms, 640ms}));
    for (std::size_t i = 5; i < pauses.size(); ++i) {
        EXPECT_EQ(pauses[i], 640ms);
    }
}

TEST_F(LockFixture, GivesUpAfterTheWaitLimitWithoutRunningTheAction) {
    auto store = storeWithLimit(15s);
    std::filesystem::create_directories(store.folder());
    // The hold outlasts the 15 s limit, so the lock cannot come free while the store is still
    // trying.
    test::LockHolderProcess holder(store.lockFile(), 20s);

    bool ran = false;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(test::runUntilDone(io, store.withConfigLock([&]() -> asio::awaitable<void> {
                     ran = true;
                     co_return;
                 })),
                 std::filesystem::filesystem_error);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(ran);
    EXPECT_GE(waited, 15s);
    // The pauses are not shortened to fit the limit: after 1240 ms of doubling, 22 more of 640 ms
    // reach 15320 ms, which lies between the two bounds.
    EXPECT_LT(waited, 17s);
    EXPECT_EQ(pauses.back(), 640ms);
}

TEST_F(LockFixture, SecondHolderInTheSameProcessIsRefusedUntilRelease) {
    auto store = storeWithLimit(300ms);
    // Hold the lock in this process, then try again from a second operation.
    auto held = test::runUntilDone(io, store.acquireLock());
    ASSERT_TRUE(held.held());
    // Exclusion has to work inside one process too. Locks owned by the process as a whole, such as
    // POSIX fcntl record locks, would let this second attempt through.
    EXPECT_THROW(test::runUntilDone(io, store.acquireLock()), std::filesystem::filesystem_error);
    // The refusal came after retrying, not at the first failed attempt.
    EXPECT_FALSE(pauses.empty());

    held.release();
    auto second = test::runUntilDone(io, store.acquireLock());
    EXPECT_TRUE(second.held());
}

TEST_F(LockFixture, OverlappingOperationsInOneProcessRunOneAfterTheOther) {
    auto store = storeWithLimit(15s);
    int inside = 0;
    int mostInside = 0;
    auto action = [&]() -> asio::awaitable<void> {
        ++inside;
        mostInside = std::max(mostInside, inside);
        // Suspending hands the thread back to the io_context, so another operation gets the chance
        // to enter. Without it each action would run straight to its end and mostInside would be 1
        // even with no lock.
        asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
        co_await timer.async_wait(asio::use_awaitable);
        --inside;
    };
    int finished = 0;
    for (int i = 0; i < 3; ++i) {
        asio::co_spawn(io, store.withConfigLock(action), [&](std::exception_ptr e) {
            EXPECT_FALSE(e);
            ++finished;
        });
    }
    // The deadline turns a deadlock into a failed expectation instead of a test that hangs.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (finished < 3 && std::chrono::steady_clock::now() < until) {
        test::pump(io, 50ms);
    }
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(mostInside, 1);
}

TEST_F(LockFixture, ActionErrorsPassThroughAndReleaseTheLock) {
    auto store = storeWithLimit(200ms);
    EXPECT_THROW(test::runUntilDone(io, store.withConfigLock([]() -> asio::awaitable<void> {
                     throw std::runtime_error("inside");
                     // Never reached, but it makes the lambda a coroutine. Without it the
                     // exception would leave at the call itself rather than through the awaitable.
                     co_return;
                 })),
                 std::runtime_error);
    auto lock = test::runUntilDone(io, store.acquireLock());
    EXPECT_TRUE(lock.held());
    // No pause was needed, so the lock was already free when the action's exception reached the
    // caller.
    EXPECT_TRUE(pauses.empty());
}

TEST(FileLock, ContentionIsRecognised) {
    // Only this error means that someone else holds the lock and that waiting may help; denied
    // access or a missing path would not get better with time.
    EXPECT_TRUE(platform::isLockContention(std::error_code(EWOULDBLOCK, std::generic_category())));
    EXPECT_FALSE(platform::isLockContention(std::error_code(EACCES, std::generic_category())));
    EXPECT_FALSE(platform::isLockContention(std::error_code(ENOENT, std::generic_category())));
}

}  // namespace
}  // namespace tessaran::agent
