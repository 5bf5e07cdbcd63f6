#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaran::platform {

class HeldFile;

// How a child encodes its output and error output. Windows programs write in the console's
// (OEM) code page when their output is redirected; a script that switches its own output to UTF-8
// says so. Other systems use UTF-8 throughout.
enum class ChildOutputEncoding { ConsoleCodePage, Utf8 };

struct ProcessSpec {
    std::string program;  // looked up on the search path unless it holds a path
    std::vector<std::string> args;
    // Added to (or replacing in) the agent's own environment.
    std::vector<std::pair<std::string, std::string>> env;
    std::string standardInput;
    // The process is ended and ProcessTimeout thrown when it runs longer.
    std::optional<std::chrono::milliseconds> timeLimit;
    // Windows only: the whole command line, program name first, passed as it is instead of
    // quoting program and args by the C runtime's rules (for cmd.exe, which reads its line by
    // rules of its own). program and args still name the same command.
    std::optional<std::string> windowsCommandLine;
    ChildOutputEncoding outputEncoding = ChildOutputEncoding::ConsoleCodePage;
    // startDetached only: start exactly this file, which was checked while held, instead of
    // looking `program` up (which still names it in messages). POSIX executes the open
    // descriptor; Windows starts the path, which cannot change while the file is held. Starting
    // fails when the file changed after it was opened.
    std::shared_ptr<const HeldFile> image;
};

// Output and error output are UTF-8 text; on Windows they are decoded as the spec's
// outputEncoding says.
struct ProcessResult {
    int exitCode = -1;
    std::string output;
    std::string errorOutput;
};

class ProcessTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Starts programs as child processes, never through a shell.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Runs to the end, collecting exit code, output and error output. Throws when the program
    // cannot be started.
    virtual boost::asio::awaitable<ProcessResult> run(ProcessSpec spec) = 0;
    // Starts the program and does not wait for it. Throws when it cannot be started.
    virtual void startDetached(ProcessSpec spec) = 0;
};

std::unique_ptr<ProcessRunner> makeSystemProcessRunner();

}  // namespace tessaran::platform
