/*
 * Creates, writes and closes a new file through a Windows handle kept in handle_. Both close and
 * release set handle_ to null before closing, so the handle is closed only once. Errors become a
 * filesystem_error that carries the thread's last error code, except in release, which drops them.
 */
#include "app/platform/new_file.hpp"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace tessaran::platform {
namespace {

// Call this right after the failed call, as another Windows call in between may replace the last
// error.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(
        what, path, std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

}  // namespace

// The user's temporary folder is private to the user already; executable needs no flag here.
NewFile NewFile::create(const std::filesystem::path& path, bool /*executable*/) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with this value and not with null, so null stays free to mean
    // closed.
    if (file == INVALID_HANDLE_VALUE) {
        fail("Could not create the file", path);
    }
    return NewFile(path, file);
}

void NewFile::write(std::span<const char> bytes) {
    if (handle_ == nullptr) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        fail("Could not write the file", path_);
    }
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, so long spans go out in pieces of at most 1 GiB: 2.5
        // GiB needs at least three calls.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(static_cast<HANDLE>(handle_), bytes.data(), piece, &written, nullptr) ||
            written == 0) {
            fail("Could not write the file", path_);
        }
        bytes = bytes.subspan(written);
    }
}

void NewFile::close() {
    if (handle_ == nullptr) {
        return;
    }
    if (!::CloseHandle(static_cast<HANDLE>(std::exchange(handle_, nullptr)))) {
        fail("Could not close the file", path_);
    }
}

void NewFile::release() noexcept {
    if (handle_ != nullptr) {
        ::CloseHandle(static_cast<HANDLE>(std::exchange(handle_, nullptr)));
    }
}

}  // namespace tessaran::platform
