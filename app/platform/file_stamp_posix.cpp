/*
 * Fills a FileStamp from a single stat call, so its fields come from the same look. stat follows
 * symbolic links: the stamp is that of the file a link leads to, and a dangling link counts as no
 * file.
 */
#include "app/platform/file_stamp.hpp"
#include "app/platform/posix_file.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace tessaran::platform {
std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw std::filesystem::filesystem_error("Could not inspect the file", path,
                                                std::error_code(errno, std::generic_category()));
    }
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.fileId = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = nanosecondsOf(info.st_mtim);
    stamp.changed = nanosecondsOf(info.st_ctim);
    return stamp;
}

}  // namespace tessaran::platform
