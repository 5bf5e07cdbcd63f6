/*
 * Tests CollectionScheduler, which launches a collection's items at a set weekday and minute or
 * some seconds after startup. VirtualTime gives it a clock and timers that the test moves by hand,
 * and recordLaunch takes the place of the real launcher. A test writes collections to the
 * configuration, calls startAt, lets passes run and then looks at the launches, the log and the
 * stored marks. A mark holds the minute in which a collection was last launched, and it stops the
 * other passes of that minute from launching it again.
 */
#include "app/library/collection_schedules.hpp"
#include "app/library/collection_store.hpp"
#include "app/platform/os_family.hpp"
#include "app/store/agent_log.hpp"
#include "support/async.hpp"
#include "support/lock_holder.hpp"
#include "support/temp_dir.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace tessaran::actions {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// 2025-03-10 is a Monday, 2025-03-15 a Saturday.
constexpr sys_days kMonday = sys_days{year{2025} / March / 10};
constexpr sys_days kSaturday = sys_days{year{2025} / March / 15};

// Splits the time without applying a time zone, so the results are the same on every machine.
// Seconds are dropped and the weekday runs from Monday 1 to Sunday 7: Monday 18:00:59 becomes
// {2025, 3, 10, 1, 18, 0}.
LocalDateTime brokenDown(sys_seconds when) {
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{when - day};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(weekday{day}.iso_encoding()),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count())};
}

// A wall clock and timers that move only when the test says so. Sleeping coroutines wake in
// deadline order, and everything they start runs before time moves on.
class VirtualTime {
public:
    VirtualTime(boost::asio::io_context& io, sys_seconds start)
        : io_(io), start_(start), now_(start) {}

    // The clock and the sleeper both keep a pointer to this object, so it must stay in place for
    // as long as a scheduler uses them.
    LocalClock clock() {
        return [this] {
            ++clockReads;
            return brokenDown(now_);
        };
    }
    Sleeper sleeper() {
        // The deadline is worked out at the moment of the call, so it doesn't shift if the
        // coroutine starts running later.
        return [this](seconds duration) { return sleepUntil(this, now_ + duration); };
    }
    seconds elapsed() const { return now_ - start_; }

    // Runs everything that is ready without moving the clock. Handlers may queue further ones, so
    // it polls until a round runs nothing.
    void settle() {
        for (;;) {
            // An io_context that has run out of work stays stopped, and poll() would then return 0
            // even with new work queued.
            if (io_.stopped()) {
                io_.restart();
            }
            if (io_.poll() == 0) {
                return;
            }
        }
    }

    // Moves the clock from one deadline to the next instead of jumping to the end. With a sleeper
    // that wakes every 20 seconds, advance(70s) from the start stops at 20, 40 and 60 and then
    // sets the clock to 70.
    void advance(seconds by) {
        const auto target = now_ + by;
        // Coroutines that were only just spawned must first reach their sleep, or their deadlines
        // would be missed in the search below.
        settle();
        for (;;) {
            std::optional<sys_seconds> next;
            for (const auto& [deadline, timer] : sleeping_) {
                // Picks the earliest deadline up to and including the target, so a sleep of zero
                // seconds ends even in advance(0s).
                if (deadline <= target && (!next || deadline < *next)) {
                    next = deadline;
                }
            }
            if (!next) {
                break;
            }
            // The clock is set before anyone wakes, so a woken coroutine reads its exact deadline
            // and counts its next sleep from there.
            now_ = *next;
            std::erase_if(sleeping_, [this](const auto& entry) {
                if (entry.first > now_) {
                    return false;
                }
                // cancel() only queues the waiting coroutine and doesn't resume it here, so
                // sleeping_ can't change while erase_if walks through it.
                entry.second->cancel();
                return true;
            });
            // The woken coroutines may go to sleep again, and the next round of the loop then
            // finds their new deadlines.
            settle();
        }
        now_ = target;
        settle();
    }

