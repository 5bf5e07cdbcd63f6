/*
 * Turns clock readings into local ISO text and Unix seconds; the text splits off the microseconds
 * first, because calendar fields stop at whole seconds.
 */
#include "app/core/local_time.hpp"

#include <cstdio>

namespace tessaran {

std::string localIsoTimestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
    long fraction = static_cast<long>(micros % 1'000'000);
    // Division truncates toward zero, so a moment before 1970 leaves a negative remainder. For -1
    // microsecond, seconds 0 and fraction -1 become -1 and 999999.
    if (fraction < 0) {
        fraction += 1'000'000;
        --seconds;
    }
    const std::tm local = localCalendarTime(seconds);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, fraction);
    return buffer;
}

std::int64_t unixSeconds(std::chrono::system_clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

}  // namespace tessaran
