#pragma once

#include "app/core/json.hpp"
#include "app/platform/process_runner.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace tessaran::actions {

// One process as the controller sees it.
struct RunningApp {
    std::int64_t id = 0;
    std::string name;
    std::string title;
    double memoryMb = 0;
    bool canClose = false;
    bool hasWindow = false;

    Json toJson() const;
};

// The outcome of closing every process of one application.
struct GroupCloseResult {
    std::int64_t closed = 0;     // processes found before the first attempt
    std::int64_t remaining = 0;  // processes of the group still running afterwards

    Json toJson() const;
};

// A request that may not be carried out as asked. The message is a sentence for the user.
class CloseRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The close itself failed. The message is a sentence for the user, possibly empty.
class CloseFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kCannotCloseHere = "This application cannot be closed here.";

// The processes that keep Windows, the user's desktop or the agent alive, lowercase and without
// extension, in the order the PowerShell scripts list them.
const std::vector<std::string>& windowsProtectedProcessNames();
// Trimmed and lowercased, the name is one of the Windows protected names.
bool isProtectedProcess(std::string_view name);

// 1 to 80 ASCII letters, digits, "_", "." or "-".
const re2::RE2& safeProcessNamePattern();
bool isSafeProcessName(std::string_view name);

// The process names behind an application: "steam" and "discord" (exactly so) bring their
// helpers, any other name stands for itself.
std::vector<std::string> applicationGroup(const std::string& name);

// Lists and closes the processes of this PC.
class RunningApps {
public:
    virtual ~RunningApps() = default;

    // Closable first, then by memory (largest first), then by name.
    virtual boost::asio::awaitable<std::vector<RunningApp>> readRunningApps() = 0;

    // True when the process was stopped. False, never an error, for a missing, protected,
    // differently named or (when a window is required) windowless process, and for a refusal.
    virtual boost::asio::awaitable<bool> endRunningApp(std::int64_t processId,
                                                       std::optional<std::string> expectedName,
                                                       bool requireWindow) = 0;

    // Closes every process of the application. Throws CloseRefused for an unsafe or protected
    // name and CloseFailed when nothing could be closed.
    virtual boost::asio::awaitable<GroupCloseResult> endRunningAppGroup(std::string name) = 0;
};

// Windows: one PowerShell script per operation; request values travel in environment variables.
// Built everywhere, as it only needs a process runner.
std::unique_ptr<RunningApps> makePowerShellRunningApps(platform::ProcessRunner& runner);

struct ProcfsOptions {
    // How long a process may take to end after the polite request before it is killed.
    std::chrono::milliseconds grace{2000};
    // Processes never listed as closable and never signalled; by default this process and its
    // parent.
    std::vector<std::int64_t> agentProcessIds;
};

// Linux: processes from /proc; closing sends SIGTERM and, after the grace time, SIGKILL.
std::unique_ptr<RunningApps> makeProcfsRunningApps(ProcfsOptions options);
std::unique_ptr<RunningApps> makeProcfsRunningApps();

// Lowercase names (as /proc reports them) of processes a Linux desktop cannot lose.
bool isProtectedOnLinux(std::string_view name);

// The implementation of this platform.
std::unique_ptr<RunningApps> makeSystemRunningApps(platform::ProcessRunner& runner);

}  // namespace tessaran::actions
