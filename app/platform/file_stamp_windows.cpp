/*
 * Opens the file for its attributes only and builds a FileStamp from two queries on that handle.
 * The first gives volume, file index, size and write time; the change time is found only in
 * FILE_BASIC_INFO, hence the second. Both times are tick counts that unixNanoseconds brings to the
 * scale FileStamp uses.
 */
#include "app/platform/file_stamp.hpp"

#include <windows.h>

#include <memory>

namespace tessaran::platform {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

[[noreturn]] void fail(const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(
        "Could not inspect the file", path,
        std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

// 100-nanosecond intervals since 1601 to nanoseconds since 1970.
std::int64_t unixNanoseconds(std::int64_t ticks) {
    constexpr std::int64_t kEpochDifference = 116'444'736'000'000'000;
    // One tick past the difference gives 100, and a time before 1970 comes out negative.
    return (ticks - kEpochDifference) * 100;
}

// FILETIME holds two 32-bit halves: high 1 and low 5 make 4294967301. The high half is widened
// before the shift, as 32 bits have no room for the result.
std::int64_t ticksOf(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

}  // namespace

std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
    // FILE_READ_ATTRIBUTES asks for no data, so with full sharing a file can be stamped while
    // another program has it open for writing.
    HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return std::nullopt;
        }
        fail(path);
    }
    const std::unique_ptr<void, HandleCloser> open(file);
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(file, &info) ||
        !::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        fail(path);
    }
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.fileId = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified = unixNanoseconds(ticksOf(info.ftLastWriteTime));
    stamp.changed = unixNanoseconds(basic.ChangeTime.QuadPart);
    return stamp;
}

}  // namespace tessaran::platform
