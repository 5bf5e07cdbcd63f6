/*
 * Launches collections at their scheduled weekday and minute, and others once after a startup
 * delay. The schedule runner spawns one pass at once and another after every sleep; a pass reads
 * the clock and the configuration, then launches what is due, one collection after another. A mark
 * under "scheduledRuns" in the configuration records the minute a collection was last started for,
 * and passes compare it with the current one. Startup launches use no marks and run as separate
 * coroutines. The clock, the sleep and the launch itself are passed in as functions.
 */
#include "app/library/collection_schedules.hpp"

#include "app/core/errors.hpp"
#include "app/core/local_time.hpp"
#include "app/library/collection_store.hpp"
#include "app/platform/system_texts.hpp"
#include "app/store/agent_log.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace tessaran::actions {

// Each coroutine holds a shared pointer to this state, so a sleeping or launching one can outlast
// the CollectionScheduler that spawned it.
struct CollectionSchedulerState {
    boost::asio::any_io_executor executor;
    agent::ConfigStore store;
    LaunchItemIds launch;
    LocalClock clock;
    Sleeper sleep;
};

namespace {

using State = std::shared_ptr<const CollectionSchedulerState>;

// Absent and null both mean that nothing has run yet. Any other non-object throws, which makes
// runPass give up and keeps writeMark from overwriting it.
Json scheduledRunsOf(const Json& config) {
    const auto it = config.find("scheduledRuns");
    if (it == config.end() || it->is_null()) {
        return Json::object();
    }
    if (!it->is_object()) {
        throw StoredTypeError("The stored schedule marks are not an object.");
    }
    return *it;
}

// The time is compared as text, so a stored "8:00" never equals "08:00". The mark includes the
// date, so last week's run does not block today's.
bool isDue(const LaunchProfile& mode, const LocalDateTime& now, const std::string& time,
           const Json& runs, const std::string& mark) {
    if (!mode.scheduleEnabled || mode.scheduleTime != time ||
        std::find(mode.scheduleDays.begin(), mode.scheduleDays.end(), now.weekday) ==
            mode.scheduleDays.end()) {
        return false;
    }
    const auto it = runs.find(mode.id);
    // A mark that is not text counts as no mark, so the collection is still due.
    return it == runs.end() || !it->is_string() || it->get<std::string>() != mark;
}

std::string launchLine(const char* prefix, const LaunchProfile& mode) {
    return prefix + mode.name + " (" + std::to_string(mode.itemIds.size()) + " apps)";
}

// The id and mark are taken by value: they live in this coroutine's frame, where the lambda's
// references stay valid until the lock's work is done.
boost::asio::awaitable<void> writeMark(agent::ConfigStore store, std::string id, std::string mark) {
    co_await store.withConfigLock([&store, &id, &mark]() -> boost::asio::awaitable<void> {
        // Read again under the lock, because the pass loaded its copy earlier; writing that one
        // back would undo changes made since.
        Json config = store.readConfig();
        Json runs = scheduledRunsOf(config);
        runs[id] = mark;
        config["scheduledRuns"] = std::move(runs);
        store.writeConfig(config);
        co_return;
    });
}

boost::asio::awaitable<void> runScheduledLaunch(State state, LaunchProfile mode, std::string mark) {
    // A catch handler cannot contain co_await, so the failure is carried out in this flag and
    // logged afterwards.
    bool failed = false;
    try {
        // Written first, so a launch that fails or takes long is not repeated in this minute.
        // Without the mark there is no launch either: it could repeat within the minute.
        co_await writeMark(state->store, mode.id, mark);
        co_await state->launch(mode.itemIds);
        co_await agent::appendLog(state->store, "INFO", launchLine("Scheduled launch: ", mode));
    } catch (...) {
        failed = true;
    }
    if (failed) {
        co_await agent::appendLogQuietly(state->store, "ERROR",
                                         "Scheduled launch failed: " + mode.name);
    }
}

boost::asio::awaitable<void> runPass(State state) {
    // The clock is read once, so weekday, time and mark describe the same minute even if the pass
    // runs into the next.
    const LocalDateTime now = state->clock();
    const std::string time = scheduleTimeText(now);
    const std::string mark = scheduleMark(now);

    std::error_code ec;
    // With the error code, exists does not throw; a failed check ends the pass like a missing
    // file.
    if (!std::filesystem::exists(state->store.configFile(), ec)) {
        co_return;
    }
    Json runs;
    std::vector<LaunchProfile> modes;
    try {
        const Json config = state->store.readConfig();
        runs = scheduledRunsOf(config);
        modes = modesOf(config);
    } catch (...) {
        co_return;  // the next pass tries again
    }
    for (auto& mode : modes) {
        if (!isDue(mode, now, time, runs, mark)) {
            continue;
        }
        // A later collection with the same id is not due again in this pass.
        runs[mode.id] = mark;
        // The mode is moved away here, so its id had to be used before. Awaiting the launch makes
        // the next due collection wait for this one.
        co_await runScheduledLaunch(state, std::move(mode), mark);
    }
}

void spawnPass(const State& state) {
    // Detached, so a long launch does not delay the next period's pass.
    boost::asio::co_spawn(state->executor, runPass(state), boost::asio::detached);
}

boost::asio::awaitable<void> runPeriodically(State state, std::function<void()> onWake) {
    for (;;) {
        // Sleeps first, since startScheduleRunner has already spawned the opening pass. onWake is
        // then called once the new pass is spawned, not once it has finished.
        co_await state->sleep(kSchedulePeriod);
        spawnPass(state);
        if (onWake) {
            onWake();
        }
    }
}

boost::asio::awaitable<void> runStartupLaunch(State state, LaunchProfile mode) {
    bool failed = false;
    try {
        // Each startup collection sleeps in its own coroutine, so delays of 2 and 10 seconds run
        // side by side and do not add up.
        co_await state->sleep(std::chrono::seconds(mode.startupDelaySeconds));
        co_await state->launch(mode.itemIds);
        co_await agent::appendLog(state->store, "INFO",
                                  launchLine(platform::kStartupLaunchLine, mode));
    } catch (...) {
        failed = true;
    }
    if (failed) {
        co_await agent::appendLogQuietly(state->store, "ERROR",
                                         platform::kStartupLaunchFailedLine + mode.name);
    }
}

}  // namespace

