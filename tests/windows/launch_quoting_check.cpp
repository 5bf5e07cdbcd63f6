// Proves with cmd.exe (of Windows, or of Wine) that launch targets full of the command
// interpreter's special characters reach `start` whole and unchanged, through the same command line
// and process start the agent uses. Run without arguments; the exit code tells the result.
//
// The same program is the stand-in that `start` runs: with TESSARAN_LAUNCH_RECORD set it writes
// its own path and its raw command line to that file and ends. URL targets use the scheme
// tessarantest:, registered for this user to run the stand-in with the URL as "%1"; file
// targets are copies of the stand-in under hostile names.
#include "app/platform/launch_target_starter.hpp"
#include "app/platform/process_runner.hpp"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tessaran;
namespace fs = std::filesystem;

constexpr wchar_t kRecordVariable[] = L"TESSARAN_LAUNCH_RECORD";

std::string narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

std::wstring selfPath() {
    wchar_t buffer[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::wstring(buffer, n);
}

std::wstring environmentValue(const wchar_t* name) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = ::GetEnvironmentVariableW(name, buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

// Stand-in mode: the record is written to a temporary name and renamed, so the checker never
// reads half of it.
int standIn(const std::wstring& record) {
    const std::wstring partial = record + L".partial";
    {
        std::ofstream out(fs::path(partial), std::ios::binary);
        out << narrow(selfPath()) << '\n' << narrow(::GetCommandLineW());
    }
    ::MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING);
    return 0;
}

int passed = 0;
int failed = 0;

void check(const std::string& name, bool ok, const std::string& detail = {}) {
    std::printf("%s %s%s%s\n", ok ? "ok    " : "FAILED", name.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    std::fflush(stdout);
    (ok ? passed : failed)++;
}

bool setValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    return ::RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

bool registerScheme(HKEY root, const fs::path& standInPath) {
    const std::wstring key = L"Software\\Classes\\tessarantest";
    return setValue(root, key, nullptr, L"URL:tessarantest") &&
           setValue(root, key, L"URL Protocol", L"") &&
           setValue(root, key + L"\\shell\\open\\command", nullptr,
                    L"\"" + standInPath.wstring() + L"\" \"%1\"");
}

struct Record {
    bool arrived = false;
    std::string program;
    std::string commandLine;
};

// Starts the target as the agent does and waits for the stand-in's record. Each launch gets a
// record of its own, so a stand-in that a slow earlier launch starts late can never be taken for
// this launch's.
Record launch(platform::ProcessRunner& runner, const fs::path& folder, const std::string& target,
              bool minimized, std::chrono::seconds patience = std::chrono::seconds(30)) {
    static int launches = 0;
    const fs::path record = folder / (L"record-" + std::to_wstring(++launches) + L".txt");
    ::SetEnvironmentVariableW(kRecordVariable, record.wstring().c_str());
    runner.startDetached(platform::windowsStartTargetCommand(target, minimized));
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Record result;
    std::ifstream in(record, std::ios::binary);
    if (!in) {
        return result;
    }
    result.arrived = true;
    std::getline(in, result.program);
    result.commandLine.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

// Wine's cmd.exe expands "%NAME%" again inside text it has just expanded; Windows expands a line
// once. Targets naming a defined variable therefore arrive expanded under Wine only.
bool underWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool namesADefinedVariable(const std::string& target) {
    return target.find("%PATH%") != std::string::npos ||
           target.find("%TESSARAN_CANARY") != std::string::npos;
}

bool sameFile(const std::string& a, const fs::path& b) {
    return ::lstrcmpiW(fs::u8path(a).wstring().c_str(), b.wstring().c_str()) == 0;
}

}  // namespace

// Runs one raw command line and waits for it, for looking at cmd.exe by hand.
int runRaw(std::wstring line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info)) {
        return 99;
    }
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return static_cast<int>(code);
}

