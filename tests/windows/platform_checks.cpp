// Checks of the Windows platform layer that need a real Windows API (run under Wine in CI):
// the agent's named mutex, the configuration lock, the exclusive port, reg.exe through the
// process layer's quoting, a child's output (and its code page), exit code, environment and
// standard input, a file read that fails, whether a process id still runs, and the clipboard
// formats that keep a copied secret out of clipboard history.
#include "app/platform/auto_start.hpp"
#include "app/platform/clipboard_marks.hpp"
#include "app/platform/durable_file.hpp"
#include "app/platform/file_lock.hpp"
#include "app/platform/host_name.hpp"
#include "app/platform/network_addresses.hpp"
#include "app/platform/process_identity.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/socket_options.hpp"
#include "app/platform/system_theme.hpp"
#include "host/single_instance.hpp"

#include <windows.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tessaran;
namespace asio = boost::asio;

// Both counters change only inside check(); main prints them and takes its exit code from failed.
int passed = 0;
int failed = 0;

// A failed check is printed and counted but stops nothing, so the calling function carries on.
// Callers have to guard whatever later steps depend on the result, as the CreateProcessW and
// OpenClipboard failures below do by returning.
void check(const char* name, bool ok, const std::string& detail = {}) {
    // The padding makes "ok" as wide as "FAILED", so the names line up. A detail that is not empty
    // is printed on success as well.
    std::printf("%s %s%s%s\n", ok ? "ok    " : "FAILED", name, detail.empty() ? "" : ": ",
                detail.c_str());
    (ok ? passed : failed)++;
}

// Blocks until the process run is over, on an io_context of its own, so no state passes from one
// run to the next. An exception becomes exit code -1 with its message as the error output, which
// lets callers judge every run by its ProcessResult alone.
platform::ProcessResult runToEnd(platform::ProcessRunner& runner, platform::ProcessSpec spec) {
    asio::io_context io;
    platform::ProcessResult result;
    std::string error;
    // The handler captures the locals by reference. That holds because it is called from within
    // io.run() below, while they are still in scope.
    asio::co_spawn(io, runner.run(std::move(spec)),
                   [&](std::exception_ptr e, platform::ProcessResult r) {
                       if (e) {
                           try {
                               std::rethrow_exception(e);
                           } catch (const std::exception& x) {
                               error = x.what();
                           }
                       }
                       // This also runs after an exception, when asio passes a value-constructed
                       // result. The message is therefore kept in its own string and put into the
                       // result after io.run(); written here earlier, it would be overwritten.
                       result = std::move(r);
                   });
    io.run();
    if (!error.empty()) {
        result.exitCode = -1;
        result.errorOutput = error;
    }
    return result;
}

// Fields of the spec other than program and arguments keep their defaults; callers set the output
// encoding afterwards when it matters.
platform::ProcessSpec command(std::string program, std::vector<std::string> args) {
    platform::ProcessSpec spec;
    spec.program = std::move(program);
    spec.args = std::move(args);
    return spec;
}

// The returned count leaves out the terminating null, so buffer and count together give exactly
// the path. The checks use it to start this same executable as their child.
std::string selfPath() {
    char buffer[MAX_PATH];
    const DWORD n = ::GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, n);
}

// Child mode: report arguments, one environment variable and standard input, then exit with 7.
int child(int argc, char** argv) {
    // Arguments 0 and 1 are the program and "--child". The brackets make an empty argument visible
    // as "arg[]" and show stray spaces at either end.
    for (int i = 2; i < argc; ++i) {
        std::printf("arg[%s]\n", argv[i]);
    }
    // A missing variable gives a null pointer, which must not reach printf's %s.
    const char* value = std::getenv("TESSARAN_CHECK_VALUE");
    std::printf("env[%s]\n", value ? value : "(none)");
    // Reads to the end of input, so the child gets past this line only once the parent has closed
    // its end of the pipe.
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::printf("stdin[%s]\n", input.c_str());
    // No line end here, because the parent compares the error output with exactly this text.
    std::fprintf(stderr, "to standard error");
    // Differs from 0, from the common failure code 1 and from the -1 of runToEnd, so the parent
    // can tell that this very code came back.
    return 7;
}

