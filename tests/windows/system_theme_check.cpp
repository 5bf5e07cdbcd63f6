// Checks of the system colour scheme under Wine: AppsUseLightTheme written with reg.exe and read
// back, the watcher's reports of its changes, and the dark title bar on a real window, read back
// from the window manager where it can report it.
#include "app/platform/system_theme.hpp"

#include "app/platform/window_attribute_windows.hpp"
#include "check_report.hpp"

#include <windows.h>

#include <dwmapi.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

using tessaran::platform::SystemColorScheme;

// Shared by the check functions of this file; main turns it into the exit code.
CheckReport report("system theme");

const std::wstring personalize =
    L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

std::string name(SystemColorScheme scheme) {
    switch (scheme) {
        case SystemColorScheme::light:
            return "light";
        case SystemColorScheme::dark:
            return "dark";
        default:
            return "unknown";
    }
}

// Runs reg.exe with the arguments and yields its exit code.
DWORD reg(const std::wstring& arguments) {
    // Kept in a string of its own because CreateProcessW may modify the command line.
    std::wstring commandLine = L"reg.exe " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &process)) {
        // As a DWORD this is 4294967295, which cannot be mistaken for the 0 of success.
        return static_cast<DWORD>(-1);
    }
    // Starts as a failure, so a query that does not succeed is not read as success.
    DWORD exitCode = static_cast<DWORD>(-1);
    ::WaitForSingleObject(process.hProcess, 20000);
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return exitCode;
}

// /f replaces an existing value without asking, even one of another type, which the step from
// REG_DWORD to REG_SZ below needs.
DWORD setValue(const wchar_t* type, const wchar_t* data) {
    return reg(L"ADD " + personalize + L" /v AppsUseLightTheme /t " + type + L" /d " + data +
               L" /f");
}

// The exit code is ignored, since the key may not be there to begin with.
void deleteKey() {
    reg(L"DELETE " + personalize + L" /f");
}

void readsTheSetting() {
    // Clears whatever an earlier run or the user's settings left, so the first reading starts from
    // a missing key.
    deleteKey();
    report.check("without the key the scheme is light",
                 tessaran::platform::systemColorScheme() == SystemColorScheme::light);
    struct Case {
        const wchar_t* type;
        const wchar_t* data;
        SystemColorScheme expected;
        const char* what;
    };
    const Case cases[] = {
        {L"REG_DWORD", L"0", SystemColorScheme::dark, "0 is dark"},
        {L"REG_DWORD", L"1", SystemColorScheme::light, "1 is light"},
        {L"REG_DWORD", L"2", SystemColorScheme::light, "any other number is light"},
        {L"REG_SZ", L"0", SystemColorScheme::light, "a value that is not a DWORD counts as none"},
    };
    for (const auto& c : cases) {
        const DWORD written = setValue(c.type, c.data);
        const SystemColorScheme read = tessaran::platform::systemColorScheme();
        // The write has to succeed too; otherwise a reading could match by way of the value the
        // previous case left behind.
        report.check(std::string("AppsUseLightTheme ") + c.what, written == 0 && read == c.expected,
                     "reg.exe " + std::to_string(written) + ", read " + name(read));
    }
    // Set to dark first, so that light afterwards can come only from deleting the value.
    setValue(L"REG_DWORD", L"0");
    reg(L"DELETE " + personalize + L" /v AppsUseLightTheme /f");
    report.check("with the value deleted the scheme is light again",
                 tessaran::platform::systemColorScheme() == SystemColorScheme::light);
}

// The reports a watcher made; outlives the watcher so late calls would still be counted.
struct Reports {
    // Guards schemes, which the watcher's callback fills while the checking thread takes from it.
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<SystemColorScheme> schemes;

    // Takes the oldest report, waiting up to the given time, and yields nothing if none comes. The
    // condition is tested before waiting, so a report that arrived before the call is not missed,
    // and a spurious wake-up does not count as one.
    std::optional<SystemColorScheme> next(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, wait, [&] { return !schemes.empty(); })) {
            return std::nullopt;
        }
        const SystemColorScheme scheme = schemes.front();
        schemes.pop_front();
        return scheme;
    }
};

std::string shown(std::optional<SystemColorScheme> scheme) {
    return scheme ? name(*scheme) : "nothing";
}

