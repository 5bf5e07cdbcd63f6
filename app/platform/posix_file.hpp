#pragma once

#include <ctime>

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace tessaran::platform {

// A failed POSIX file call, thrown as the filesystem error the callers catch.
[[noreturn]] inline void failFileCall(const char* what, const std::filesystem::path& path,
                                      int error) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(error, std::generic_category()));
}

inline std::int64_t nanosecondsOf(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace tessaran::platform