    int clockReads = 0;

private:
    // Static, with the object passed as a parameter, because a coroutine keeps copies of its
    // parameters but not the captures of a lambda that has gone away.
    static boost::asio::awaitable<void> sleepUntil(VirtualTime* time, sys_seconds deadline) {
        // The timer never expires by itself; advance() ends the wait by cancelling it. Shared
        // ownership keeps it alive when its entry is erased before the coroutine resumes.
        auto timer = std::make_shared<boost::asio::steady_timer>(
            co_await boost::asio::this_coro::executor,
            boost::asio::steady_timer::time_point::max());
        time->sleeping_.emplace_back(deadline, timer);
        boost::system::error_code woken;
        // Cancelling ends the wait with an error code. Redirecting it makes that a normal wake-up
        // instead of an exception.
        co_await timer->async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, woken));
    }

    boost::asio::io_context& io_;
    sys_seconds start_;
    sys_seconds now_;
    // Entries stand in the order in which the sleeps began, not by deadline, which is why
    // advance() searches them all.
    std::vector<std::pair<sys_seconds, std::shared_ptr<boost::asio::steady_timer>>> sleeping_;
};

// The time is counted from the start of the virtual clock. The marks are those in the stored
// configuration when the launch began, which shows whether the mark was written first.
struct Launch {
    seconds at;
    std::vector<std::string> itemIds;
    Json marksAtLaunch;
};

// The scheduler is declared after the loop, the store and the virtual time it works with, so it is
// destroyed before them.
struct CollectionSchedulesTest : ::testing::Test {
    test::TempDir dir;
    agent::ConfigStore store{dir / "Tessaran"};
    boost::asio::io_context io;
    std::optional<VirtualTime> time;
    std::optional<CollectionScheduler> scheduler;
    std::vector<Launch> launches;
    bool launchFails = false;

    // May be called again within a test: both objects are replaced, so the elapsed time and the
    // count of clock reads start from zero.
    void startAt(sys_seconds when) {
        time.emplace(io, when);
        scheduler.emplace(
            io.get_executor(), store,
            [this](std::vector<std::string> ids) { return recordLaunch(this, std::move(ids)); },
            time->clock(), time->sleeper());
    }

    // Static and given the fixture as a parameter, so the coroutine doesn't depend on the lambda
    // that called it.
    static boost::asio::awaitable<int> recordLaunch(CollectionSchedulesTest* test,
                                                    std::vector<std::string> ids) {
        const Json config = test->store.readConfig();
        test->launches.push_back(
            {test->time->elapsed(), ids, config.value("scheduledRuns", Json())});
        // Throws only after recording, so a failed launch still counts as an attempt.
        if (test->launchFails) {
            throw std::runtime_error("The app could not be started.");
        }
        co_return 0;  // as when every item has left the library
    }

    // Writes a whole new configuration. With null marks the "scheduledRuns" key is left out, as
    // before a first launch.
    void writeModes(const std::vector<LaunchProfile>& modes, Json marks = nullptr) {
        Json config = Json::object();
        putModes(config, modes);
        if (!marks.is_null()) {
            config["scheduledRuns"] = std::move(marks);
        }
        store.writeConfig(config);
    }

    // Null when no mark has been stored.
    Json marks() const { return store.readConfig().value("scheduledRuns", Json()); }

    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : agent::readLogs(store)) {
            lines.push_back(entry.level + " " + entry.message);
        }
        return lines;
    }

    // One pass at the current virtual time, without the repeating runner.
    void runPass() { test::runUntilDone(io, scheduler->runDueSchedules()); }
};

// Due from Monday to Friday at 18:00. The two items are what the log lines count as "(2 apps)".
LaunchProfile weekdayEvening(std::string id = "00000000000a", std::string name = "Evening") {
    LaunchProfile profile;
    profile.id = std::move(id);
    profile.name = std::move(name);
    profile.itemIds = {"aaaaaaaaaaaa", "bbbbbbbbbbbb"};
    profile.scheduleEnabled = true;
    profile.scheduleTime = "18:00";
    profile.scheduleDays = {1, 2, 3, 4, 5};
    return profile;
}

