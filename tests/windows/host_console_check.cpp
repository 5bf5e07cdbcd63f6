// Run in a terminal (scripts/windows-check.sh gives it one with `script`), with the path of its
// report file as its argument: the host's GUI entry, started the way Windows starts a GUI program
// from a console (no standard handles), attaches to this console and points its standard output
// there.
#include "check_report.hpp"

#include <windows.h>

#include <filesystem>
#include <string>

namespace {

std::filesystem::path beside(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(std::wstring(self, length)).parent_path() / name;
}

std::string consoleText(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(console, &info)) {
        return {};
    }
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * std::min<SHORT>(info.dwSize.Y, 500);
    std::wstring text(cells, L' ');
    DWORD read = 0;
    ::ReadConsoleOutputCharacterW(console, text.data(), cells, COORD{0, 0}, &read);
    std::string ascii;
    for (DWORD i = 0; i < read; ++i) {
        ascii += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    }
    return ascii;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::FILE* out = argc > 1 ? ::_wfopen(argv[1], L"w") : nullptr;
    CheckReport report("host console", out ? out : stderr);
    const HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    report.check("the check runs in a console", ::GetConsoleScreenBufferInfo(console, &info));

    std::wstring commandLine = L"\"" + beside(L"host_entry_probe.exe").wstring() + L"\" to-console";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // all three empty, as for a GUI program
    PROCESS_INFORMATION process{};
    DWORD exitCode = static_cast<DWORD>(-1);
    if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, 20000);
        ::GetExitCodeProcess(process.hProcess, &exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    report.check("the GUI entry runs to its end", exitCode == 5, std::to_string(exitCode));
    const std::string text = consoleText(console);
    // Wine's C runtime cannot reopen a stream that started without a descriptor, so only what
    // goes through the standard handles can be seen here; on Windows the streams follow.
    report.check("its standard output handle is the parent's console",
                 text.find("probe handle output") != std::string::npos, text);
    ::CloseHandle(console);
    const int result = report.finish();
    if (out) {
        std::fclose(out);
    }
    return result;
}
