/*
 * Takes and drops an exclusive flock on a descriptor that FileLock owns. tryAcquire stores the
 * descriptor only once the lock is granted, so fd_ is -1 whenever nothing is held, and moves and
 * release keep it that way. A refused lock comes back as an errno code in ec, which
 * isLockContention can then tell from other failures.
 */
#include "app/platform/file_lock.hpp"

#include "app/core/text.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tessaran::platform {

FileLock::~FileLock() {
    release();
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // Gives up this object's own lock first; overwriting fd_ would leave that descriptor open
        // and locked.
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock FileLock::tryAcquire(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    FileLock lock;
    // flock locks belong to the open file description, so two opens in one process conflict too.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        ec.assign(errno, std::generic_category());
        return lock;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is copied before close can change it.
        ec.assign(errno, std::generic_category());
        ::close(fd);
        return lock;
    }
    lock.fd_ = fd;
    return lock;
}

bool FileLock::held() const {
    return fd_ >= 0;
}

void FileLock::release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

bool isLockContention(const std::error_code& ec) {
    if ((ec.category() == std::generic_category() || ec.category() == std::system_category()) &&
        (ec.value() == EWOULDBLOCK || ec.value() == EAGAIN)) {
        return true;
    }
    return text::toLowerAscii(ec.message()).find("lock") != std::string::npos;
}

}  // namespace tessaran::platform
