/*
 * Registers the agent to start at sign-in by running reg.exe through the process runner. Each
 * operation builds its argument list with registry(), waits for the process and judges it by the
 * exit code. The class is compiled on all systems, while the system-wide factory is defined here
 * for Windows builds only.
 */
#include "app/core/text.hpp"
#include "app/platform/auto_start.hpp"

#include <chrono>

namespace tessaran::platform {
namespace {

constexpr const char* kRegistry = "reg.exe";
constexpr const char* kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kValueName = "TessaranAgent";
// reg.exe answers at once; the limit only keeps a stuck one from holding up the agent's start.
constexpr std::chrono::seconds kRegistryTimeLimit{30};

// u8string yields UTF-8 whatever the system code page is, so a user folder with non-ASCII letters
// keeps its name.
std::string utf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

ProcessSpec registry(std::vector<std::string> args) {
    ProcessSpec spec;
    spec.program = kRegistry;
    spec.args = std::move(args);
    spec.timeLimit = kRegistryTimeLimit;
    return spec;
}

class RegistryAutoStart final : public AutoStart {
public:
    RegistryAutoStart(ProcessRunner& runner, std::filesystem::path executable)
        : runner_(runner), executable_(std::move(executable)) {}

    boost::asio::awaitable<bool> isEnabled() override {
        auto query = registry({"QUERY", kRunKey, "/v", kValueName});
        const auto result = co_await runner_.run(std::move(query));
        // reg.exe ends with 0 when the value exists. Its content is not compared, so an entry that
        // names another executable also counts as enabled.
        co_return result.exitCode == 0;
    }

    boost::asio::awaitable<void> enable() override {
        // The value is one argument; the process runner quotes it so that reg.exe reads the
        // embedded quotes back unchanged.
        const std::string command = "\"" + utf8(executable_) + "\" --agent";
        // The /f switch overwrites an existing value without asking; otherwise reg.exe would wait
        // for an answer on its standard input.
        auto add =
            registry({"ADD", kRunKey, "/v", kValueName, "/t", "REG_SZ", "/d", command, "/f"});
        const auto result = co_await runner_.run(std::move(add));
        if (result.exitCode != 0) {
            auto message = text::trim(result.errorOutput);
            // A refusal without error output, for instance from exit code 1 alone, still gets a
            // readable message.
            if (message.empty()) {
                message = std::string(kRegistry) + " ended with exit code " +
                          std::to_string(result.exitCode) + ".";
            }
            throw AutoStartRefused(kRegistry, message);
        }
    }

private:
    // Held by reference, so the runner must outlive this object and its running operations.
    ProcessRunner& runner_;
    std::filesystem::path executable_;
};

}  // namespace

std::unique_ptr<AutoStart> makeWindowsAutoStart(ProcessRunner& runner,
                                                std::filesystem::path executable) {
    return std::make_unique<RegistryAutoStart>(runner, std::move(executable));
}

#ifdef _WIN32
std::unique_ptr<AutoStart> makeSystemAutoStart(ProcessRunner& runner,
                                               std::filesystem::path executable) {
    return makeWindowsAutoStart(runner, std::move(executable));
}
#endif

}  // namespace tessaran::platform
