#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaran::fuzz {

// A fuzz target's entry points as the replay program calls them; initialize may be missing.
struct ReplayTarget {
    const char* name;
    int (*oneInput)(const std::uint8_t* data, std::size_t size);
    int (*initialize)(int* argc, char*** argv);
};

// Every target of this build, made from the build's list of targets.
const std::vector<ReplayTarget>& replayTargets();

}  // namespace tessaran::fuzz
