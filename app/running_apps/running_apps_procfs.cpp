/*
 * Lists Linux processes from /proc and closes them with signals, politely first and by force once
 * the grace time is up. A snapshot of /proc tells what a process is, and a handle then pins that
 * process so that the signal reaches the one that was examined. Since ids are reused, the order is
 * fixed: open the handle, read the process, then confirm through the handle that it is still
 * alive. Waiting is done with timers in coroutines, so other work on the same executor goes on
 * meanwhile. The agent's own processes and the protected desktop processes are kept out of both
 * ways of closing.
 */
#include "app/running_apps/running_apps.hpp"

#include "app/core/text.hpp"
#include "app/running_apps/procfs_process.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <utility>

namespace tessaran::actions {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// The first value is the pause between two looks at waiting processes, the second how long a
// single killed process gets to disappear. Group closing instead makes a fixed number of kill
// passes with its own pause after each.
constexpr std::chrono::milliseconds kPollPause{50};
constexpr std::chrono::milliseconds kKillWait{1000};
constexpr std::chrono::milliseconds kGroupPassPause{300};
constexpr int kGroupKillPasses = 2;
// The kernel keeps at most this many characters of a process name.
constexpr std::size_t kCommLength = 15;

std::optional<std::string> readSmallFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Files in /proc report a size of 0, so a fixed buffer is filled and then cut to what was
    // really read. Anything past 4096 bytes is dropped.
    std::string data(4096, '\0');
    in.read(data.data(), std::streamsize(data.size()));
    data.resize(std::size_t(in.gcount()));
    return data;
}

template <typename T>
std::optional<T> parseNumber(std::string_view text) {
    T value{};
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text has to be a number: "123" passes, while "", "12a" and "self" give nothing.
    // That is how process directories are told from the other entries of /proc.
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

using ProcessInfo = ProcfsProcess;

std::optional<ProcessInfo> readProcess(std::int64_t id) {
    const fs::path dir = fs::path("/proc") / std::to_string(id);
    auto comm = readSmallFile(dir / "comm");
    const auto status = readSmallFile(dir / "status");
    // A process can end between the listing and these reads, so missing files mean that it is gone
    // and are not an error.
    if (!comm || !status) {
        return std::nullopt;
    }
    ProcessInfo info;
    info.id = id;
    std::optional<std::string> executable;
    std::optional<std::string> commandLine;
    // Only a name that may have been cut needs the longer sources.
    if (comm->size() >= kCommLength) {
        // The size still includes the newline, so a name of 14 characters comes here too;
        // procfsProcessName strips the newline and returns such a name unchanged.
        std::error_code ec;
        const auto exe = fs::read_symlink(dir / "exe", ec);
        // The link of another user's process is often unreadable. The error code keeps that from
        // throwing, and the command line is then the only longer source.
        if (!ec) {
            executable = exe.string();
        }
        commandLine = readSmallFile(dir / "cmdline");
    }
    info.name = procfsProcessName(std::move(*comm), executable, commandLine);
    readProcfsStatus(*status, info);
    return info;
}

std::vector<ProcessInfo> readAllProcesses() {
    std::vector<ProcessInfo> out;
    std::error_code ec;
    // The error-code forms of the iterator keep a failing read of /proc from throwing; the loop
    // then ends with the processes found so far.
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const auto id = parseNumber<std::int64_t>(it->path().filename().string());
        if (!id) {
            continue;
        }
        auto info = readProcess(*id);
        // Zombies have already exited and kernel threads cannot be closed, so neither is listed
        // nor taken into a group.
        if (info && !info->ended() && !info->kernelThread()) {
            out.push_back(std::move(*info));
        }
    }
    return out;
}

