#include "app/app_main.hpp"

#include "app/agent/agent_process.hpp"

#include <cstdio>
#include <string_view>

int tessaran_app_main(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--agent") {
            return tessaran::agent::runAgentProcess();
        }
    }
    std::fprintf(stderr,
                 "The desktop window is not part of this build yet; start tessaran_control --agent "
                 "to run the agent.\n");
    return 2;
}