// "Configuración über", as the store-app list of a Spanish or German Windows names its apps.
const std::wstring kAccented = L"Configuraci\u00f3n \u00fcber";
// The literal is split because a hex escape takes in every hex digit that follows: "\xbc" directly
// before "ber" would be read as \xbcbe.
const std::string kAccentedUtf8 =
    "Configuraci\xc3\xb3n \xc3\xbc"
    "ber";

// The first call, without a buffer, measures and the second fills. The length is passed
// explicitly, so no terminating null is counted or written.
std::string encoded(UINT codePage, const std::wstring& text) {
    const int size = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

// Goes past the C streams, whose text mode translates line ends, so the parent receives exactly
// these bytes.
void writeRaw(DWORD stream, const std::string& bytes) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(stream), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                nullptr);
}

// Child mode: write the accented text to both streams as raw bytes, in the OEM code page
// ("--oem") as redirected Windows programs do, or in UTF-8 ("--utf8").
int accentedChild(bool oem) {
    const std::string bytes = oem ? encoded(::GetOEMCP(), kAccented) : kAccentedUtf8;
    writeRaw(STD_OUTPUT_HANDLE, bytes);
    // The prefix makes the two streams differ, so a parent that mixed them up would be noticed.
    writeRaw(STD_ERROR_HANDLE, "Error: " + bytes);
    return 0;
}

// The first claim has to stay alive to the end of the function, since both later attempts are
// refused only while the mutex exists.
void mutexRefusesASecondAgent() {
    auto first = host::claimAgentInstance();
    check("first agent takes the mutex", first != nullptr);
    ::SetLastError(0);
    // CreateMutexW returns a valid handle even when the name is already taken, so the last error
    // alone tells the cases apart; it is cleared just before to rule out a stale value. The name
    // must match the one claimAgentInstance uses, or this would simply create another mutex.
    HANDLE again = ::CreateMutexW(nullptr, TRUE, L"Local\\quillarno.PowerAgent");
    // Read at once, because CloseHandle and the printing in check() may change the last error.
    const DWORD error = ::GetLastError();
    // The extra handle would keep the mutex in existence after the first claim is gone.
    if (again) {
        ::CloseHandle(again);
    }
    check("a second creation reports ERROR_ALREADY_EXISTS", error == ERROR_ALREADY_EXISTS,
          "last error " + std::to_string(error));
    check("a second agent is refused", host::claimAgentInstance() == nullptr);
}

// All holders live in this one process, so the refusal has to work between two FileLock objects
// and not merely between two processes.
void lockRefusesASecondHolder() {
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    const std::filesystem::path file = std::filesystem::path(folder) / L"tessaran-check.lock";
    std::error_code ec;
    auto first = platform::FileLock::tryAcquire(file, ec);
    check("the lock is taken", !ec && first.held(), ec.message());
    auto second = platform::FileLock::tryAcquire(file, ec);
    check("a second holder is refused with 33", ec.value() == 33 && !second.held(),
          "code " + std::to_string(ec.value()));
    // Uses the error of the refused attempt, so it has to come before the third tryAcquire, which
    // writes to ec again.
    check("33 counts as contention", platform::isLockContention(ec));
    // Released explicitly while the object is still in scope, so the third attempt depends on
    // release() and not on the destructor.
    first.release();
    auto third = platform::FileLock::tryAcquire(file, ec);
    check("the lock is free again after release", !ec && third.held(), ec.message());
}