void watcherReportsChanges() {
    using namespace std::chrono_literals;
    deleteKey();  // the watcher starts on the nearest key above, then sees the key created
    // The callback holds a share of its own, so the queue lives as long as the callback does.
    const auto reports = std::make_shared<Reports>();
    auto watcher = tessaran::platform::watchSystemColorScheme([reports](SystemColorScheme scheme) {
        {
            // The inner block releases the mutex before the notification, so the woken thread does
            // not run straight into a held lock.
            std::lock_guard lock(reports->mutex);
            reports->schemes.push_back(scheme);
        }
        reports->arrived.notify_all();
    });
    setValue(L"REG_DWORD", L"0");
    // Ten seconds is only the upper limit; the call returns as soon as a report arrives.
    auto seen = reports->next(10s);
    report.check("the watcher reports dark when the key and value appear",
                 seen == SystemColorScheme::dark, shown(seen));
    setValue(L"REG_DWORD", L"1");
    seen = reports->next(10s);
    report.check("the watcher reports light when the value turns 1",
                 seen == SystemColorScheme::light, shown(seen));
    // From 1 to 2 the scheme stays light, and the next line changes a different value under the
    // same key. Both touch what is watched without changing the answer.
    setValue(L"REG_DWORD", L"2");
    reg(L"ADD " + personalize + L" /v SystemUsesLightTheme /t REG_DWORD /d 0 /f");
    // Proving that nothing comes means waiting the whole time, so this limit is short.
    seen = reports->next(1500ms);
    report.check("changes that keep the scheme are not reported", !seen, shown(seen));
    // The last reported scheme was light, so this is a real change and must be reported.
    setValue(L"REG_DWORD", L"0");
    seen = reports->next(10s);
    report.check("the watcher keeps watching after unrelated changes",
                 seen == SystemColorScheme::dark, shown(seen));
    watcher.reset();
    // The scheme was dark, so a watcher still alive would report this change.
    setValue(L"REG_DWORD", L"1");
    seen = reports->next(1500ms);
    report.check("a destroyed watcher reports nothing", !seen, shown(seen));
    deleteKey();
}

LRESULT CALLBACK defaultProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return ::DefWindowProcW(window, message, w, l);
}

// What the title bar code handed to the window manager, last call only.
struct AttributeCall {
    HWND window = nullptr;
    DWORD attribute = 0;
    DWORD size = 0;
    // Neither TRUE nor FALSE, so darkModeOf can tell that no usable value was recorded.
    BOOL value = -1;
};
AttributeCall lastAttributeCall;
// Must be filled before recordingSetter is installed, because that function passes each call on
// through it.
tessaran::platform::WindowAttributeSetter realSetter = nullptr;

HRESULT WINAPI recordingSetter(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    // The value is read as a BOOL only if the size says it is one. Recording comes before the
    // call, so the arguments are kept even if the window manager refuses them.
    lastAttributeCall = {window, attribute, size,
                         size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1};
    return realSetter(window, attribute, value, size);
}

// The immersive dark mode of the window as the window manager reports it, or, where it cannot
// (Wine answers E_NOTIMPL), as the title bar code handed it over.
std::optional<bool> darkModeOf(HWND window, bool& readBack) {
    BOOL value = -1;
    readBack = SUCCEEDED(::DwmGetWindowAttribute(window, 20, &value, sizeof value));
    if (!readBack) {
        // Accepts the recorded call only if it concerned this window, this attribute and a BOOL;
        // anything else counts as not set.
        if (lastAttributeCall.window != window || lastAttributeCall.attribute != 20 ||
            lastAttributeCall.size != sizeof(BOOL)) {
            return std::nullopt;
        }
        value = lastAttributeCall.value;
    }
    if (value != TRUE && value != FALSE) {
        return std::nullopt;
    }
    return value == TRUE;
}

void titleBarTakesDarkMode() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = defaultProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TessaranThemeCheck";
    ::RegisterClassW(&windowClass);
    HWND window =
        ::CreateWindowExW(0, windowClass.lpszClassName, L"quillarno", WS_OVERLAPPEDWINDOW, 40, 30,
                          400, 300, nullptr, nullptr, windowClass.hInstance, nullptr);
    report.check("a top-level window is created", window != nullptr);
    // A reference to the slot the title bar code calls through, so assigning to it redirects those
    // calls.
    auto& setter = tessaran::platform::windowAttributeSetter();
    // Saved before the replacement; the other way round recordingSetter would call itself without
    // end.
    realSetter = setter;
    setter = &recordingSetter;
    const auto handle = reinterpret_cast<std::uintptr_t>(window);
    bool readBack = false;
    // Goes dark, light and dark again, so both directions of the switch are covered on one window.
    for (const bool dark : {true, false, true}) {
        // Cleared in each round, so a value recorded in the previous one cannot answer for this
        // one.
        lastAttributeCall = {};
        const bool taken = tessaran::platform::setDarkTitleBar(handle, dark);
        const auto mode = darkModeOf(window, readBack);
        // An empty mode equals neither dark nor light, so an attribute that was not set fails the
        // check.
        report.check(std::string("the title bar takes ") + (dark ? "dark" : "light") + " mode",
                     taken && mode == dark,
                     std::string(taken ? "taken" : "refused") + ", attribute 20 is " +
                         (mode ? (*mode ? "dark" : "light") : "not set"));
    }
    std::puts(readBack ? "note: attribute 20 was read back from the window manager"
                       : "note: the window manager cannot report attribute 20 (Wine answers "
                         "E_NOTIMPL); the value handed to it was checked instead");
    // Cleared so that a null window afterwards shows that no call reached the setter for the
    // destroyed window.
    lastAttributeCall = {};
    ::DestroyWindow(window);
    report.check(
        "a destroyed window is refused",
        !tessaran::platform::setDarkTitleBar(handle, true) && lastAttributeCall.window == nullptr);
    report.check("no window is refused", !tessaran::platform::setDarkTitleBar(0, true));
    // Puts the real function back, undoing the change to state that outlives this check.
    setter = realSetter;
}

}  // namespace

int main() {
    readsTheSetting();
    watcherReportsChanges();
    titleBarTakesDarkMode();
    return report.finish();
}
