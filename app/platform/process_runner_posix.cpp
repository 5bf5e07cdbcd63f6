#include "app/platform/process_runner.hpp"

#include "app/platform/child_pipes.hpp"
#include "app/platform/held_file.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/asio/write.hpp>
#include <boost/process/v2/environment.hpp>
#include <boost/process/v2/process.hpp>
#include <boost/process/v2/stdio.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace tessaran::platform {
namespace {

namespace asio = boost::asio;
namespace bp = boost::process::v2;
using namespace asio::experimental::awaitable_operators;

// The agent's environment with the requested variables set on top, one "NAME=value" per entry.
std::vector<std::string> environmentFor(const ProcessSpec& spec) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text(*entry);
        const auto eq = text.find('=');
        if (eq != std::string::npos && eq > 0) {
            merged[text.substr(0, eq)] = text.substr(eq + 1);
        }
    }
    for (const auto& [name, value] : spec.env) {
        merged[name] = value;
    }
    std::vector<std::string> out;
    out.reserve(merged.size());
    for (const auto& [name, value] : merged) {
        std::string entry = name;
        entry.push_back('=');
        entry += value;
        out.push_back(std::move(entry));
    }
    return out;
}

bp::filesystem::path executableFor(const std::string& program) {
    bp::filesystem::path path(program);
    if (path.has_parent_path()) {
        return path;
    }
    auto found = bp::environment::find_executable(program);
    if (found.empty()) {
        throw std::runtime_error("Could not start " + program + ": the program was not found.");
    }
    return found;
}

// Starts the child with the requested program, arguments and environment.
template <typename Context, typename... Inits>
bp::process startChild(Context& context, const ProcessSpec& spec, Inits&&... inits) {
    const auto executable = executableFor(spec.program);
    const auto environment = environmentFor(spec);
    return bp::process(context, executable, spec.args, bp::process_environment{environment},
                       std::forward<Inits>(inits)...);
}

// Everything the grandchild needs, prepared before fork: after it only async-signal-safe calls.
struct ExecPlan {
    std::string executable;
    // The held file to execute instead of the path, or -1.
    int image = -1;
    std::vector<std::string> argStore;
    std::vector<std::string> envStore;
    std::vector<char*> argv;
    std::vector<char*> envp;
    // For kernels without close_range.
    int descriptorLimit = static_cast<int>(std::clamp(::sysconf(_SC_OPEN_MAX), 256L, 65536L));

    explicit ExecPlan(const ProcessSpec& spec)
        : executable(spec.image ? spec.image->path().string()
                                : executableFor(spec.program).string()),
          image(spec.image ? static_cast<int>(spec.image->native()) : -1),
          envStore(environmentFor(spec)) {
        argStore.push_back(executable);
        argStore.insert(argStore.end(), spec.args.begin(), spec.args.end());
        for (auto& arg : argStore) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        for (auto& entry : envStore) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
    }
};

struct Fd {
    int value = -1;
    explicit Fd(int fd) : value(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (value >= 0) {
            ::close(value);
            value = -1;
        }
    }
};

[[noreturn]] void reportAndExit(int fd, int error) {
    [[maybe_unused]] auto ignored = ::write(fd, &error, sizeof error);
    ::_exit(127);
}

// Closes the descriptors first..last, never a standard stream (only those below the limit where
// close_range is missing).
void closeRange(unsigned first, unsigned last, int limit) {
    first = std::max(first, 3u);
    if (first > last || ::close_range(first, last, 0) == 0) {
        return;
    }
    for (long fd = first; fd <= static_cast<long>(last) && fd < limit; ++fd) {
        ::close(static_cast<int>(fd));
    }
}