int main() {
    if (const auto raw = environmentValue(L"TESSARAN_RAW_COMMAND"); !raw.empty()) {
        return runRaw(raw);
    }
    if (const auto record = environmentValue(kRecordVariable); !record.empty()) {
        return standIn(record);
    }
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const fs::path folder = fs::path(temp) / L"tessaran-launch-check";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path splitMarker = folder / L"split.txt";
    const fs::path standInPath = folder / L"standin.exe";
    fs::copy_file(selfPath(), standInPath);
    // Defined variables that a leaking expansion would substitute.
    ::SetEnvironmentVariableW(L"TESSARAN_CANARY", L"EXPANDED");
    // Windows reads the user's classes; this Wine reads only the machine's, which its prefix lets
    // anyone write.
    check("the tessarantest: scheme is registered", registerScheme(HKEY_CURRENT_USER, standInPath));
    registerScheme(HKEY_LOCAL_MACHINE, standInPath);

    auto runner = platform::makeSystemProcessRunner();
    const bool wine = underWine();
    const std::string marker = narrow(splitMarker.wstring());
    // Targets that Wine's cmd.exe re-expands are only reported, so they need not wait long.
    const auto patience = [wine](const std::string& target) {
        return std::chrono::seconds(wine && namesADefinedVariable(target) ? 5 : 30);
    };

    // URL targets: the stand-in's command line must end in the URL exactly as given.
    const std::vector<std::string> urls = {
        "tessarantest://plain",
        "tessarantest://a&b|c^d<e>f(g)h",
        "tessarantest://q?x=1&y=2&z=%41%42",
        "tessarantest://%PATH%",
        "tessarantest://%TESSARAN_CANARY%",
        "tessarantest://%%TESSARAN_CANARY%%",
        "tessarantest://%=C:%",
        "tessarantest://%TESSARAN_CANARY:~0,3%%TESSARAN_CANARY:E=x%",
        "tessarantest://%^TESSARAN_CANARY%",
        "tessarantest://!TESSARAN_CANARY!",
        "tessarantest://^^^&^|",
        "tessarantest://with space and (parens)",
        "tessarantest://x&type nul>" + marker,
        "tessarantest://x|type nul>" + marker,
        "tessarantest://x)&(type nul>" + marker + ")",
        "tessarantest://ends-with-percent%",
        "tessarantest://caf\xc3\xa9-\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85",
    };
    for (const auto& url : urls) {
        for (const bool minimized : {false, true}) {
            if (minimized && url != urls[1]) {
                continue;
            }
            const auto got = launch(*runner, folder, url, minimized, patience(url));
            const std::string name = std::string(minimized ? "/min " : "") + url;
            const bool unchanged = got.arrived && got.commandLine.ends_with(" \"" + url + "\"") &&
                                   sameFile(got.program, standInPath);
            if (wine && namesADefinedVariable(url)) {
                std::printf("wine   %s re-expanded by Wine's cmd.exe: %s\n", name.c_str(),
                            got.commandLine.c_str());
                continue;
            }
            check(name + " arrives unchanged", unchanged, got.commandLine);
        }
    }

    // File targets: exactly the copy with the hostile name runs.
    const std::vector<std::wstring> names = {
        L"two words.exe",
        L"R&D (x86) ^caret^^.exe",
        L"100% %PATH% %TESSARAN_CANARY% %%.exe",
        L"bang!TESSARAN_CANARY!.exe",
        L"50%off %=C:% %%x.exe",
        L"a;b,c=d'e`f.exe",
        L"\u0645\u0631\u062D\u0628\u0627 \u00e9t\u00e9.exe",
    };
    for (const auto& name : names) {
        const fs::path sub = folder / L"dir & (sub) 100%";
        fs::create_directories(sub);
        const fs::path copy = sub / name;
        fs::copy_file(standInPath, copy, fs::copy_options::overwrite_existing);
        const std::string target = narrow(copy.wstring());
        const auto got = launch(*runner, folder, target, false, patience(target));
        const std::string label = "file " + narrow(name);
        if (wine && namesADefinedVariable(target)) {
            std::printf("wine   %s re-expanded by Wine's cmd.exe: %s\n", label.c_str(),
                        got.arrived ? "ran" : "not found");
            continue;
        }
        check(label + " is the program that ran", got.arrived && sameFile(got.program, copy),
              got.program);
    }

    // Nothing after a split would have run; give a stray command a moment to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    check("no target split the command", !fs::exists(splitMarker));

    bool refused = false;
    try {
        platform::windowsStartTargetCommand("tessarantest://a\"b", false);
    } catch (const std::exception&) {
        refused = true;
    }
    check("a target with a double quote is refused", refused);

    std::printf("launch quoting: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
