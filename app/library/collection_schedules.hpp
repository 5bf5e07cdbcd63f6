#pragma once

#include "app/store/config_store.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaran::actions {

// A moment of the local wall clock, to the minute.
struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int weekday = 4;  // 1 = Monday ... 7 = Sunday
    int hour = 0;
    int minute = 0;

    bool operator==(const LocalDateTime&) const = default;
};

LocalDateTime localDateTimeAt(std::chrono::system_clock::time_point when);
LocalDateTime currentLocalDateTime();

// "HH:MM", the form of a collection's scheduleTime.
std::string scheduleTimeText(const LocalDateTime& when);
// "YYYY-MM-DD@HH:MM", the form of the marks in `scheduledRuns`.
std::string scheduleMark(const LocalDateTime& when);

// Starts library items by id and yields how many targets were started.
using LaunchItemIds = std::function<boost::asio::awaitable<int>(std::vector<std::string> itemIds)>;
using LocalClock = std::function<LocalDateTime()>;
// Completes after the given time; a steady timer in the agent, a virtual clock in tests.
using Sleeper = std::function<boost::asio::awaitable<void>(std::chrono::seconds)>;

boost::asio::awaitable<void> sleepOnTimer(std::chrono::seconds duration);

inline constexpr std::chrono::seconds kSchedulePeriod{20};

struct CollectionSchedulerState;

// The agent's own collection runs: weekly schedules and the launches at agent start-up. Only the
// launch of the items happens here; action steps are left to controllers. Tasks it starts keep
// what they need alive, so they may outlive this object.
class CollectionScheduler {
public:
    CollectionScheduler(boost::asio::any_io_executor executor, agent::ConfigStore store,
                        LaunchItemIds launch, LocalClock clock = currentLocalDateTime,
                        Sleeper sleep = sleepOnTimer);
    // One runner per scheduler: a copy could start a second one.
    CollectionScheduler(const CollectionScheduler&) = delete;
    CollectionScheduler& operator=(const CollectionScheduler&) = delete;

    // The first pass starts at once, then one every 20 seconds for the life of the process;
    // no pass is awaited. Each wake-up after the first pass also calls onWake, so other periodic
    // work of the process can share this timer instead of waking it on its own. Later calls do
    // nothing.
    void startScheduleRunner(std::function<void()> onWake = nullptr);

    // One pass: launches every collection due in the current minute that has no mark for it,
    // writing the mark before the launch. Failures to read the configuration end the pass
    // quietly; launch failures are logged per collection.
    boost::asio::awaitable<void> runDueSchedules();

    // Starts one task per collection that launches with Windows and has items; each waits its
    // own delay, all counted from now. Returns without waiting for them.
    void launchWindowsStartupModes();

private:
    std::shared_ptr<const CollectionSchedulerState> state_;
    bool runnerStarted_ = false;
};

}  // namespace tessaran::actions