// Runs in the grandchild: standard streams on /dev/null, default signal handling, none of the
// agent's descriptors (sockets, lock files), then the program. `report` closes on exec. A held
// image is executed through a copy of its descriptor that stays open across the exec, so that a
// script's interpreter can read it too.
[[noreturn]] void execGrandchild(const ExecPlan& plan, int devNull, int report) {
    const int image = plan.image >= 0 ? ::fcntl(plan.image, F_DUPFD, 3) : -1;
    if (plan.image >= 0 && image < 0) {
        reportAndExit(report, errno);
    }
    if (::dup2(devNull, 0) < 0 || ::dup2(devNull, 1) < 0 || ::dup2(devNull, 2) < 0) {
        reportAndExit(report, errno);
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        ::sigaction(signal, &standard, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const auto low = static_cast<unsigned>(image >= 0 ? std::min(report, image) : report);
    const auto high = static_cast<unsigned>(std::max(report, image));
    closeRange(3, low - 1, plan.descriptorLimit);
    closeRange(low + 1, high - 1, plan.descriptorLimit);
    closeRange(high + 1, ~0U, plan.descriptorLimit);
    if (image >= 0) {
        ::fexecve(image, plan.argv.data(), plan.envp.data());
    } else {
        ::execve(plan.executable.c_str(), plan.argv.data(), plan.envp.data());
    }
    reportAndExit(report, errno);
}

// Starts the program as a grandchild in a session of its own: the middle process exits at once
// and is reaped here, so the program belongs to the init process (or the session's subreaper),
// which reaps it in turn, and it outlives the agent. A failed exec comes back through a pipe that
// closes on a successful exec.
void startOrphan(const ProcessSpec& spec) {
    if (spec.image && !spec.image->unchanged()) {
        throw std::runtime_error("Could not start " + spec.program +
                                 ": the file changed after it was checked.");
    }
    const ExecPlan plan(spec);
    Fd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    int ends[2];
    if (devNull.value < 0 || ::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "Could not start " + spec.program);
    }
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);

    const pid_t middle = ::fork();
    if (middle < 0) {
        throw std::system_error(errno, std::generic_category(), "Could not start " + spec.program);
    }
    if (middle == 0) {
        ::setsid();
        const pid_t worker = ::fork();
        if (worker == 0) {
            execGrandchild(plan, devNull.value, writeEnd.value);
        }
        if (worker < 0) {
            reportAndExit(writeEnd.value, errno);
        }
        ::_exit(0);
    }
    writeEnd.reset();
    int error = 0;
    std::size_t received = 0;
    while (received < sizeof error) {
        const auto n = ::read(readEnd.value, reinterpret_cast<char*>(&error) + received,
                              sizeof error - received);
        if (n > 0) {
            received += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (received == sizeof error) {
        throw std::system_error(error, std::generic_category(), "Could not start " + spec.program);
    }
}

class SystemProcessRunner final : public ProcessRunner {
public:
    asio::awaitable<ProcessResult> run(ProcessSpec spec) override {
        if (spec.image) {
            throw std::invalid_argument("A held image is started detached only.");
        }
        auto executor = co_await asio::this_coro::executor;
        asio::readable_pipe out(executor);
        asio::readable_pipe err(executor);
        asio::writable_pipe in(executor);
        auto child = startChild(executor, spec, bp::process_stdio{in, out, err});

        asio::steady_timer limit(executor);
        limit.expires_after(spec.timeLimit.value_or(std::chrono::hours(24 * 365)));
        auto work = [&]() -> asio::awaitable<ProcessResult> {
            auto [output, errorOutput] = co_await pipes::exchange(in, out, err, spec.standardInput);
            const int code = co_await child.async_wait(asio::use_awaitable);
            co_return ProcessResult{code, std::move(output), std::move(errorOutput)};
        };
        auto outcome = co_await (work() || limit.async_wait(asio::use_awaitable));
        if (outcome.index() == 1) {
            boost::system::error_code ignored;
            child.terminate(ignored);
            throw ProcessTimeout(spec.program + " did not finish in time.");
        }
        co_return std::get<0>(std::move(outcome));
    }

    void startDetached(ProcessSpec spec) override { startOrphan(spec); }
};

}  // namespace

std::unique_ptr<ProcessRunner> makeSystemProcessRunner() {
    return std::make_unique<SystemProcessRunner>();
}

}  // namespace tessaran::platform
