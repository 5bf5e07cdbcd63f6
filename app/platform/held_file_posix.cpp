/*
 * Keeps a descriptor together with the size and modification time the file had at opening, reads
 * through it and compares the two later. open builds the HeldFile as soon as it has a descriptor,
 * so the destructor closes it when a later check throws. handle_ is -1 when nothing is owned, and
 * moves and release keep to that, so no descriptor is closed twice.
 */
#include "app/platform/held_file.hpp"
#include "app/platform/posix_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tessaran::platform {
HeldFile::HeldFile(std::filesystem::path path, std::intptr_t handle)
    : path_(std::move(path)), handle_(handle) {}

HeldFile HeldFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        failFileCall("Could not open the file", path, errno);
    }
    HeldFile file(path, fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        failFileCall("Could not inspect the file", path, errno);
    }
    // A folder or a device can be opened for reading too, so whatever is not a regular file is
    // refused with EINVAL.
    if (!S_ISREG(info.st_mode)) {
        failFileCall("Could not open the file", path, EINVAL);
    }
    file.size_ = static_cast<std::uint64_t>(info.st_size);
    file.modified_ = nanosecondsOf(info.st_mtim);
    return file;
}

HeldFile::~HeldFile() {
    release();
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, -1)),
      size_(other.size_),
      modified_(other.modified_) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        // Without this the descriptor held so far would stay open once handle_ is overwritten.
        release();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, -1);
        size_ = other.size_;
        modified_ = other.modified_;
    }
    return *this;
}

// Only an interrupted call is repeated, so the buffer may come back partly filled before the end;
// callers read on until 0. An empty buffer gives 0 as well.
std::size_t HeldFile::read(std::span<char> buffer) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            failFileCall("Could not read the file", path_, errno);
        }
    }
}

// The change time is no help: a rename over the path moves it too, and that does not matter
// here, since the descriptor keeps the file that was opened.
bool HeldFile::unchanged() const {
    struct stat info {};
    // A moved-from object answers false, and so does a failing fstat.
    return handle_ >= 0 && ::fstat(static_cast<int>(handle_), &info) == 0 &&
           static_cast<std::uint64_t>(info.st_size) == size_ &&
           nanosecondsOf(info.st_mtim) == modified_;
}

void HeldFile::release() noexcept {
    if (handle_ >= 0) {
        ::close(static_cast<int>(std::exchange(handle_, -1)));
    }
}

}  // namespace tessaran::platform
