/*
 * Starts child processes on Windows and, unless they are detached, collects their output and exit
 * code on the event loop. start() settles the executable, command line and environment, makes the
 * pipes if asked to, and creates the process. run() then moves the agent's pipe ends into asio
 * objects, exchanges input and output through them, waits for the exit and races all of that
 * against a time limit. startDetached() takes the same path without pipes and drops the process
 * handle at once.
 */
#include "app/platform/process_runner.hpp"

#include "app/core/await_tuple.hpp"
#include "app/core/text.hpp"
#include "app/platform/child_pipes.hpp"
#include "app/platform/held_file.hpp"
#include "app/platform/windows_command_line.hpp"

#include <windows.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/windows/object_handle.hpp>
#include <boost/asio/windows/stream_handle.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <map>
#include <stdexcept>

namespace tessaran::platform {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

std::wstring widen(std::string_view text, UINT codePage = CP_UTF8) {
    if (text.empty()) {
        return {};
    }
    // The source length is passed explicitly, so no terminator is counted: the two UTF-8 bytes of
    // "é" give a size of 1. A length of zero is rejected by the call, hence the early return
    // above.
    const int size =
        ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(),
                          size);
    return out;
}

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

// The child's bytes as UTF-8. Text declared UTF-8 that is not (a script can fail before it
// switches its output) is read in the console's code page like the rest.
std::string decoded(std::string bytes, ChildOutputEncoding encoding) {
    if (encoding == ChildOutputEncoding::Utf8 && text::isValidUtf8(bytes)) {
        return bytes;
    }
    // For example, a lone byte 0x82 is not valid UTF-8; under code page 850 it is read as "é" and
    // returned as the bytes C3 A9.
    return narrow(widen(bytes, ::GetOEMCP()));
}

[[noreturn]] void failToStart(const std::string& program, DWORD error) {
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            "Could not start " + program);
}

// Owns one kernel handle and closes it on destruction. Null is the one empty value: the pipe and
// file calls report failure as INVALID_HANDLE_VALUE, which the constructor folds into null, so
// callers test value alone.
struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(Handle&& other) noexcept : value(std::exchange(other.value, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        reset();
        value = std::exchange(other.value, nullptr);
        return *this;
    }
    ~Handle() { reset(); }
    void reset() {
        if (value) {
            ::CloseHandle(value);
            value = nullptr;
        }
    }
    HANDLE release() { return std::exchange(value, nullptr); }
};

// A pipe whose agent end supports overlapped I/O (for the event loop) and whose child end is
// inheritable. Anonymous pipes cannot do overlapped I/O, hence the uniquely named one.
struct Pipe {
    Handle agentEnd;
    Handle childEnd;
};

Pipe makePipe(bool agentReads, const std::string& program) {
    static std::atomic<unsigned> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\tessaran-" + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(counter++);
    Pipe pipe;
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes the call fail when the name already exists instead of
    // adding an instance to that pipe. The null security attributes keep this end from being
    // inherited.
    pipe.agentEnd = Handle(::CreateNamedPipeW(
        name.c_str(),
        (agentReads ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) | FILE_FLAG_OVERLAPPED |
            FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536,
        65536, 0, nullptr));
    if (!pipe.agentEnd.value) {
        failToStart(program, ::GetLastError());
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    pipe.childEnd =
        Handle(::CreateFileW(name.c_str(), agentReads ? GENERIC_WRITE : GENERIC_READ, 0,
                             &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!pipe.childEnd.value) {
        failToStart(program, ::GetLastError());
    }
    return pipe;
}

// Looks the program up on the search path (never in the working directory first).
std::wstring executableFor(const std::string& program) {
    const std::wstring wide = widen(program);
    if (wide.find_first_of(L"\\/:") != std::wstring::npos) {
        return wide;
    }
    const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    // The first call counts the terminator and the second does not, so the resize trims it. An
    // unset PATH gives an empty string and ends in the exception below.
    std::wstring path(size, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), size));
    std::size_t start = 0;
    // For "C:\a;D:\b" (length 9) the first pass takes "C:\a" and moves start to 5; the second
    // finds no semicolon, takes "D:\b" up to 9 and sets start to 10, which ends the loop.
    while (start <= path.size()) {
        const auto end = std::min(path.find(L';', start), path.size());
        std::wstring folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) {
            continue;
        }
        if (folder.back() != L'\\') {
            folder.push_back(L'\\');
        }
        // The name is tried exactly as given: no extension is added, so "powershell" would not
        // match powershell.exe.
        const std::wstring candidate = folder + wide;
        const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return candidate;
        }
    }
    throw std::runtime_error("Could not start " + program + ": the program was not found.");
}

// The agent's environment with the requested variables on top, as a sorted Unicode block.
std::wstring environmentBlock(const ProcessSpec& spec) {
    // Variable names ignore case on Windows, so a requested "PATH" replaces the value of an
    // inherited "Path" instead of adding a second entry.
    struct CaseInsensitive {
        bool operator()(const std::wstring& a, const std::wstring& b) const {
            return _wcsicmp(a.c_str(), b.c_str()) < 0;
        }
    };
    std::map<std::wstring, std::wstring, CaseInsensitive> merged;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
            const std::wstring text(entry);
            // Searching from index 1 splits "=C:=C:\work" at index 3 into "=C:" and "C:\work".
            const auto eq = text.find(L'=', 1);  // names like "=C:" start with "="
            if (eq != std::wstring::npos) {
                merged[text.substr(0, eq)] = text.substr(eq + 1);
            }
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : spec.env) {
        merged[widen(name)] = widen(value);
    }
    // Each entry ends with a null and one more null closes the block: A=1 and B=2 become
    // "A=1\0B=2\0\0".
    std::wstring out;
    for (const auto& [name, value] : merged) {
        out += name + L"=" + value;
        out.push_back(L'\0');
    }
    out.push_back(L'\0');
    return out;
}

