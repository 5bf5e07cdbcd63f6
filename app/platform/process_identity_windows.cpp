#include "app/platform/process_identity.hpp"

#include <windows.h>

namespace tessaran::platform {

ProcessId currentProcessId() {
    return static_cast<ProcessId>(::GetCurrentProcessId());
}

bool processIsRunning(ProcessId id) {
    if (id == 0) {
        return false;
    }
    HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) {
        // Another user's process exists but cannot be opened; an id nobody holds is invalid.
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    }
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

}  // namespace tessaran::platform