LaunchProfile atStartup(std::string id, std::string name, int delay,
                        std::vector<std::string> itemIds) {
    LaunchProfile profile;
    profile.id = std::move(id);
    profile.name = std::move(name);
    profile.itemIds = std::move(itemIds);
    profile.launchWithWindows = true;
    profile.startupDelaySeconds = delay;
    return profile;
}

TEST(ScheduleTexts, AreZeroPadded) {
    // The fields are year, month, day, weekday, hour and minute, so this is Friday 7 March, 08:05.
    // The mark includes the date, so the same time on another day gives a different mark.
    const LocalDateTime when{2025, 3, 7, 5, 8, 5};
    EXPECT_EQ(scheduleTimeText(when), "08:05");
    EXPECT_EQ(scheduleMark(when), "2025-03-07@08:05");
}

TEST(LocalDateTimeAt, NumbersSundaySeven) {
    const char* saved = std::getenv("TZ");
    // The text is copied at once because changing the variable may invalidate the pointer from
    // getenv.
    const std::optional<std::string> previous =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // Thirty seconds before midnight on a Sunday; the second value, 30s later, is the first moment
    // of Monday. The pair shows both ends of the week's numbering, 7 and 1.
    const auto sunday = sys_days{year{2025} / March / 9} + 23h + 59min + 30s;
    const auto monday = sunday + 30s;
    const auto sundayLocal = localDateTimeAt(sunday);
    const auto mondayLocal = localDateTimeAt(monday);
    // The old time zone is put back before the checks, so later tests don't inherit UTC.
    if (previous) {
        ::setenv("TZ", previous->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    EXPECT_EQ(sundayLocal, (LocalDateTime{2025, 3, 9, 7, 23, 59}));
    EXPECT_EQ(mondayLocal, (LocalDateTime{2025, 3, 10, 1, 0, 0}));
}

TEST_F(CollectionSchedulesTest, LaunchesOnceInTheScheduledMinuteAlthoughThreePassesSeeIt) {
    writeModes({weekdayEvening()});
    startAt(kMonday + 18h);
    scheduler->startScheduleRunner();
    // The passes at 0, 20 and 40 seconds all read 18:00 and only the first may launch. The one at
    // 60 seconds reads 18:01 and is no longer due.
    time->advance(70s);

    EXPECT_EQ(time->clockReads, 4);  // passes at 0, 20, 40 and 60 seconds
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].at, 0s);
    EXPECT_EQ(launches[0].itemIds, (std::vector<std::string>{"aaaaaaaaaaaa", "bbbbbbbbbbbb"}));
    EXPECT_EQ(marks(), Json::parse(R"({"00000000000a":"2025-03-10@18:00"})"));
    // The count is of the collection's items, not of what started.
    EXPECT_EQ(logLines(), std::vector<std::string>{"INFO Scheduled launch: Evening (2 apps)"});
}

