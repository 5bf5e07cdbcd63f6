/*
 * Converts a time into local calendar fields with POSIX localtime_r, which fills the caller's
 * struct instead of shared static storage.
 */
#include "app/core/local_time.hpp"

namespace tessaran {

std::tm localCalendarTime(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace tessaran
