/*
 * Turns a lock file into the agent's single-instance guard. The preferred path is opened and
 * checked first, and the fallback is tried only when that file is unfit, not when its lock is
 * taken. A descriptor that passes the checks goes to lock(), which either closes it or hands it to
 * the returned guard.
 */
#include "host/agent_lock_file.hpp"

#include "app/platform/durable_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <system_error>

namespace tessaran::host {
namespace {

// Owns the descriptor: closing it releases the lock, while the file itself stays on disk for the
// next agent.
class FileGuard final : public AgentInstanceGuard {
public:
    explicit FileGuard(int fd) : fd_(fd) {}
    ~FileGuard() override { ::close(fd_); }
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;

private:
    int fd_;
};

struct Opened {
    int fd = -1;
    // Why the file cannot serve, as the end of a sentence; empty when it can.
    std::string problem;
};

std::string errorText(int error) {
    return std::generic_category().message(error);
}

Opened openOwnLockFile(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting on a special file. O_CLOEXEC matters because a flock
    // lock lasts as long as any copy of its descriptor, so a started program could otherwise keep
    // it held.
    const int fd = ::open(path.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return {-1, error == ELOOP ? "is a link" : "cannot be opened (" + errorText(error) + ")"};
    }
    struct stat info {};
    std::string problem;
    // Asking the descriptor rather than the path examines the very file that will be locked, even
    // if the name is replaced meanwhile. Mode 0644 passes; 0664 has the group's write bit and is
    // refused.
    if (::fstat(fd, &info) != 0) {
        problem = "cannot be inspected (" + errorText(errno) + ")";
    } else if (!S_ISREG(info.st_mode)) {
        problem = "is not a regular file";
    } else if (info.st_uid != ::geteuid()) {
        problem = "belongs to another user";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        problem = "may be written by other users";
    }
    if (!problem.empty()) {
        ::close(fd);
        return {-1, problem};
    }
    return {fd, {}};
}

// Nothing, silently, when another agent holds it.
std::unique_ptr<AgentInstanceGuard> lock(int fd, const std::filesystem::path& path,
                                         std::ostream& warnings) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) {
            warnings << "The agent's lock file " << path.string() << " cannot be locked ("
                     << errorText(error) << "); the agent does not start." << std::endl;
        }
        return nullptr;
    }
    return std::make_unique<FileGuard>(fd);
}

}  // namespace

std::unique_ptr<AgentInstanceGuard> claimAgentLockFile(const std::filesystem::path& preferred,
                                                       const std::filesystem::path& fallback,
                                                       std::ostream& warnings) {
    const Opened shared = openOwnLockFile(preferred);
    if (shared.fd >= 0) {
        // A lock held by another agent ends the search here: going on to the fallback would let a
        // second agent run.
        return lock(shared.fd, preferred, warnings);
    }
    warnings << "The agent's lock file " << preferred.string() << " " << shared.problem
             << "; using " << fallback.string() << " instead." << std::endl;
    Opened own;
    // A folder that cannot be made becomes a problem text, and own.fd stays -1.
    try {
        platform::createPrivateFolder(fallback.parent_path());
        own = openOwnLockFile(fallback);
    } catch (const std::filesystem::filesystem_error& e) {
        own.problem = "cannot be created (" + e.code().message() + ")";
    }
    if (own.fd < 0) {
        warnings << "The agent's lock file " << fallback.string() << " " << own.problem
                 << "; the agent does not start." << std::endl;
        return nullptr;
    }
    return lock(own.fd, fallback, warnings);
}

}  // namespace tessaran::host
