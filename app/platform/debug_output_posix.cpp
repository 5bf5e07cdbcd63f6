/*
 * Prints the line by its length, because a string_view need not end in a zero.
 */
#include "app/platform/debug_output.hpp"

#include <cstdio>

namespace tessaran::platform {

void writeDebugLine(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace tessaran::platform