// kill(2) allows a signal when the sender's real or effective user id is the target's real or
// saved user id, or the sender is privileged.
bool maySignal(const ProcessInfo& info) {
    if (::geteuid() == 0) {
        return true;
    }
    // User ids are unsigned here, so the -1 that stands for an unread id in signalUids equals
    // neither of ours and grants nothing.
    for (const auto ours : {std::int64_t(::getuid()), std::int64_t(::geteuid())}) {
        for (const auto theirs : info.signalUids) {
            if (ours == theirs) {
                return true;
            }
        }
    }
    return false;
}

std::string lowered(std::string_view name) {
    return text::toLowerAscii(text::trim(name));
}

// Holds on to one process, so that a signal can never reach another process that later gets
// the same id. Falls back to the plain id where process descriptors are unavailable.
class ProcessHandle {
public:
    static std::optional<ProcessHandle> open(std::int64_t id) {
        // To kill(2), 0 and negative ids mean whole process groups, so they must never get
        // through. The upper bound keeps the cast to pid_t from changing the number.
        if (id < 1 || id > std::numeric_limits<pid_t>::max()) {
            return std::nullopt;
        }
        ProcessHandle handle;
        handle.id_ = pid_t(id);
#ifdef SYS_pidfd_open
        handle.fd_ = int(::syscall(SYS_pidfd_open, handle.id_, 0));
        // Only ESRCH proves that the process is gone. Any other failure, such as a kernel without
        // this call, leaves fd_ at -1 and the plain id in use.
        if (handle.fd_ < 0 && errno == ESRCH) {
            return std::nullopt;
        }
#endif
        // Signal 0 delivers nothing and only tests whether the id exists. A refusal for lack of
        // rights still means that the process is there.
        if (handle.fd_ < 0 && ::kill(handle.id_, 0) != 0 && errno == ESRCH) {
            return std::nullopt;
        }
        return handle;
    }

    // The source is left with -1, so its destructor does not close a descriptor that now belongs
    // to the new handle. Assignment is deleted, as it would have to close the old descriptor
    // first.
    ProcessHandle(ProcessHandle&& other) noexcept
        : id_(other.id_), fd_(std::exchange(other.fd_, -1)) {}
    ProcessHandle& operator=(ProcessHandle&&) = delete;
    ~ProcessHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    bool signal(int number) const {
#ifdef SYS_pidfd_send_signal
        // Once there is a descriptor its answer is final; trying the id after a failure could hit
        // a process that took over the number.
        if (fd_ >= 0) {
            return ::syscall(SYS_pidfd_send_signal, fd_, number, nullptr, 0) == 0;
        }
#endif
        return ::kill(id_, number) == 0;
    }

    // The process has exited (a zombie waiting for its parent counts as ended).
    bool ended() const {
        if (fd_ >= 0) {
            // A process descriptor becomes readable when its process exits. The timeout of 0 makes
            // this a look, not a wait.
            pollfd entry{fd_, POLLIN, 0};
            return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLHUP)) != 0;
        }
        if (::kill(id_, 0) != 0 && errno == ESRCH) {
            return true;
        }
        // A zombie still accepts signal 0, so its state has to be read from /proc to see that it
        // has ended.
        const auto info = readProcess(id_);
        return !info || info->ended();
    }

private:
    ProcessHandle() = default;
    pid_t id_ = 0;
    int fd_ = -1;
};

asio::awaitable<void> pause(std::chrono::milliseconds time) {
    asio::steady_timer timer(co_await asio::this_coro::executor, time);
    co_await timer.async_wait(asio::use_awaitable);
}

// Waits until every process has ended or the time is up; true when all have ended.
asio::awaitable<bool> waitForEnd(const std::vector<ProcessHandle>& handles,
                                 std::chrono::milliseconds limit) {
    // The handles are taken by reference and must live until the wait is over. The processes are
    // checked before the clock, so even a limit of 0 gets one look, and an empty list is done at
    // once. Because of the pause between looks, the wait can overrun the limit by about 50 ms.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const bool allEnded = std::all_of(handles.begin(), handles.end(),
                                          [](const ProcessHandle& h) { return h.ended(); });
        if (allEnded) {
            co_return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            co_return false;
        }
        co_await pause(kPollPause);
    }
}

