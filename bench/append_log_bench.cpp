// appendLog from two processes at once against a bare write, flush and rename loop on the same
// disk. Each round has both processes add 75 entries; afterwards all 150 must be in the log.
#include "app/platform/durable_file.hpp"
#include "app/store/agent_log.hpp"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <set>

namespace {

using namespace tessaran;
constexpr int kPerProcess = 75;

// The process id keeps separate runs apart. The benchmarks call this before forking, so both
// processes work in the parent's folder.
std::filesystem::path benchFolder() {
    return std::filesystem::current_path() / ("append-log-bench-" + std::to_string(::getpid()));
}

// Gives each process its own io_context, created after the fork, and returns once the coroutine
// has ended. The name and index make each message unique, from "first 0" to "second 74", which the
// count afterwards relies on.
void appendEntries(const agent::ConfigStore& store, const std::string& who) {
    boost::asio::io_context io;
    boost::asio::co_spawn(
        io,
        [&]() -> boost::asio::awaitable<void> {
            for (int i = 0; i < kPerProcess; ++i) {
                co_await agent::appendLog(store, "INFO", who + " " + std::to_string(i));
            }
        },
        boost::asio::detached);
    io.run();
}

void bareLoop(const std::filesystem::path& folder, const std::string& who) {
    const auto file = folder / "bare.json";
    for (int i = 0; i < kPerProcess; ++i) {
        auto temporary = file;
        // Each process needs its own temporary name, since both run this loop at once and would
        // otherwise write and rename the same file. The final name is shared, and the later rename
        // wins.
        temporary += ".tmp-" + who;
        platform::writeFileDurably(temporary, std::string(8000, 'x'));
        std::filesystem::rename(temporary, file);
    }
}

// Runs the work in a second process and in this one at the same time.
template <typename Work>
void inTwoProcesses(Work work) {
    const pid_t child = ::fork();
    if (child == 0) {
        work("second");
        ::_exit(0);
    }
    // The parent does its share before waiting, so the two loads overlap. The wait then makes the
    // measured time cover the slower process and ensures that the child's entries are written
    // before they are read.
    work("first");
    int status = 0;
    ::waitpid(child, &status, 0);
}

void BM_AppendLogTwoProcesses(benchmark::State& state) {
    const auto folder = benchFolder();
    agent::ConfigStore store(folder);
    for (auto _ : state) {
        state.PauseTiming();
        // Each round starts without a log, and the deletion is not timed.
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
        inTwoProcesses([&](const std::string& who) { appendEntries(store, who); });
        state.PauseTiming();
        // A set counts distinct messages, so an entry written twice cannot hide a lost one: 75
        // from each process must give 150.
        std::set<std::string> messages;
        for (const auto& entry : agent::readLogs(store)) {
            messages.insert(entry.message);
        }
        if (messages.size() != 2 * kPerProcess) {
            state.SkipWithError("an entry was lost");
        }
        state.ResumeTiming();
    }
    // Five iterations make 2 × 75 × 5 = 750 entries, which the rate counter divides by the elapsed
    // time.
    state.counters["entries/s"] =
        benchmark::Counter(2.0 * kPerProcess * state.iterations(), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(folder);
}

void BM_BareWriteFlushRenameTwoProcesses(benchmark::State& state) {
    const auto folder = benchFolder();
    // The bare loop writes straight into this folder, so it has to exist beforehand.
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        inTwoProcesses([&](const std::string& who) { bareLoop(folder, who); });
    }
    state.counters["entries/s"] =
        benchmark::Counter(2.0 * kPerProcess * state.iterations(), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(folder);
}

// Wall-clock time is used because this process's CPU time would leave out the child's work and the
// waiting for the disk.
BENCHMARK(BM_AppendLogTwoProcesses)
    ->Iterations(5)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWriteFlushRenameTwoProcesses)
    ->Iterations(5)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
