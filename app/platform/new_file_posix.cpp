/*
 * Creates, writes and closes a new file through a POSIX descriptor, which handle_ carries as a
 * pointer value. Both close and release set handle_ to null before closing, so a descriptor is
 * closed only once. Errors are thrown through failFileCall, except in release, which drops them
 * because it is noexcept.
 */
#include "app/platform/new_file.hpp"
#include "app/platform/posix_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace tessaran::platform {
namespace {

// The descriptor is kept one above its value so that descriptor 0 is not mistaken for "closed".
int descriptorOf(void* handle) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)) - 1;
}
void* handleOf(int descriptor) {
    // Descriptor 0 is stored as 1 and descriptor 5 as 6; descriptorOf takes the one off again.
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor) + 1);
}

}  // namespace

NewFile NewFile::create(const std::filesystem::path& path, bool executable) {
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               executable ? 0700 : 0600);
    if (descriptor < 0) {
        failFileCall("Could not create the file", path, errno);
    }
    return NewFile(path, handleOf(descriptor));
}

void NewFile::write(std::span<const char> bytes) {
    if (handle_ == nullptr) {
        failFileCall("Could not write the file", path_, EBADF);
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptorOf(handle_), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A result of zero sets no errno, so EIO stands in for it.
        if (written <= 0) {
            failFileCall("Could not write the file", path_, written < 0 ? errno : EIO);
        }
        // A write may take only part: after 4096 of 10000 bytes, the next round sends the
        // remaining 5904.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void NewFile::close() {
    if (handle_ == nullptr) {
        return;
    }
    const int descriptor = descriptorOf(std::exchange(handle_, nullptr));
    // Linux frees the descriptor even on EINTR; a second close could hit a descriptor another
    // thread has just opened.
    if (::close(descriptor) != 0 && errno != EINTR) {
        failFileCall("Could not close the file", path_, errno);
    }
}

void NewFile::release() noexcept {
    if (handle_ != nullptr) {
        ::close(descriptorOf(std::exchange(handle_, nullptr)));
    }
}

}  // namespace tessaran::platform