// Binds a listener on any address; port 0 picks a free one.
boost::system::error_code bindListener(asio::ip::tcp::acceptor& acceptor, unsigned short port,
                                       bool exclusive) {
    boost::system::error_code ec;
    acceptor.open(asio::ip::tcp::v4(), ec);
    if (exclusive) {
        // Exclusive use is an option of an open socket that takes effect at bind, so it has to be
        // set between the two.
        ec = platform::makeListenerExclusive(acceptor.native_handle());
    }
    // From here on a step runs only if ec is clear, so the caller gets the error of the step that
    // failed.
    if (!ec) {
        acceptor.bind({asio::ip::address_v4::any(), port}, ec);
    }
    if (!ec) {
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    return ec;
}

// The first half shows how an ordinary port conflict is reported, the second that the exclusive
// listener also withstands a socket asking to share. Each first listener stays open until the
// function returns, which keeps its port taken.
void secondBindIsRefused() {
    asio::io_context io;
    asio::ip::tcp::acceptor plain(io);
    check("a listener binds", !bindListener(plain, 0, false));
    asio::ip::tcp::acceptor again(io);
    // The first bind asked for port 0, so the real number has to be read from the bound socket.
    const auto inUse = bindListener(again, plain.local_endpoint().port(), false);
    check("a second bind of the port fails with 10048", inUse.value() == 10048,
          "code " + std::to_string(inUse.value()));
    check("asio reports it as address in use", inUse == asio::error::address_in_use);

    // The agent's own listener: nobody else may bind the port, not even asking to share it.
    // Windows answers 10048 here; Wine answers 10013.
    asio::ip::tcp::acceptor agent(io);
    check("the agent binds exclusively", !bindListener(agent, 0, true));
    const auto port = agent.local_endpoint().port();
    for (const bool exclusive : {true, false}) {
        // Created anew in each round, so one attempt's socket is closed before the next begins.
        asio::ip::tcp::acceptor intruder(io);
        const auto refused = bindListener(intruder, port, exclusive);
        check(exclusive ? "a second exclusive bind is refused" : "a second plain bind is refused",
              refused.value() == 10048 || refused.value() == 10013,
              "code " + std::to_string(refused.value()));
    }
    // Opened by hand rather than through bindListener, because reuse_address has to be set between
    // open and bind. On Windows that option can let a socket bind a port already in use, unless
    // the holder has claimed it exclusively.
    asio::ip::tcp::acceptor sharing(io);
    boost::system::error_code ec;
    sharing.open(asio::ip::tcp::v4(), ec);
    sharing.set_option(asio::socket_base::reuse_address(true), ec);
    sharing.bind({asio::ip::address_v4::any(), port}, ec);
    check("a sharing bind is refused", ec.value() == 10048 || ec.value() == 10013,
          "code " + std::to_string(ec.value()));
}

// Sends a value with quotes and spaces through the process layer's quoting into the registry and
// reads it back with a second reg.exe.
void regRoundTripsAQuotedPath(platform::ProcessRunner& runner) {
    const std::string key = "HKCU\\Software\\TessaranChecks";
    // The quotes belong to the data. The process layer must escape them, or reg.exe would see the
    // value end early and take the rest as further arguments.
    const std::string data = "\"C:\\Program Files\\quillarno app\\tessaran_control.exe\" --agent";
    // /f overwrites without asking; a value left by an earlier run would otherwise bring up a
    // prompt.
    auto added = runToEnd(runner, command("reg.exe", {"ADD", key, "/v", "TessaranAgent", "/t",
                                                      "REG_SZ", "/d", data, "/f"}));
    check("reg.exe ADD succeeds", added.exitCode == 0, added.errorOutput);
    auto queried = runToEnd(runner, command("reg.exe", {"QUERY", key, "/v", "TessaranAgent"}));
    check("reg.exe QUERY finds the value", queried.exitCode == 0, queried.errorOutput);
    // Searched for rather than compared, since reg.exe prints the key, the value name and the type
    // around the data.
    check("the stored data is the quoted path and --agent",
          queried.output.find(data) != std::string::npos, queried.output);
    auto missing = runToEnd(runner, command("reg.exe", {"QUERY", key, "/v", "NoSuchValue"}));
    check("reg.exe QUERY of a missing value fails", missing.exitCode != 0);
    // Removes the key made for this check; the outcome is deliberately not counted.
    runToEnd(runner, command("reg.exe", {"DELETE", key, "/f"}));
}

void hostNameIsKnown() {
    const std::string name = platform::hostName();
    check("the host name is known", !name.empty(), name);
}

// Runs an awaitable that yields a value and blocks until it is done. A failure reaches the caller
// as a runtime_error with a fixed text, without the original message.
template <typename T>
T await(asio::awaitable<T> work) {
    asio::io_context io;
    // Being optional, it tells "no value arrived" from a value such as false, which isEnabled()
    // may well yield.
    std::optional<T> result;
    asio::co_spawn(io, std::move(work), [&](std::exception_ptr e, T value) {
        if (!e) {
            result = std::move(value);
        }
    });
    io.run();
    if (!result) {
        throw std::runtime_error("the operation failed");
    }
    return *result;
}

// Enables automatic start through the platform layer, asks that layer whether it is on, then looks
// at the registry through reg.exe so that the layer is not its own only witness.
void autoStartRegistersTheQuotedPath(platform::ProcessRunner& runner) {
    const std::string exe = "C:\\Program Files\\quillarno\\tessaran_control.exe";
    auto autoStart = platform::makeWindowsAutoStart(runner, std::filesystem::u8path(exe));
    std::string error;
    asio::io_context io;
    // await() does not fit here: its handler expects a value, while enable() completes with
    // nothing but a possible exception.
    asio::co_spawn(io, autoStart->enable(), [&](std::exception_ptr e) {
        if (e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                error = x.what();
            }
        }
    });
    io.run();
    check("automatic start is registered", error.empty(), error);
    check("automatic start is reported", await(autoStart->isEnabled()));
    auto stored = runToEnd(
        runner,
        command("reg.exe", {"QUERY", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                            "/v", "TessaranAgent"}));
    // The path contains a space, so the quotes have to be part of the stored value for the Run
    // entry to name one program followed by --agent.
    check("the Run value is the quoted path and --agent",
          stored.output.find("\"" + exe + "\" --agent") != std::string::npos, stored.output);
}

