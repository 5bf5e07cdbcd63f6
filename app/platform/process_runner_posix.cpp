#include "app/platform/process_runner.hpp"

#include "app/platform/child_pipes.hpp"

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

#include <map>
#include <stdexcept>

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

class SystemProcessRunner final : public ProcessRunner {
public:
    asio::awaitable<ProcessResult> run(ProcessSpec spec) override {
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

    void startDetached(ProcessSpec spec) override {
        asio::io_context none;
        auto child = startChild(none, spec, bp::process_stdio{nullptr, nullptr, nullptr});
        child.detach();
    }
};

}  // namespace

std::unique_ptr<ProcessRunner> makeSystemProcessRunner() {
    return std::make_unique<SystemProcessRunner>();
}

}  // namespace tessaran::platform
