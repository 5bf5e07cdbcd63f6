/*
 * Claims a named mutex for the agent; the returned guard keeps its handle open, and with it the
 * name that later claims run into.
 */
#include "host/single_instance.hpp"

#include <windows.h>

namespace tessaran::host {
namespace {

class MutexGuard final : public AgentInstanceGuard {
public:
    explicit MutexGuard(HANDLE mutex) : mutex_(mutex) {}
    ~MutexGuard() override { ::CloseHandle(mutex_); }

private:
    HANDLE mutex_;
};

}  // namespace

std::unique_ptr<AgentInstanceGuard> claimAgentInstance() {
    ::SetLastError(ERROR_SUCCESS);
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, L"Local\\quillarno.PowerAgent");
    // For an existing name CreateMutexW still returns a handle, so only the error code tells the
    // second agent apart.
    if (mutex == nullptr || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex != nullptr) {
            ::CloseHandle(mutex);
        }
        return nullptr;
    }
    return std::make_unique<MutexGuard>(mutex);
}

}  // namespace tessaran::host