struct Started {
    Handle process;
    Pipe in;
    Pipe out;
    Pipe err;
};

// Creates the process without a console window; the pipes' child ends are closed here once the
// child holds them, so no later child inherits them.
Started start(const ProcessSpec& spec, bool withPipes) {
    Started started;
    // A held image cannot be written, renamed or deleted meanwhile: its path stays its own until
    // the process has been created, which the caller's handle outlives.
    if (spec.image && !spec.image->unchanged()) {
        throw std::runtime_error("Could not start " + spec.program +
                                 ": the file changed after it was checked.");
    }
    // Passed to CreateProcessW as the application, so the command line does not decide which file
    // runs. A held image skips the search.
    const std::wstring executable =
        spec.image ? spec.image->path().wstring() : executableFor(spec.program);
    // A ready-made command line is used as it stands. The string is not const because
    // CreateProcessW may write to its buffer.
    std::wstring commandLine =
        widen(spec.windowsCommandLine ? *spec.windowsCommandLine
                                      : windowsCommandLine(narrow(executable), spec.args));
    std::wstring environment = environmentBlock(spec);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Redirected standard handles need handle inheritance, so the same flag turns it on in the
    // call below; a detached child inherits no handles.
    if (withPipes) {
        started.in = makePipe(false, spec.program);
        started.out = makePipe(true, spec.program);
        started.err = makePipe(true, spec.program);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = started.in.childEnd.value;
        startup.hStdOutput = started.out.childEnd.value;
        startup.hStdError = started.err.childEnd.value;
    }
    // A detached child gets a process group of its own, so console events aimed at the agent
    // never reach it.
    const DWORD flags =
        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (withPipes ? 0 : CREATE_NEW_PROCESS_GROUP);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr,
                          withPipes ? TRUE : FALSE, flags, environment.data(), nullptr, &startup,
                          &info)) {
        failToStart(spec.program, ::GetLastError());
    }
    ::CloseHandle(info.hThread);
    started.process = Handle(info.hProcess);
    // If the agent kept a write end open, reading the child's output would never reach its end.
    // Without pipes these handles are null and reset does nothing.
    started.in.childEnd.reset();
    started.out.childEnd.reset();
    started.err.childEnd.reset();
    return started;
}

class WindowsProcessRunner final : public ProcessRunner {
public:
    asio::awaitable<ProcessResult> run(ProcessSpec spec) override {
        if (spec.image) {
            throw std::invalid_argument("A held image is started detached only.");
        }
        auto executor = co_await asio::this_coro::executor;
        Started started = start(spec, true);
        // release() moves each handle to an asio object that closes it; leaving it in started as
        // well would close it twice.
        asio::windows::stream_handle in(executor, started.in.agentEnd.release());
        asio::windows::stream_handle out(executor, started.out.agentEnd.release());
        asio::windows::stream_handle err(executor, started.err.agentEnd.release());
        asio::windows::object_handle process(executor, started.process.release());

        asio::steady_timer limit(executor);
        // Without a limit the timer is set to 8760 hours, so the race below needs no second form.
        limit.expires_after(spec.timeLimit.value_or(std::chrono::hours(24 * 365)));
        // Kept in a named variable because the coroutine reaches its captures through the lambda
        // object, which must live until the work ends.
        auto work = [&]() -> asio::awaitable<ProcessResult> {
            // The pipes are served before the exit is awaited: a child blocked on a full pipe
            // would not get to exit.
            auto [output, errorOutput] = co_await pipes::exchange(in, out, err, spec.standardInput);
            co_await process.async_wait(kTuple);
            DWORD code = 0;
            ::GetExitCodeProcess(process.native_handle(), &code);
            // The unsigned code is converted to a signed one, so 0xC0000005 is reported as
            // -1073741819.
            co_return ProcessResult{static_cast<int>(code),
                                    decoded(std::move(output), spec.outputEncoding),
                                    decoded(std::move(errorOutput), spec.outputEncoding)};
        };
        // The side that succeeds first cancels the other. Index 0 carries the result, index 1
        // means that the limit expired.
        auto outcome = co_await (work() || limit.async_wait(asio::use_awaitable));
        // Closing a handle does not end a process, so the child is terminated explicitly before
        // the exception leaves.
        if (outcome.index() == 1) {
            ::TerminateProcess(process.native_handle(), 1);
            throw ProcessTimeout(spec.program + " did not finish in time.");
        }
        co_return std::get<0>(std::move(outcome));
    }

    // Not waited for: both handles of the child are closed once it runs.
    void startDetached(ProcessSpec spec) override { start(spec, false); }
};

}  // namespace

std::unique_ptr<ProcessRunner> makeSystemProcessRunner() {
    return std::make_unique<WindowsProcessRunner>();
}

}  // namespace tessaran::platform
