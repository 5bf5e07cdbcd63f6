/*
 * Starts a second copy of this executable with its own full path, quoted, and --agent, then lets
 * go of it by closing both returned handles.
 */
#include "host/agent_copy.hpp"

#include <windows.h>

#include <string>

namespace tessaran::host {

void startAgentCopy() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    // A result equal to the buffer size means the path was cut short, so nothing is started.
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    path.resize(length);
    std::wstring commandLine = L"\"" + path + L"\" --agent";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                         nullptr, nullptr, &startup, &process)) {
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
}

}  // namespace tessaran::host
