#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tessaran::platform {

// What tells one version of a file from another without reading it. Replacing the file gives it a
// new file id; writing it in place moves its modification and change times.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t fileId = 0;
    std::uint64_t size = 0;
    // Nanoseconds since the Unix epoch, as fine as the file system keeps them.
    std::int64_t modified = 0;
    std::int64_t changed = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at the path, or nothing when it does not exist. Other failures throw
// std::filesystem::filesystem_error.
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);

}  // namespace tessaran::platform