void localAddressesLeaveOutLoopback() {
    bool plausible = true;
    std::string listed;
    for (const auto& address : platform::localIpv4s()) {
        listed += address + " ";
        plausible = plausible && address.rfind("127.", 0) != 0 &&
                    address.rfind("169.254.", 0) != 0 &&
                    std::count(address.begin(), address.end(), '.') == 3;
    }
    check("local IPv4 addresses leave out loopback and link-local", plausible, listed);
}

void childSeesArgumentsEnvironmentAndInput(platform::ProcessRunner& runner) {
    platform::ProcessSpec spec;
    spec.program = selfPath();
    // After the mode come the hard cases of Windows quoting: a space, an inner quote, a trailing
    // backslash that could escape a closing quote, an empty argument that vanishes unless quoted,
    // and characters special to cmd.exe.
    spec.args = {"--child", "two words", "quote\"inside", "trailing\\", "", "100% & | ^ < >"};
    spec.env = {{"TESSARAN_CHECK_VALUE", "from the agent"}};
    spec.standardInput = "secret on standard input";
    auto result = runToEnd(runner, spec);
    check("the child's exit code comes back", result.exitCode == 7,
          std::to_string(result.exitCode));
    // Follows the order and the format in which child() prints, so a change there needs the same
    // change here.
    const std::string expected =
        "arg[two words]\narg[quote\"inside]\narg[trailing\\]\narg[]\narg[100% & | ^ < >]\n"
        "env[from the agent]\nstdin[secret on standard input]\n";
    std::string output = result.output;
    // The child's standard output is in text mode and writes each "\n" as "\r\n"; the carriage
    // returns are dropped before comparing.
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    check("arguments, environment and input arrive unchanged", output == expected, output);
    check("error output is collected", result.errorOutput == "to standard error",
          result.errorOutput);
}

