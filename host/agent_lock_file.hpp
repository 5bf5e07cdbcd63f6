#pragma once

#include "host/single_instance.hpp"

#include <filesystem>
#include <iosfwd>
#include <memory>

namespace tessaran::host {

// The agent's guard where a lock file stands in for the named mutex: an exclusive lock on
// `preferred` when that is a regular file of this user that nobody else may write (it is created
// when missing; a link is never followed). A file in a shared folder that another user made first,
// or turned into a link, must not decide whether this user's agent runs: then a line on `warnings`
// says so and `fallback`, in a folder of the user's own (created when missing), takes its place.
// Nothing when another agent holds the lock, or when no lock file can be used (said on
// `warnings`).
std::unique_ptr<AgentInstanceGuard> claimAgentLockFile(const std::filesystem::path& preferred,
                                                       const std::filesystem::path& fallback,
                                                       std::ostream& warnings);

}  // namespace tessaran::host
