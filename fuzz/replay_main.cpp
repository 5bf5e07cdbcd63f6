// Replays fuzz inputs through a target's entry point without libFuzzer: `fuzz_replay TARGET
// INPUT...`, each input a file or a folder of files (a corpus). A fault ends the program as it
// would end the fuzzer.
#include "fuzz/replay_targets.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tessaran::fuzz::ReplayTarget;

// Loads the whole file before the single call to the target. A file that cannot be opened ends the
// program with status 2, so the inputs after it are not run.
void replay(const ReplayTarget& target, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << file << '\n';
        std::exit(2);
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    target.oneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Compares the text of the names, not their pointers. The result points into the list that
// replayTargets() returns by reference, so it is good only while that list lives.
const ReplayTarget* targetNamed(std::string_view name) {
    for (const auto& target : tessaran::fuzz::replayTargets()) {
        if (name == target.name) {
            return &target;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const ReplayTarget* target = argc > 1 ? targetNamed(argv[1]) : nullptr;
    if (target == nullptr) {
        std::cerr << "usage: fuzz_replay TARGET INPUT..., TARGET one of:";
        for (const auto& each : tessaran::fuzz::replayTargets()) {
            std::cerr << ' ' << each.name;
        }
        std::cerr << '\n';
        return 2;
    }
    // Runs once, before the first input, and gets the addresses of argc and argv, so the loop
    // below sees any change made to them.
    if (target->initialize) {
        target->initialize(&argc, &argv);
    }
    std::size_t count = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path given(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(given)) {
            // Subfolders are not entered, and entries that are not regular files are skipped.
            for (const auto& entry : std::filesystem::directory_iterator(given)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
        } else {
            files.push_back(given);
        }
        // Directory order is unspecified; sorting makes the replay order of a folder repeatable,
        // while the arguments keep their command-line order.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            replay(*target, file);
            ++count;
        }
    }
    // Folders without files would otherwise pass as a successful run that tested nothing.
    if (count == 0) {
        std::cerr << "no input to replay\n";
        return 2;
    }
    std::cout << "replayed " << count << " inputs\n";
    return 0;
}