// Each case stores one collection, sets the clock and runs a single pass. Being due needs the
// schedule switched on, the right weekday, the exact minute and no mark for this very minute.
TEST_F(CollectionSchedulesTest, DueOnlyOnAScheduledDayAndExactMinuteWithoutThisMinutesMark) {
    struct Case {
        const char* what;
        sys_seconds now;
        LaunchProfile profile;
        Json marks;
        bool launched;
    };
    auto disabled = weekdayEvening();
    disabled.scheduleEnabled = false;
    auto sundays = weekdayEvening();
    sundays.scheduleDays = {7};
    auto unpadded = weekdayEvening();
    // Times are compared as text, so "8:00" never equals the "08:00" that the clock gives.
    unpadded.scheduleTime = "8:00";
    const std::vector<Case> cases = {
        {"Monday 18:00:59", kMonday + 18h + 59s, weekdayEvening(), nullptr, true},
        {"Monday 17:59:59", kMonday + 17h + 59min + 59s, weekdayEvening(), nullptr, false},
        {"Monday 18:01", kMonday + 18h + 1min, weekdayEvening(), nullptr, false},
        {"Saturday 18:00", kSaturday + 18h, weekdayEvening(), nullptr, false},
        {"schedule off", kMonday + 18h, disabled, nullptr, false},
        {"Sunday is day 7", sys_days{year{2025} / March / 16} + 18h, sundays, nullptr, true},
        {"no zero padding", kMonday + 8h, unpadded, nullptr, false},
        {"marked this minute", kMonday + 18h, weekdayEvening(),
         Json::parse(R"({"00000000000a":"2025-03-10@18:00"})"), false},
        {"marked last week", kMonday + 18h, weekdayEvening(),
         Json::parse(R"({"00000000000a":"2025-03-03@18:00"})"), true},
        {"another collection marked", kMonday + 18h, weekdayEvening(),
         Json::parse(R"({"00000000000b":"2025-03-10@18:00"})"), true},
    };
    for (const auto& c : cases) {
        launches.clear();
        // Rewrites the configuration with this case's marks, so a mark stored by the previous case
        // can't block the launch.
        writeModes({c.profile}, c.marks);
        startAt(c.now);
        runPass();
        EXPECT_EQ(launches.size(), c.launched ? 1u : 0u) << c.what;
    }
}

TEST_F(CollectionSchedulesTest, FirstPassRunsAtOnceWhenTheRunnerStarts) {
    writeModes({weekdayEvening()});
    // Halfway through the minute, so the runner must make its first pass at once, without waiting
    // out an interval.
    startAt(kMonday + 18h + 30s);
    scheduler->startScheduleRunner();
    // Runs what is ready but leaves the clock where it is.
    time->settle();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].at, 0s);
}

TEST_F(CollectionSchedulesTest, AgentStartedAfterTheMinuteDoesNotMakeItUp) {
    writeModes({weekdayEvening()});
    startAt(kMonday + 18h + 1min);
    scheduler->startScheduleRunner();
    time->advance(120s);
    EXPECT_TRUE(launches.empty());
    // A missed minute leaves no trace: no launch and no mark.
    EXPECT_TRUE(marks().is_null());
}

TEST_F(CollectionSchedulesTest, EachWakeUpAfterTheFirstPassAlsoRunsTheSharedWork) {
    writeModes({});
    startAt(kMonday + 9h);
    int wakes = 0;
    scheduler->startScheduleRunner([&] { ++wakes; });
    time->settle();
    // The first pass comes without a wake-up before it, so the shared work has not run yet. That
    // gives three wake-ups for four passes in the end.
    EXPECT_EQ(wakes, 0);
    time->advance(70s);
    EXPECT_EQ(wakes, 3);  // at 20, 40 and 60 seconds, with the passes
    EXPECT_EQ(time->clockReads, 4);
}

TEST_F(CollectionSchedulesTest, StartingTheRunnerTwiceKeepsOneTimer) {
    writeModes({});
    startAt(kMonday + 9h);
    scheduler->startScheduleRunner();
    scheduler->startScheduleRunner();
    time->advance(60s);
    // One runner reads the clock at 0, 20, 40 and 60 seconds. A second one would double that to
    // eight.
    EXPECT_EQ(time->clockReads, 4);
}

TEST_F(CollectionSchedulesTest, MarkIsStoredBeforeALaunchThatFailsAndTheNextCollectionStillRuns) {
    launchFails = true;
    writeModes(
        {weekdayEvening("00000000000a", "Evening"), weekdayEvening("00000000000b", "Games")});
    startAt(kMonday + 18h);
    runPass();

    ASSERT_EQ(launches.size(), 2u);
    // At the first launch only that collection's own mark is stored. Marks are written one at a
    // time just before each launch, not together at the start of the pass.
    EXPECT_EQ(launches[0].marksAtLaunch, Json::parse(R"({"00000000000a":"2025-03-10@18:00"})"));
    EXPECT_EQ(marks(), Json::parse(R"({"00000000000a":"2025-03-10@18:00",)"
                                   R"("00000000000b":"2025-03-10@18:00"})"));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"ERROR Scheduled launch failed: Evening",
                                                    "ERROR Scheduled launch failed: Games"}));

    // The failed minute is not retried.
    launches.clear();
    // The clock still says 18:00 and both marks are stored, so this pass has nothing to do.
    runPass();
    EXPECT_TRUE(launches.empty());
}

