#include "app/app_main.hpp"

#include "app/agent/agent_process.hpp"
#include "app/agent_argument.hpp"
#include "app/platform/data_module.hpp"

// The agent runs here; the window lives in a module of its own, loaded only in window mode, so an
// agent process never maps the window's toolkit.
int tessaran_app_main(int argc, const char* const* argv, std::int64_t agentHeadStartEnd) {
    for (int i = 0; i < argc; ++i) {
        if (tessaran::isAgentArgument(argv[i])) {
            return tessaran::agent::runAgentProcess();
        }
    }
    return tessaran::platform::runDataModule("window", "tessaran_window_main", argc, argv,
                                             agentHeadStartEnd);
}
