#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tessaran::test {

inline std::string readProcFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The agent copies a window started: processes of the executable whose arguments are exactly
// --agent and whose environment holds the given entry (a test's own APPDATA, say). They run
// detached from the window, so a test finds them here.
inline std::vector<pid_t> agentCopies(const std::filesystem::path& executable,
                                      const std::string& environmentEntry) {
    std::vector<pid_t> found;
    std::error_code ec;
    const auto wanted = std::filesystem::weakly_canonical(executable, ec);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path() / "exe", linkError) != wanted) {
            continue;
        }
        const std::string arguments = readProcFile(entry.path() / "cmdline");
        const std::string environment = readProcFile(entry.path() / "environ");
        const bool agentOnly =
            arguments.substr(arguments.find('\0') + 1) == std::string("--agent\0", 8);
        if (agentOnly && environment.find(environmentEntry + '\0') != std::string::npos) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

// Ends every agent copy of the test when it goes out of scope.
class AgentCopiesGuard {
public:
    AgentCopiesGuard(std::filesystem::path executable, std::string environmentEntry)
        : executable_(std::move(executable)), entry_(std::move(environmentEntry)) {}
    ~AgentCopiesGuard() {
        for (const pid_t pid : agentCopies(executable_, entry_)) {
            ::kill(pid, SIGKILL);
        }
    }
    AgentCopiesGuard(const AgentCopiesGuard&) = delete;
    AgentCopiesGuard& operator=(const AgentCopiesGuard&) = delete;

private:
    std::filesystem::path executable_;
    std::string entry_;
};

}  // namespace tessaran::test