TEST_F(CollectionSchedulesTest, NoLaunchWhenTheMarkCannotBeStored) {
    writeModes({weekdayEvening()});
    const std::string before = test::readFile(store.configFile());
    // Built by hand instead of with startAt because this scheduler needs a store that gives up on
    // the lock after 100ms.
    time.emplace(io, kMonday + 18h);
    agent::LockPolicy impatient;
    impatient.waitLimit = 100ms;
    CollectionScheduler blocked(
        io.get_executor(), agent::ConfigStore(store.folder(), impatient),
        [this](std::vector<std::string> ids) { return recordLaunch(this, std::move(ids)); },
        time->clock(), time->sleeper());
    {
        // Another process holds the lock for 5 seconds, far longer than the 100ms wait, so storing
        // the mark must fail.
        test::LockHolderProcess holder(store.lockFile(), 5000ms);
        test::runUntilDone(io, blocked.runDueSchedules());
    }
    // Launching without the mark could repeat the launch in every pass of the minute.
    EXPECT_TRUE(launches.empty());
    EXPECT_EQ(test::readFile(store.configFile()), before);
}

// Marks are kept by id. The one stored for the first entry is already there when the pass reaches
// the copy, which therefore counts as launched.
TEST_F(CollectionSchedulesTest, SameIdTwiceLaunchesOnceInAPass) {
    writeModes({weekdayEvening("00000000000a", "First"), weekdayEvening("00000000000a", "Copy")});
    startAt(kMonday + 18h);
    runPass();
    EXPECT_EQ(launches.size(), 1u);
    EXPECT_EQ(logLines(), std::vector<std::string>{"INFO Scheduled launch: First (2 apps)"});
}

TEST_F(CollectionSchedulesTest, MarksOfDeletedCollectionsStay) {
    writeModes({weekdayEvening("00000000000a", "Evening"), weekdayEvening("00000000000b", "Gone")},
               Json::parse(R"({"0000000000ff":"2025-01-01@07:00"})"));
    startAt(kMonday + 18h);
    runPass();
    test::runUntilDone(io, deleteMode(store, "00000000000b"));
    time->advance(24h + 0s);  // no runner: only the clock moves
    runPass();                // Tuesday 18:00

    // Two collections on Monday and only the remaining one on Tuesday.
    EXPECT_EQ(launches.size(), 3u);
    // The remaining collection's mark is replaced by Tuesday's. The deleted one's stays at Monday,
    // and the mark whose id matches no collection is kept as it was.
    EXPECT_EQ(marks(), Json::parse(R"({"0000000000ff":"2025-01-01@07:00",)"
                                   R"("00000000000a":"2025-03-11@18:00",)"
                                   R"("00000000000b":"2025-03-10@18:00"})"));
}

TEST_F(CollectionSchedulesTest, PassEndsQuietlyWithoutAReadableConfiguration) {
    startAt(kMonday + 18h);
    runPass();
    // A pass that finds no configuration must not create one.
    EXPECT_FALSE(std::filesystem::exists(store.configFile()));

    // The first text has a string where a boolean belongs, the second has its marks in an array
    // instead of an object. Either way the pass must launch nothing and leave the file exactly as
    // it was.
    const std::vector<std::string> unreadable = {
        R"({"modes":[{"id":"00000000000a","name":"Evening","scheduleEnabled":"yes"}]})",
        R"({"modes":[{"id":"00000000000a","name":"Evening","scheduleEnabled":true,)"
        R"("scheduleDays":[1],"itemIds":["aaaaaaaaaaaa"]}],"scheduledRuns":["x"]})",
    };
    for (const auto& config : unreadable) {
        test::writeFile(store.configFile(), config);
        runPass();
        EXPECT_EQ(test::readFile(store.configFile()), config);
    }
    EXPECT_TRUE(launches.empty());
}