class ProcfsRunningApps final : public RunningApps {
public:
    explicit ProcfsRunningApps(ProcfsOptions options) : options_(std::move(options)) {}

    asio::awaitable<std::vector<RunningApp>> readRunningApps() override {
        std::vector<RunningApp> apps;
        for (const auto& info : readAllProcesses()) {
            RunningApp app;
            app.id = info.id;
            app.name = info.name.empty() ? "Unknown process" : info.name;
            app.title = "Background process";
            app.memoryMb = info.memoryMb;
            // The cheap name and id tests come before the permission test. A process that fails
            // any of them is still listed, only not as closable.
            app.canClose = !isProtectedOnLinux(info.name) && !isAgent(info.id) && maySignal(info);
            app.hasWindow = false;
            apps.push_back(std::move(app));
        }
        // The id settles ties, so processes with equal memory and equal names keep the same order
        // from one listing to the next.
        std::sort(apps.begin(), apps.end(), [](const RunningApp& a, const RunningApp& b) {
            if (a.canClose != b.canClose) {
                return a.canClose;
            }
            if (a.memoryMb != b.memoryMb) {
                return a.memoryMb > b.memoryMb;
            }
            const auto an = text::toLowerAscii(a.name);
            const auto bn = text::toLowerAscii(b.name);
            return an != bn ? an < bn : a.id < b.id;
        });
        co_return apps;
    }

    asio::awaitable<bool> endRunningApp(std::int64_t processId,
                                        std::optional<std::string> expectedName,
                                        bool requireWindow) override {
        // The handle has to come before the read. Opened afterwards, it could hold a new process
        // that took the id after the old one had been checked.
        auto handle = ProcessHandle::open(processId);
        if (!handle) {
            co_return false;
        }
        const auto info = readProcess(processId);
        if (!info || info->ended() || info->kernelThread()) {
            co_return false;
        }
        if (isAgent(processId) || isProtectedOnLinux(info->name)) {
            co_return false;
        }
        // A missing or empty expected name skips this check. Letter case is ignored, and spaces
        // around the expected name do not count.
        if (expectedName && !expectedName->empty() &&
            lowered(*expectedName) != text::toLowerAscii(info->name)) {
            co_return false;
        }
        // Windows are not tracked here, so a process can only be closed by its name.
        if (requireWindow) {
            co_return false;
        }
        // Still alive now, so what was read above belongs to the process the handle holds.
        if (handle->ended() || !handle->signal(SIGTERM)) {
            co_return false;
        }
        std::vector<ProcessHandle> one;
        one.push_back(std::move(*handle));
        if (!co_await waitForEnd(one, options_.grace)) {
            // The same handle is used again, so the kill cannot land on a process that took over
            // the id during the grace time. The short wait that follows lets the kill take effect
            // before the caller gets an answer.
            one.front().signal(SIGKILL);
            co_await waitForEnd(one, kKillWait);
        }
        co_return true;
    }

    asio::awaitable<GroupCloseResult> endRunningAppGroup(std::string name) override {
        std::set<std::string> wanted;
        for (const auto& part : applicationGroup(name)) {
            // All names are checked before the first signal goes out, so a refused group is left
            // untouched.
            if (!isSafeProcessName(part) || isProtectedOnLinux(part)) {
                throw CloseRefused(kCannotCloseHere);
            }
            wanted.insert(text::toLowerAscii(part));
        }
        const auto found = openGroup(wanted);
        if (found.empty()) {
            throw CloseFailed("None of its processes are running.");
        }
        GroupCloseResult result;
        // Counted before any signal is sent, so processes that start later can appear in remaining
        // but not in closed.
        result.closed = std::int64_t(found.size());
        for (const auto& handle : found) {
            handle.signal(SIGTERM);
        }
        if (!co_await waitForEnd(found, options_.grace)) {
            // The group is looked up again by name on each pass, because helpers may have been
            // started since the first look. With two passes of 300 ms this adds at most about 0.6
            // seconds. When all the first processes end within the grace time, no kill is sent.
            for (int pass = 0; pass < kGroupKillPasses; ++pass) {
                const auto left = openGroup(wanted);
                if (left.empty()) {
                    break;
                }
                for (const auto& handle : left) {
                    handle.signal(SIGKILL);
                }
                co_await pause(kGroupPassPause);
            }
        }
        // A fresh look counts survivors and newcomers alike, whichever way the wait ended.
        result.remaining = std::int64_t(openGroup(wanted).size());
        co_return result;
    }

private:
    bool isAgent(std::int64_t id) const {
        return std::find(options_.agentProcessIds.begin(), options_.agentProcessIds.end(), id) !=
               options_.agentProcessIds.end();
    }

