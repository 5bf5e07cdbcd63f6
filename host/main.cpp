#include "host/app_module.hpp"
#include "host/single_instance.hpp"

#include <string>
#include <vector>

// The executable only chooses its role and hands its arguments to the application module.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    bool agentMode = false;
    for (const auto& argument : arguments) {
        agentMode = agentMode || argument.find("--agent") != std::string::npos;
    }
    std::unique_ptr<tessaran::host::AgentInstanceGuard> guard;
    if (agentMode) {
        guard = tessaran::host::claimAgentInstance();
        if (!guard) {
            return 0;  // another agent already serves this user session
        }
    }
    return tessaran::host::runAppModule(arguments);
}
