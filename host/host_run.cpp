#include "host/host_run.hpp"

#include "app/agent_argument.hpp"
#include "host/agent_copy.hpp"
#include "host/app_module.hpp"
#include "host/single_instance.hpp"

#include <chrono>
#include <memory>

namespace tessaran::host {
namespace {

constexpr std::chrono::milliseconds kAgentHeadStart{350};

}  // namespace

// The executable chooses its role and hands its arguments to the application module, which
// recognises agent mode by the same test.
int runHost(std::vector<std::string> arguments) {
    bool agentMode = false;
    for (const auto& argument : arguments) {
        agentMode = agentMode || isAgentArgument(argument);
    }
    std::unique_ptr<AgentInstanceGuard> guard;
    std::chrono::steady_clock::time_point agentHeadStartEnd{};
    if (agentMode) {
        guard = claimAgentInstance();
        if (!guard) {
            return 0;  // another agent already serves this user session
        }
    } else {
        // The window's agent copy outlives the window and gets a head start on the port: the
        // window starts meanwhile but first looks for its agent when the head start is over.
        startAgentCopy();
        agentHeadStartEnd = std::chrono::steady_clock::now() + kAgentHeadStart;
    }
    return runAppModule(arguments, agentHeadStartEnd);
}

}  // namespace tessaran::host