    // The running processes of the group, each checked again once held.
    std::vector<ProcessHandle> openGroup(const std::set<std::string>& wanted) const {
        std::vector<ProcessHandle> handles;
        for (const auto& info : readAllProcesses()) {
            // The agent's processes are skipped even when their name fits, so they are neither
            // signalled nor counted as remaining.
            if (isAgent(info.id) || !wanted.contains(text::toLowerAscii(info.name))) {
                continue;
            }
            auto handle = ProcessHandle::open(info.id);
            // The id may have passed to another process since the listing, so the process is read
            // again now that it is held. The same name, and a handle that is still alive after
            // that read, show that the handle holds a process of the group.
            const auto again = handle ? readProcess(info.id) : std::nullopt;
            if (again && !again->ended() && again->name == info.name && !handle->ended()) {
                handles.push_back(std::move(*handle));
            }
        }
        return handles;
    }

    ProcfsOptions options_;
};

}  // namespace

bool isProtectedOnLinux(std::string_view name) {
    // Entries are compared with a lowered name, so they must be lowercase themselves:
    // "NetworkManager" is found as "networkmanager" and "Xorg" as "xorg".
    static const std::set<std::string, std::less<>> names = {
        // the system
        "init", "kthreadd", "dbus-daemon", "dbus-broker", "dbus-broker-launch", "polkitd",
        "networkmanager", "wpa_supplicant", "udisksd", "accounts-daemon", "rtkit-daemon",
        // sign-in and sessions
        "login", "agetty", "sshd", "sshd-session", "gdm", "gdm3", "gdm-session-worker",
        "gdm-x-session", "gdm-wayland-session", "lightdm", "sddm", "sddm-helper",
        "gnome-session-binary", "gnome-session", "xfce4-session", "mate-session",
        "cinnamon-session", "lxsession", "ksmserver",
        // display servers and desktop shells
        "xorg", "x", "xwayland", "gnome-shell", "mutter", "kwin_x11", "kwin_wayland", "plasmashell",
        "kded5", "kded6", "xfwm4", "xfdesktop", "xfce4-panel", "cinnamon", "marco", "openbox",
        "weston", "sway",
        // sound
        "pulseaudio", "pipewire", "pipewire-pulse", "wireplumber",
        // this system's own executable, which is also the agent
        "tessaran_control"};
    const auto key = lowered(name);
    // systemd and all of its daemons (journald, logind, udevd, the user manager ...)
    return key.starts_with("systemd") || names.contains(key);
}

std::unique_ptr<RunningApps> makeProcfsRunningApps(ProcfsOptions options) {
    return std::make_unique<ProcfsRunningApps>(std::move(options));
}

std::unique_ptr<RunningApps> makeProcfsRunningApps() {
    ProcfsOptions options;
    // The parent is included so that closing a group by name cannot take down the process that
    // started the agent. Both ids are read once, when the object is made.
    options.agentProcessIds = {std::int64_t(::getpid()), std::int64_t(::getppid())};
    return makeProcfsRunningApps(std::move(options));
}

}  // namespace tessaran::actions
