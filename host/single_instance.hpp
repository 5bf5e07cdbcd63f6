#pragma once

#include <memory>

namespace tessaran::host {

// Held for the life of the agent process; at most one per user session.
class AgentInstanceGuard {
public:
    virtual ~AgentInstanceGuard() = default;
};

// Nothing when another agent of this user session already holds the guard.
// Windows: the named mutex Local\quillarno.PowerAgent, created initially owned.
// Linux: an exclusive lock on a per-user file in the runtime folder, or in the shared temporary
// folder without one; a file there that is not safely this user's is passed over, with a word on
// standard error, for one in the user's configuration folder.
std::unique_ptr<AgentInstanceGuard> claimAgentInstance();

}  // namespace tessaran::host
