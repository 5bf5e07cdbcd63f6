/*
 * Locks a byte range of a file through a handle that FileLock owns. handle_ is null whenever
 * nothing is held: CreateFileW reports failure as INVALID_HANDLE_VALUE, and tryAcquire stores a
 * handle only after LockFileEx succeeds. release unlocks the same range before it closes the
 * handle.
 */
#include "app/platform/file_lock.hpp"

#include "app/core/text.hpp"

#include <windows.h>

#include <utility>

namespace tessaran::platform {

FileLock::~FileLock() {
    release();
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

FileLock FileLock::tryAcquire(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    FileLock lock;
    // All sharing is allowed so that a second opener gets as far as LockFileEx, which decides who
    // holds the lock. OPEN_ALWAYS keeps the content of an existing file.
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ec.assign(static_cast<int>(::GetLastError()), std::system_category());
        return lock;
    }
    // The zeroed offset starts the range at byte 0, and MAXDWORD in both halves of the length
    // makes it larger than a real file. release has to name the same range.
    OVERLAPPED whole{};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                      MAXDWORD, &whole)) {
        ec.assign(static_cast<int>(::GetLastError()), std::system_category());
        ::CloseHandle(file);
        return lock;
    }
    lock.handle_ = file;
    return lock;
}

bool FileLock::held() const {
    return handle_ != nullptr;
}

void FileLock::release() {
    if (handle_ != nullptr) {
        OVERLAPPED whole{};
        ::UnlockFileEx(static_cast<HANDLE>(handle_), 0, MAXDWORD, MAXDWORD, &whole);
        ::CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
    }
}

bool isLockContention(const std::error_code& ec) {
    if (ec.value() == ERROR_SHARING_VIOLATION || ec.value() == ERROR_LOCK_VIOLATION) {
        return true;
    }
    return text::toLowerAscii(ec.message()).find("lock") != std::string::npos;
}

}  // namespace tessaran::platform
