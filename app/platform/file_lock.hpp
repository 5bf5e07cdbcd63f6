#pragma once

#include <filesystem>
#include <system_error>

namespace tessaran::platform {

// A whole-file exclusive lock held through an open handle: a second holder is refused, in another
// process or in this one, and the lock ends when the handle closes or the holder exits.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens (creating if needed) and locks without waiting; on failure ec is set.
    static FileLock tryAcquire(const std::filesystem::path& path, std::error_code& ec);

    bool held() const;
    void release();

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// True when a lock failure means that somebody else holds the lock: Windows codes 32 and 33, the
// POSIX would-block codes, or a message that mentions a lock.
bool isLockContention(const std::error_code& ec);

}  // namespace tessaran::platform