void childOutputArrivesAsUtf8(platform::ProcessRunner& runner) {
    const UINT oem = ::GetOEMCP();
    // The cases below rest on this. If the OEM code page were itself UTF-8, "--oem" and "--utf8"
    // would write the same bytes and decoding could not be told from passing them through.
    check("the OEM code page writes the accents differently from UTF-8",
          encoded(oem, kAccented) != kAccentedUtf8, "code page " + std::to_string(oem));
    struct Case {
        const char* name;
        const char* mode;
        platform::ChildOutputEncoding encoding;
    };
    // In code page 850, for example, the two accented letters are the single bytes A2 and 81.
    // Neither can begin a UTF-8 character, so output declared UTF-8 is recognised as something
    // else and decoded as OEM text.
    const Case cases[] = {
        {"output in the OEM code page is decoded", "--oem",
         platform::ChildOutputEncoding::ConsoleCodePage},
        {"output declared UTF-8 is kept", "--utf8", platform::ChildOutputEncoding::Utf8},
        {"output declared UTF-8 that is not falls back to the OEM code page", "--oem",
         platform::ChildOutputEncoding::Utf8},
    };
    for (const auto& c : cases) {
        platform::ProcessSpec spec = command(selfPath(), {c.mode});
        // This is what the parent declares; what the child really writes is set by the mode alone,
        // and in the last case the two disagree on purpose.
        spec.outputEncoding = c.encoding;
        const auto result = runToEnd(runner, spec);
        check(c.name,
              result.output == kAccentedUtf8 && result.errorOutput == "Error: " + kAccentedUtf8,
              result.output + " | " + result.errorOutput);
    }
    // A real program of the system: cmd.exe writes in the OEM code page when redirected.
    const std::string word = "Configuraci\xc3\xb3n";
    // The word has no space, because cmd.exe's echo would print any quotes placed around it.
    const auto echoed = runToEnd(runner, command("cmd.exe", {"/c", "echo", word}));
    check("cmd.exe's echo arrives as UTF-8", echoed.output == word + "\r\n", echoed.output);
}

// A pipe that hands over part of a configuration and then breaks, so ReadFile fails (part-way
// when the reader has taken the first part within the pause).
void aFailedReadIsNotPartialContent() {
    // The process id keeps two runs on one machine from meeting on the same pipe.
    const std::wstring name =
        L"\\\\.\\pipe\\tessaran-check-read-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    check("the broken pipe is made", server != INVALID_HANDLE_VALUE);
    // ConnectNamedPipe waits until a reader opens the pipe, and the reader is the main thread, so
    // the serving side needs a thread of its own.
    std::thread writer([server] {
        ::ConnectNamedPipe(server, nullptr);
        const std::string part = R"({"secretProtected":"v1:AAAA)";
        DWORD written = 0;
        ::WriteFile(server, part.data(), static_cast<DWORD>(part.size()), &written, nullptr);
        ::FlushFileBuffers(server);
        // The flush before this returns once the reader has taken the bytes. The pause gives it
        // time to be back in its next read when the pipe is cut.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::DisconnectNamedPipe(server);
        ::CloseHandle(server);
    });
    std::string outcome = "no error";
    bool readError = false;
    try {
        // Three outcomes are kept apart for the report: content, nothing as for a missing file,
        // and the exception. Only the exception passes.
        const auto text = platform::readFileIfExists(std::filesystem::path(name));
        outcome = text ? "yielded " + std::to_string(text->size()) + " bytes: " + *text : "none";
    } catch (const std::filesystem::filesystem_error& e) {
        outcome = e.what();
        // Ties the check to the wording of readFileIfExists, so that an error of another kind,
        // such as one from opening the pipe, is not taken for the failed read.
        readError = outcome.find("Could not read the file") != std::string::npos;
    }
    // A std::thread that is destroyed while still joinable ends the program.
    writer.join();
    check("a failed read throws its error rather than yielding what came before", readError,
          outcome);

    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    const std::filesystem::path file = std::filesystem::path(folder) / L"tessaran-check-read.json";
    const std::string content(40000, 'x');
    platform::writeFileDurably(file, content);
    const auto whole = platform::readFileIfExists(file);
    // An empty optional compares unequal to any string, so a missing file fails the check instead
    // of being dereferenced.
    check("a file of several chunks reads whole", whole == content,
          whole ? std::to_string(whole->size()) + " bytes" : "none");
    std::filesystem::remove(file);
    // Depends on the removal just before: a missing file yields an empty optional, not an
    // exception.
    check("a missing file reads as nothing", !platform::readFileIfExists(file).has_value());
}

