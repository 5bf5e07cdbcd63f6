#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tessaran::test {

// A program started for a test, with its standard output and error in files; killed at the end.
// With ownGroup it leads a process group of its own, and signals go to the whole group (a script
// and the programs it runs in the foreground, as a terminal's Ctrl+C reaches them).
class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::filesystem::path& outputFile,
                 bool ownGroup = false)
        : ownGroup_(ownGroup) {
        std::vector<std::string> argvText{program.string()};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argvText) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> envText = env;
        std::vector<char*> envp;
        for (auto& e : envText) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        const auto errorFile = outputFile.string() + ".err";
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child must not outlive a test that crashes.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (ownGroup) {
                ::setpgid(0, 0);
            }
            const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        if (pid_ < 0) {
            throw std::runtime_error("Could not start " + program.string());
        }
        if (ownGroup) {
            ::setpgid(pid_, pid_);
        }
    }
    ~ChildProcess() {
        if (!exitCode_) {
            signal(SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit code once it has ended within the time, else nothing.
    std::optional<int> waitForExit(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!exitCode_) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return exitCode_;
    }

    // To the process, or with ownGroup to its group.
    void signal(int number) { ::kill(ownGroup_ ? -pid_ : pid_, number); }

    void stop() {
        if (!exitCode_) {
            signal(SIGTERM);
            waitForExit(std::chrono::seconds(5));
        }
    }

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool ownGroup_ = false;
    std::optional<int> exitCode_;
};

}  // namespace tessaran::test
