#include "host/host_run.hpp"

#include "host/app_module.hpp"
#include "host/single_instance.hpp"

#include <memory>

namespace tessaran::host {

// The executable only chooses its role and hands its arguments to the application module.
int runHost(std::vector<std::string> arguments) {
    bool agentMode = false;
    for (const auto& argument : arguments) {
        agentMode = agentMode || argument.find("--agent") != std::string::npos;
    }
    std::unique_ptr<AgentInstanceGuard> guard;
    if (agentMode) {
        guard = claimAgentInstance();
        if (!guard) {
            return 0;  // another agent already serves this user session
        }
    }
    return runAppModule(arguments);
}

}  // namespace tessaran::host
