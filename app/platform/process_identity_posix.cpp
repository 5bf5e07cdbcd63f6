/*
 * Reads this process's id and probes others with kill.
 */
#include "app/platform/process_identity.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tessaran::platform {

ProcessId currentProcessId() {
    return static_cast<ProcessId>(::getpid());
}

bool processIsRunning(ProcessId id) {
    // As a pid_t, 4294967295 would be -1, and kill takes 0 and -1 as many processes.
    if (id == 0 || id > static_cast<ProcessId>(INT32_MAX)) {
        return false;
    }
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

}  // namespace tessaran::platform
