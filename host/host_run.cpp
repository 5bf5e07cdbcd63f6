#include "host/host_run.hpp"

#include "app/agent_argument.hpp"
#include "host/agent_copy.hpp"
#include "host/app_module.hpp"
#include "host/single_instance.hpp"

#include <chrono>
#include <memory>
#include <thread>

namespace tessaran::host {

// The executable chooses its role and hands its arguments to the application module, which
// recognises agent mode by the same test.
int runHost(std::vector<std::string> arguments) {
    bool agentMode = false;
    for (const auto& argument : arguments) {
        agentMode = agentMode || isAgentArgument(argument);
    }
    std::unique_ptr<AgentInstanceGuard> guard;
    if (agentMode) {
        guard = claimAgentInstance();
        if (!guard) {
            return 0;  // another agent already serves this user session
        }
    } else {
        // The window's agent copy outlives the window; give it a head start on the port.
        startAgentCopy();
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
    }
    return runAppModule(arguments);
}

}  // namespace tessaran::host