// The id of a child that has ended no longer counts as running, even while a handle keeps its
// process object (and so its id) from being reused.
void processIdsTellRunningFromEnded() {
    check("this process runs", platform::processIsRunning(platform::currentProcessId()));
    // CreateProcessW may write to its command line, so it needs a modifiable buffer and not a
    // literal.
    std::wstring commandLine = L"cmd.exe /c exit 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &child)) {
        check("a child starts", false, "error " + std::to_string(::GetLastError()));
        return;
    }
    ::WaitForSingleObject(child.hProcess, 30'000);
    // Has to come before the handles are closed; afterwards Windows may give the id to a new
    // process and the answer would be about that one.
    check("an ended child does not run", !platform::processIsRunning(child.dwProcessId));
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
}

}  // namespace

// The marks that keep a copied secret out of clipboard history go onto the clipboard as the
// registered formats Windows reads, each a DWORD 0.
void secretClipboardMarksAreDwordZeroFormats() {
    const auto marks = platform::secretClipboardMarks();
    check("three secret clipboard marks", marks.size() == 3);
    // Fails while another program has the clipboard open; the remaining steps need it, so the
    // function ends here.
    if (!::OpenClipboard(nullptr)) {
        check("the clipboard opens", false, std::to_string(::GetLastError()));
        return;
    }
    ::EmptyClipboard();
    for (const auto& mark : marks) {
        const std::string name(mark.format);
        // Registering the same name again yields the same number, which is how the reading half
        // below finds the formats by name.
        const UINT format = ::RegisterClipboardFormatA(name.c_str());
        // SetClipboardData takes movable global memory. Once it succeeds the system owns the
        // block, so it is not freed here.
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, mark.bytes.size());
        std::memcpy(::GlobalLock(memory), mark.bytes.data(), mark.bytes.size());
        ::GlobalUnlock(memory);
        // The format is tested first, so SetClipboardData is not called when the registration
        // failed.
        check(("the clipboard takes " + name).c_str(),
              format != 0 && ::SetClipboardData(format, memory) != nullptr);
    }
    ::CloseClipboard();
    ::OpenClipboard(nullptr);
    for (const char* name : {"CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"}) {
        HANDLE data = ::GetClipboardData(::RegisterClipboardFormatA(name));
        // Starts at 1, so a value that was never read cannot pass for the expected 0.
        DWORD value = 1;
        const bool dword = data != nullptr && ::GlobalSize(data) == sizeof value;
        if (dword) {
            // The handle still belongs to the clipboard: the value is copied out under the lock
            // and the memory is not freed.
            std::memcpy(&value, ::GlobalLock(data), sizeof value);
            ::GlobalUnlock(data);
        }
        check((std::string(name) + " reads back as the DWORD 0").c_str(), dword && value == 0);
    }
    // For this format just the presence is checked, not the bytes.
    check("ExcludeClipboardContentFromMonitorProcessing is on the clipboard",
          ::IsClipboardFormatAvailable(
              ::RegisterClipboardFormatA("ExcludeClipboardContentFromMonitorProcessing")));
    ::EmptyClipboard();
    ::CloseClipboard();
}

int main(int argc, char** argv) {
    // The child modes have to be recognised before anything else. The checks start this same
    // executable, and a child that went on to run them would start children of its own without
    // end.
    if (argc > 1 && std::string(argv[1]) == "--child") {
        return child(argc, argv);
    }
    if (argc > 1 && (std::string(argv[1]) == "--oem" || std::string(argv[1]) == "--utf8")) {
        return accentedChild(std::string(argv[1]) == "--oem");
    }
    auto runner = platform::makeSystemProcessRunner();
    mutexRefusesASecondAgent();
    lockRefusesASecondHolder();
    secondBindIsRefused();
    regRoundTripsAQuotedPath(*runner);
    autoStartRegistersTheQuotedPath(*runner);
    localAddressesLeaveOutLoopback();
    childSeesArgumentsEnvironmentAndInput(*runner);
    childOutputArrivesAsUtf8(*runner);
    aFailedReadIsNotPartialContent();
    hostNameIsKnown();
    processIdsTellRunningFromEnded();
    secretClipboardMarksAreDwordZeroFormats();
    std::printf("windows platform: %d passed, %d failed\n", passed, failed);
    // Any failed check makes the exit code 1, which is what CI sees.
    return failed == 0 ? 0 : 1;
}
