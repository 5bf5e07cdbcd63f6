#include "host/single_instance.hpp"

#include "app/platform/paths.hpp"
#include "host/agent_lock_file.hpp"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace tessaran::host {

// The session's runtime folder is the user's own; the shared temporary folder, where the lock
// falls back to without one, is checked before it is trusted.
std::unique_ptr<AgentInstanceGuard> claimAgentInstance() {
    std::filesystem::path preferred;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        preferred = std::filesystem::path(runtime) / "quillarno.PowerAgent.lock";
    } else {
        preferred = "/tmp/quillarno.PowerAgent." + std::to_string(::getuid()) + ".lock";
    }
    return claimAgentLockFile(preferred, platform::configFolder() / "quillarno.PowerAgent.lock",
                              std::cerr);
}

}  // namespace tessaran::host
