#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace tessaran {

// Local time in ISO 8601 extended form with microseconds and no zone designator,
// for example 2026-12-16T18:00:30.000123.
// The calendar fields of a moment in the local time zone.
std::tm localCalendarTime(std::time_t seconds);

std::string localIsoTimestamp(std::chrono::system_clock::time_point when);

std::int64_t unixSeconds(std::chrono::system_clock::time_point when);
inline std::int64_t nowUnixSeconds() {
    return unixSeconds(std::chrono::system_clock::now());
}

}  // namespace tessaran