LocalDateTime localDateTimeAt(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const std::tm local = localCalendarTime(seconds);
    // The C calendar counts years from 1900, months from 0 and Sunday as 0; Sunday becomes 7 to
    // match scheduleDays.
    return {local.tm_year + 1900, local.tm_mon + 1,
            local.tm_mday,        local.tm_wday == 0 ? 7 : local.tm_wday,
            local.tm_hour,        local.tm_min};
}

LocalDateTime currentLocalDateTime() {
    return localDateTimeAt(std::chrono::system_clock::now());
}

std::string scheduleTimeText(const LocalDateTime& when) {
    char buffer[16];
    // Padded to two digits, as isDue compares the text exactly: 8 hours 5 minutes gives "08:05".
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", when.hour, when.minute);
    return buffer;
}

std::string scheduleMark(const LocalDateTime& when) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d@%02d:%02d", when.year, when.month,
                  when.day, when.hour, when.minute);
    return buffer;
}

boost::asio::awaitable<void> sleepOnTimer(std::chrono::seconds duration) {
    // The timer lives in the coroutine's frame and so stays alive while the wait is suspended.
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

CollectionScheduler::CollectionScheduler(boost::asio::any_io_executor executor,
                                         agent::ConfigStore store, LaunchItemIds launch,
                                         LocalClock clock, Sleeper sleep)
    : state_(std::make_shared<const CollectionSchedulerState>(
          CollectionSchedulerState{std::move(executor), std::move(store), std::move(launch),
                                   std::move(clock), std::move(sleep)})) {}

void CollectionScheduler::startScheduleRunner(std::function<void()> onWake) {
    // A second call does nothing, and its onWake is dropped.
    if (runnerStarted_) {
        return;
    }
    runnerStarted_ = true;
    spawnPass(state_);
    boost::asio::co_spawn(state_->executor, runPeriodically(state_, std::move(onWake)),
                          boost::asio::detached);
}

boost::asio::awaitable<void> CollectionScheduler::runDueSchedules() {
    // The pass starts when the caller awaits the result, and ends after the launches it found due.
    return runPass(state_);
}

void CollectionScheduler::launchWindowsStartupModes() {
    std::vector<LaunchProfile> modes;
    try {
        modes = readModes(state_->store);
    } catch (...) {
        return;  // an unreadable configuration starts nothing
    }
    for (auto& mode : modes) {
        // A collection without items is passed over, even if it has actions.
        if (mode.launchWithWindows && !mode.itemIds.empty()) {
            boost::asio::co_spawn(state_->executor, runStartupLaunch(state_, std::move(mode)),
                                  boost::asio::detached);
        }
    }
}

}  // namespace tessaran::actions