// Work is listed first but waits longer, so Chat starts at 5s and Work at 10s. Delays added one
// after the other would give 10s and 15s. A collection without items and one with the startup
// option off are passed over without a launch or a log line.
TEST_F(CollectionSchedulesTest, StartupLaunchesCountTheirDelaysFromTheSameMoment) {
    writeModes({
        atStartup("00000000000a", "Work", 10, {"aaaaaaaaaaaa"}),
        atStartup("00000000000b", "Chat", 5, {"bbbbbbbbbbbb", "cccccccccccc"}),
        atStartup("00000000000c", "Empty", 0, {}),
        [] {
            auto manual = atStartup("00000000000d", "Manual", 0, {"dddddddddddd"});
            manual.launchWithWindows = false;
            return manual;
        }(),
    });
    startAt(kMonday + 8h);
    scheduler->launchWindowsStartupModes();
    time->settle();
    EXPECT_TRUE(launches.empty());  // returned without waiting

    time->advance(30s);
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].at, 5s);
    EXPECT_EQ(launches[0].itemIds, (std::vector<std::string>{"bbbbbbbbbbbb", "cccccccccccc"}));
    EXPECT_EQ(launches[1].at, 10s);
    EXPECT_EQ(launches[1].itemIds, std::vector<std::string>{"aaaaaaaaaaaa"});
    // Only a Windows build names Windows in the log.
    const std::string line =
        platform::kWindowsBuild ? "INFO Windows startup launch: " : "INFO Startup launch: ";
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{line + "Chat (2 apps)", line + "Work (1 apps)"}));
}

TEST_F(CollectionSchedulesTest, FailedStartupLaunchIsLogged) {
    launchFails = true;
    writeModes({atStartup("00000000000a", "Work", 0, {"aaaaaaaaaaaa"})});
    startAt(kMonday + 8h);
    scheduler->launchWindowsStartupModes();
    // Moving by zero seconds still runs the spawned coroutines and ends sleeps of zero length.
    time->advance(0s);
    EXPECT_EQ(launches.size(), 1u);
    EXPECT_EQ(logLines(), std::vector<std::string>{platform::kWindowsBuild
                                                       ? "ERROR Windows startup launch failed: Work"
                                                       : "ERROR Startup launch failed: Work"});
}

TEST_F(CollectionSchedulesTest, UnreadableCollectionsStartNothingAtStartup) {
    // A collection with only an id can't be read. The startup launch then gives up without an
    // exception and without changing the file.
    const std::string config = R"({"modes":[{"id":"00000000000a"}]})";
    test::writeFile(store.configFile(), config);
    startAt(kMonday + 8h);
    scheduler->launchWindowsStartupModes();
    time->advance(60s);
    EXPECT_TRUE(launches.empty());
    EXPECT_EQ(test::readFile(store.configFile()), config);
}

TEST_F(CollectionSchedulesTest, DefaultTimerRunsAStartupLaunchWithoutDelay) {
    writeModes({atStartup("00000000000a", "Work", 0, {"aaaaaaaaaaaa"})});
    // recordLaunch asks the virtual time for the elapsed seconds, so it must exist although this
    // scheduler doesn't use it.
    time.emplace(io, kMonday);  // only for the recorded elapsed time
    // No clock and no sleeper are passed, so the scheduler uses its own defaults and the wait
    // happens in real time.
    CollectionScheduler real(io.get_executor(), store, [this](std::vector<std::string> ids) {
        return recordLaunch(this, std::move(ids));
    });
    real.launchWindowsStartupModes();
    const auto deadline = steady_clock::now() + 10s;
    // Ends as soon as the launch is recorded; the 10 seconds only keep a launch that never comes
    // from hanging the test.
    while (launches.empty() && steady_clock::now() < deadline) {
        test::pump(io, 50ms);
    }
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].itemIds, std::vector<std::string>{"aaaaaaaaaaaa"});
}

}  // namespace
}  // namespace tessaran::actions
