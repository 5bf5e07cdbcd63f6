#include "host/command_line_arguments.hpp"
#include "host/host_run.hpp"
#include "host/parent_console.hpp"

#include <windows.h>

#include <objbase.h>

namespace {

// The main thread, which owns the window and its message loop, is a single-threaded apartment.
class ComApartment {
public:
    ComApartment() : initialised_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (initialised_) {
            ::CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    tessaran::host::attachParentConsole();
    const ComApartment apartment;
    return tessaran::host::runHost(tessaran::host::commandLineArguments(::GetCommandLineW()));
}
