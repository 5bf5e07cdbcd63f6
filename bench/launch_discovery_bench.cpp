// Launch-target discovery over a generated home folder of 10,000 desktop entries and 500 Steam
// manifests, against a bare recursive listing of the same folders; and the merge and save of a
// 5,000-item library.
#include "app/library/discovered_items.hpp"
#include "app/library/launch_discovery.hpp"
#include "app/library/launch_library.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <fstream>

namespace {

using namespace tessaran;
namespace fs = std::filesystem;

constexpr int kEntries = 10'000;
constexpr int kManifests = 500;

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before the next one is written. Binary mode keeps the line ends as given.
void write(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// Built once per process and removed at exit.
struct GeneratedHome {
    fs::path root =
        fs::temp_directory_path() / ("launch-discovery-bench-" + std::to_string(::getpid()));

    GeneratedHome() {
        // The entries are spread over 100 vendor folders of 100 files each, so a listing has to
        // descend: entry 1234 becomes vendor34/app1234.desktop.
        for (int i = 0; i < kEntries; ++i) {
            write(root / ".local/share/applications" / ("vendor" + std::to_string(i % 100)) /
                      ("app" + std::to_string(i) + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=Application " + std::to_string(i) +
                      "\nExec=/usr/bin/app" + std::to_string(i) + "\nIcon=app\n");
        }
        // The app ids run from 1000 to 1499, and each file name carries the same id as its
        // content.
        for (int i = 0; i < kManifests; ++i) {
            write(root / ".local/share/Steam/steamapps" /
                      ("appmanifest_" + std::to_string(1000 + i) + ".acf"),
                  "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(1000 + i) +
                      "\"\n\t\"name\"\t\t\"Game " + std::to_string(i) +
                      "\"\n\t\"StateFlags\"\t\t\"4\"\n}\n");
        }
    }
    ~GeneratedHome() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Returns a lookup that owns a copy of the home path, so it does not refer back to this
    // object. Names other than the two handled here read as empty.
    actions::Environment environment() const {
        const auto home = root.string();
        return [home](std::string_view name) -> std::string {
            if (name == "HOME") {
                return home;
            }
            // Keep the machine's own application folders out of the measurement.
            return name == "XDG_DATA_DIRS" ? home + "/none" : std::string();
        };
    }
};

// The first caller pays for writing all 10,500 files, so benchmarks call this before their timed
// loop.
const GeneratedHome& home() {
    static const GeneratedHome generated;
    return generated;
}

// Drives one coroutine to its end on a private event loop. run() has to come before get(): the
// work advances only inside run() on this same thread, so waiting on the future first would block
// forever. get() also rethrows an exception that left the coroutine.
template <typename T>
T runToEnd(boost::asio::awaitable<T> work) {
    boost::asio::io_context io;
    auto result = boost::asio::co_spawn(io, std::move(work), boost::asio::use_future);
    io.run();
    return result.get();
}

void BM_LinuxDiscovery(benchmark::State& state) {
    const auto& generated = home();
    auto discovery =
        actions::makeLinuxLaunchDiscovery(generated.environment(), actions::localFileSystem());
    for (auto _ : state) {
        const auto items = runToEnd(discovery->discoverLaunchItems());
        // The expected count takes the desktop entries as cut off at kShortcutCap, while each of
        // the 500 manifests yields an item.
        if (items.size() != actions::kShortcutCap + kManifests) {
            state.SkipWithError("unexpected number of items");
        }
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_LinuxDiscovery)->Unit(benchmark::kMillisecond);

void BM_BareRecursiveListing(benchmark::State& state) {
    const auto& generated = home();
    for (auto _ : state) {
        std::size_t files = 0;
        for (const auto* folder : {".local/share/applications", ".local/share/Steam/steamapps"}) {
            for (const auto& entry : fs::recursive_directory_iterator(generated.root / folder)) {
                // Adds one for a regular file and zero for anything else, so the vendor folders do
                // not count. symlink_status() looks at the entry itself and does not follow a
                // link.
                files += entry.symlink_status().type() == fs::file_type::regular;
            }
        }
        if (files != kEntries + kManifests) {
            state.SkipWithError("unexpected number of files");
        }
    }
}
BENCHMARK(BM_BareRecursiveListing)->Unit(benchmark::kMillisecond);

// Hands out a copy of its list on each call, so one instance can serve every iteration and the
// benchmark spends no time scanning folders.
class FixedDiscovery final : public actions::LaunchDiscovery {
public:
    explicit FixedDiscovery(std::vector<actions::LaunchItem> items) : items_(std::move(items)) {}
    boost::asio::awaitable<std::vector<actions::LaunchItem>> discoverLaunchItems() override {
        co_return items_;
    }

private:
    std::vector<actions::LaunchItem> items_;
};

// The id is computed from source and name together, so the same program gets a different id input
// as "manual" than as "discovered", while its path stays the same.
actions::LaunchItem itemNamed(const std::string& name, const std::string& source) {
    actions::LaunchItem item;
    item.id = actions::discoveredItemId(source + name);
    item.name = name;
    item.paths = {"C:\\Users\\Ann\\Desktop\\" + name + ".lnk"};
    item.source = source;
    return item;
}

// 5,000 stored items (half of them manual) and a discovery of 5,000, half of which match.
void BM_MergeAndSave5000(benchmark::State& state) {
    const auto folder = fs::temp_directory_path() / ("merge-bench-" + std::to_string(::getpid()));
    agent::ConfigStore store(folder);
    std::vector<actions::LaunchItem> stored;
    std::vector<actions::LaunchItem> discovered;
    // Stored items are numbered 0 to 4999 and discovered ones 2500 to 7499, so 2500 to 4999 occur
    // in both. Of those 2,500, the even ones are stored as "discovered" and equal their
    // counterpart; the odd ones are stored as "manual" and share only name and path.
    for (int i = 0; i < 5000; ++i) {
        stored.push_back(
            itemNamed("Program " + std::to_string(i), i % 2 ? "manual" : "discovered"));
        discovered.push_back(itemNamed("Program " + std::to_string(i + 2500), "discovered"));
    }
    FixedDiscovery discovery(discovered);
    for (auto _ : state) {
        state.PauseTiming();
        // The timed call saves its merged result to the same store, so the starting library is
        // written back before each iteration, with the clock stopped. Otherwise later iterations
        // would merge into an earlier result.
        runToEnd(actions::saveLaunchItems(store, stored));
        state.ResumeTiming();
        if (runToEnd(actions::discoverAndSaveLaunchItems(store, discovery)) != 5000) {
            state.SkipWithError("unexpected count");
        }
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_MergeAndSave5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
