#include "app/agent/agent_process.hpp"

#include "app/agent/power_agent.hpp"
#include "app/platform/network_addresses.hpp"
#include "app/platform/open_file_limit.hpp"
#include "app/platform/paths.hpp"
#include "app/platform/working_set.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdio>
#include <exception>

namespace tessaran::agent {

int runAgentProcess() {
    // Room for connections beyond a desktop's usual soft limit; the server's caps keep within it.
    platform::raiseOpenFileLimit();
    boost::asio::io_context io(1);
    const auto config = ConfigStore::forCurrentUser();
    auto runner = platform::makeSystemProcessRunner();
    auto protector = platform::makeSystemSecretProtector(*runner);
    auto autoStart = platform::makeSystemAutoStart(*runner, platform::currentExecutable());

    AgentServices services{
        .config = config,
        .protector = *protector,
        .runner = *runner,
        .autoStart = *autoStart,
        .localIpv4s = platform::localIpv4s,
        .powerCommand = [](platform::PowerAction action,
                           int delay) { return platform::powerCommand(action, delay); },
        .announce =
            [](const std::string& line) {
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
                // Start-up is over, and the tasks it started have not run yet, so no other
                // thread exists: what only start-up needed can go.
                platform::releaseStartupMemory();
            }};
    PowerAgent agent(io.get_executor(), services);

    int exitCode = 0;
    boost::asio::co_spawn(io, agent.startHeadless(), [&](std::exception_ptr error) {
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "The agent could not start: %s\n", e.what());
            }
            exitCode = 1;
        }
        io.stop();
    });
    io.run();
    return exitCode;
}

}  // namespace tessaran::agent
