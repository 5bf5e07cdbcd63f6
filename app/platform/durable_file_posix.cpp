/*
 * Writes and reads whole files through raw descriptors and builds private folder chains. Both file
 * functions loop, because one system call may move fewer bytes than asked, and they try again when
 * a signal interrupts it. Failures go to failFileCall with the errno of the failing call, saved
 * first wherever a close comes in between.
 */
#include "app/platform/durable_file.hpp"
#include "app/platform/posix_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessaran::platform {
void writeFileDurably(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        failFileCall("Could not create the file", path, errno);
    }
    std::size_t done = 0;
    // write may take only a part: with 10 bytes and a first call that takes 6, done becomes 6 and
    // the next call offers the last 4. Empty input skips the loop and leaves an empty file.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            failFileCall("Could not write the file", path, error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        failFileCall("Could not flush the file", path, error);
    }
    if (::close(fd) != 0) {
        failFileCall("Could not close the file", path, errno);
    }
}

std::optional<std::string> readFileIfExists(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        failFileCall("Could not open the file", path, errno);
    }
    std::string content;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            failFileCall("Could not read the file", path, error);
        }
        if (n == 0) {
            break;
        }
        content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

void createPrivateFolder(const std::filesystem::path& folder) {
    if (folder.empty() || std::filesystem::is_directory(folder)) {
        return;
    }
    // Parents come first: a/b recurses to a and then to the empty path, which ends the recursion.
    createPrivateFolder(folder.parent_path());
    // EEXIST is no failure here, as another process may have created the folder since the check
    // above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        failFileCall("Could not create the folder", folder, errno);
    }
}

}  // namespace tessaran::platform
