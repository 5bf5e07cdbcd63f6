#include "app/platform/open_file_limit.hpp"

#include <sys/resource.h>

#include <fstream>

namespace tessaran::platform {

namespace {

// The most a hard limit of "unlimited" can be raised to.
std::optional<rlim_t> kernelMaximum() {
    std::ifstream file("/proc/sys/fs/nr_open");
    rlim_t value = 0;
    if (file >> value && value > 0) {
        return value;
    }
    return std::nullopt;
}

}  // namespace

void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    rlim_t target = limit.rlim_max;
    if (target == RLIM_INFINITY) {
        const auto maximum = kernelMaximum();
        if (!maximum) {
            return;
        }
        // The kernel refuses an unlimited hard limit for descriptors; its maximum is the same.
        target = *maximum;
        limit.rlim_max = target;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
        limit.rlim_cur = target;
        // A refusal leaves the limit as it was given, which still works, with smaller caps.
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::optional<std::size_t> openFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace tessaran::platform
