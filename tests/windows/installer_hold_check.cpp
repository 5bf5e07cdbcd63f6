// The downloaded installer is held from its check until its start: while it is held, a write to
// the file, a replacement of it or its deletion fails, and the process started is the held file.
#include "app/platform/held_file.hpp"
#include "app/platform/process_runner.hpp"
#include "check_report.hpp"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Plays two roles from one executable: the checker copies itself as the installer, holds that
// copy, tries to change it and then starts it, and the started copy writes down the switches it
// received. The first switch selects the installer role, and the whole list is what the checker
// passes on. The two processes communicate through a marker file beside the copy. The hold must be
// taken before the attempts and dropped before the final write test.
const char* const kSwitches[] = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-",
                                 "/CLOSEAPPLICATIONS"};

fs::path selfPath() {
    wchar_t buffer[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return fs::path(std::wstring(buffer, n));
}

// Appends to the full name, so x.exe gives x.exe.started. Both processes derive the marker from
// the program path and so agree on it.
fs::path markerOf(const fs::path& program) {
    auto marker = program;
    marker += L".started";
    return marker;
}

// Installer mode: note the switches next to the program file and end.
int actAsInstaller(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    }
    // Share mode 0 keeps the checker from opening the marker until it is complete and closed, so
    // it never sees half a line.
    HANDLE marker = ::CreateFileW(markerOf(selfPath()).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(marker, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(marker);
    return 0;
}

// Returns empty text for a file that is missing, still locked by its writer or empty, which the
// waiting loop takes as "not yet". At most 512 bytes are read.
std::string readAll(const fs::path& file) {
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    char buffer[512];
    DWORD read = 0;
    ::ReadFile(handle, buffer, sizeof buffer, &read, nullptr);
    ::CloseHandle(handle);
    return std::string(buffer, read);
}

// The error of opening the file for writing, or 0 when that works.
DWORD writeError(const fs::path& file) {
    // Allows all sharing, so a sharing violation comes from the other holder's terms, not from
    // this call. OPEN_EXISTING leaves the contents untouched.
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return ::GetLastError();
    }
    ::CloseHandle(handle);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == kSwitches[0]) {
        return actAsInstaller(argc, argv);
    }
    CheckReport report("installer hold");
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // The process id gives simultaneous runs separate folders.
    const fs::path folder =
        fs::path(temp) / (L"tessaran-hold-" + std::to_wstring(::GetCurrentProcessId()));
    fs::create_directories(folder);
    const fs::path installer = folder / L"quillarno-update-1712345678901234.exe";
    const fs::path other = folder / L"other.exe";
    report.check("the installer is in place",
                 ::CopyFileW(selfPath().c_str(), installer.c_str(), FALSE) &&
                     ::CopyFileW(selfPath().c_str(), other.c_str(), FALSE));

    auto held = std::make_shared<const tessaran::platform::HeldFile>(
        tessaran::platform::HeldFile::open(installer));
    const DWORD write = writeError(installer);
    report.check("a write to the held file fails", write == ERROR_SHARING_VIOLATION,
                 "error " + std::to_string(write));
    const bool replaced =
        ::MoveFileExW(other.c_str(), installer.c_str(), MOVEFILE_REPLACE_EXISTING);
    report.check("a replacement of the held file fails", !replaced,
                 "error " + std::to_string(::GetLastError()));
    report.check("a deletion of the held file fails", !::DeleteFileW(installer.c_str()));
    report.check("the held file is unchanged", held->unchanged());

    tessaran::platform::ProcessSpec spec;
    spec.program = installer.string();
    spec.args.assign(std::begin(kSwitches), std::end(kSwitches));
    // The spec becomes a second owner of the hold, so both references have to be dropped before
    // the file is let go.
    spec.image = held;
    std::string failure;
    try {
        tessaran::platform::makeSystemProcessRunner()->startDetached(spec);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    report.check("the held file starts", failure.empty(), failure);
    // One deadline covers both waiting loops, which share these 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::string started;
    // The start is detached, so the marker's text is the sign that the installer ran.
    while ((started = readAll(markerOf(installer))).empty() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    report.check("the installer runs with the silent switches",
                 started == "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- /CLOSEAPPLICATIONS",
                 started);

    // Let go, the file can be written again (once the installer has ended): the refusals above
    // came from the hold.
    spec.image.reset();
    held.reset();
    DWORD released = 1;
    // The write is tried before the deadline is looked at, so it is attempted at least once even
    // if the first loop used up the time.
    while ((released = writeError(installer)) != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    report.check("once let go, the file can be written", released == 0,
                 "error " + std::to_string(released));
    std::error_code ignored;
    // The error_code form does not throw on a file system error, so a leftover file cannot stop
    // the report.
    fs::remove_all(folder, ignored);
    return report.finish();
}
