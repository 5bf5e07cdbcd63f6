#include "host/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tessaran::host {
namespace {

std::string lockPath() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::string(runtime) + "/quillarno.PowerAgent.lock";
    }
    return "/tmp/quillarno.PowerAgent." + std::to_string(::getuid()) + ".lock";
}

class FileGuard final : public AgentInstanceGuard {
public:
    explicit FileGuard(int fd) : fd_(fd) {}
    ~FileGuard() override { ::close(fd_); }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<AgentInstanceGuard> claimAgentInstance() {
    const int fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    // A file planted by another user must not decide whether our agent runs.
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileGuard>(fd);
}

}  // namespace tessaran::host
