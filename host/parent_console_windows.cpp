#include "host/parent_console.hpp"

#include <windows.h>

#include <cstdio>

namespace tessaran::host {
namespace {

bool usable(DWORD stream) {
    const HANDLE handle = ::GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Both the Win32 standard handle and the C runtime's stream; the console handle stays open for
// the life of the process.
void pointAtConsole(DWORD standardHandle, FILE* stream) {
    const HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        ::SetStdHandle(standardHandle, console);
    }
    FILE* reopened = nullptr;
    if (::freopen_s(&reopened, "CONOUT$", "w", stream) == 0 && reopened != nullptr) {
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
}

}  // namespace

void attachParentConsole() {
    const bool outputRedirected = usable(STD_OUTPUT_HANDLE);
    const bool errorRedirected = usable(STD_ERROR_HANDLE);
    if (outputRedirected && errorRedirected) {
        return;
    }
    // ERROR_ACCESS_DENIED: this process already has a console (Wine hands its parent's to a GUI
    // program).
    const bool attached = ::AttachConsole(ATTACH_PARENT_PROCESS) ||
                          ::GetLastError() == ERROR_ACCESS_DENIED ||
                          (::IsDebuggerPresent() && ::AllocConsole());
    if (!attached) {
        return;
    }
    if (!outputRedirected) {
        pointAtConsole(STD_OUTPUT_HANDLE, stdout);
    }
    if (!errorRedirected) {
        pointAtConsole(STD_ERROR_HANDLE, stderr);
    }
}

}  // namespace tessaran::host
