#pragma once

#include "app/core/http/http_client.hpp"
#include "app/core/json.hpp"
#include "support/async.hpp"
#include "support/temp_dir.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/url/parse.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tessaran::test {

// The Firebase Authentication emulator of the pinned Firebase tools (tests/firebase), started
// for a demo project on free loopback ports in a folder of its own and stopped with its whole
// process group. Construction throws when the tools are missing or the emulator does not come
// up, so a test that needs it fails rather than passing unnoticed.
class FirebaseEmulator {
public:
    static constexpr const char* kProject = "demo-tessaran";

    explicit FirebaseEmulator(const std::filesystem::path& toolsDir) {
        const auto firebase = toolsDir / "node_modules" / ".bin" / "firebase";
        if (!std::filesystem::exists(firebase)) {
            throw std::runtime_error("The Firebase tools are not installed: run npm ci in " +
                                     toolsDir.string());
        }
        const auto ports = freePorts();
        port_ = ports[0];
        writeFile(dir_ / "firebase.json",
                  Json{{"emulators",
                        {{"auth", {{"host", "127.0.0.1"}, {"port", ports[0]}}},
                         {"hub", {{"host", "127.0.0.1"}, {"port", ports[1]}}},
                         {"logging", {{"host", "127.0.0.1"}, {"port", ports[2]}}},
                         {"ui", {{"enabled", false}}}}}}
                      .dump());
        start(firebase, toolsDir);
        waitUntilReady(std::chrono::seconds(180));
    }

    ~FirebaseEmulator() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            if (!waitForExit(std::chrono::seconds(10))) {
                ::kill(-pid_, SIGKILL);
                int status = 0;
                ::waitpid(pid_, &status, 0);
            }
        }
    }
    FirebaseEmulator(const FirebaseEmulator&) = delete;
    FirebaseEmulator& operator=(const FirebaseEmulator&) = delete;

    unsigned short port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

    // The e-mail messages the emulator would have sent: entries with "email", "requestType",
    // "oobCode" and "oobLink".
    Json oobCodes() {
        const auto answer =
            request("GET", std::string("/emulator/v1/projects/") + kProject + "/oobCodes");
        if (answer.status != 200) {
            throw std::runtime_error("Listing the e-mail codes failed: " + answer.body);
        }
        const auto value = Json::parse(answer.body);
        return value.value("oobCodes", Json::array());
    }

    // Deletes every account of the demo project.
    void clearAccounts() {
        const auto answer =
            request("DELETE", std::string("/emulator/v1/projects/") + kProject + "/accounts");
        if (answer.status != 200) {
            throw std::runtime_error("Clearing the accounts failed: " + answer.body);
        }
    }

    // Opens an out-of-band link of this emulator, as a user clicking it would; the status.
    int visit(const std::string& link) {
        // The emulator writes its links with the host it was asked under, so only the path is
        // taken; the request goes to this emulator in any case.
        const auto url = boost::urls::parse_uri(link);
        if (!url || !url->encoded_path().starts_with("/emulator/")) {
            throw std::runtime_error("Not a link of the emulator: " + link);
        }
        return request("GET", std::string(url->encoded_target())).status;
    }

private:
    static std::array<unsigned short, 3> freePorts() {
        std::array<int, 3> sockets{};
        std::array<unsigned short, 3> ports{};
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            sockets[i] = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof(address);
            if (sockets[i] < 0 ||
                ::bind(sockets[i], reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                ::getsockname(sockets[i], reinterpret_cast<sockaddr*>(&address), &length) != 0) {
                throw std::runtime_error("Could not find a free loopback port.");
            }
            ports[i] = ntohs(address.sin_port);
        }
        for (const int s : sockets) {
            ::close(s);
        }
        return ports;
    }

    void start(const std::filesystem::path& firebase, const std::filesystem::path& toolsDir) {
        std::vector<std::string> envText;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_CONFIG_HOME=") &&
                !entry.starts_with("TMPDIR=")) {
                envText.push_back(entry);
            }
        }
        // A private home and temporary folder keep the tools' settings, usage reporting and hub
        // locator files away from the user's, and away from other runs.
        envText.push_back("HOME=" + dir_.path().string());
        envText.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
        envText.push_back("TMPDIR=" + dir_.path().string());
        envText.push_back("NO_UPDATE_NOTIFIER=1");
        // Validators built on first use rather than all at start: seconds instead of half a
        // minute of CPU time.
        envText.push_back("NODE_OPTIONS=--require " + (toolsDir / "lazy-schemas.cjs").string());
        std::vector<std::string> argvText{
            firebase.string(), "emulators:start", "--only",   "auth",
            "--project",       kProject,          "--config", "firebase.json"};
        std::vector<char*> argv;
        for (auto& a : argvText) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : envText) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        const auto log = (dir_ / "emulator.log").string();
        const auto folder = dir_.path().string();

        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (::chdir(folder.c_str()) != 0) {
                ::_exit(126);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (pid_ < 0) {
            throw std::runtime_error("Could not start the Firebase emulator.");
        }
        ::setpgid(pid_, pid_);
    }

    bool waitForExit(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void waitUntilReady(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("The Firebase emulator ended while starting:\n" +
                                         readFile(dir_ / "emulator.log"));
            }
            try {
                const auto answer = request("GET", "/");
                if (answer.status == 200 &&
                    Json::parse(answer.body, nullptr, false).contains("authEmulator")) {
                    return;
                }
            } catch (const http::ClientError&) {
                // not listening yet
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        throw std::runtime_error("The Firebase emulator did not come up in time:\n" +
                                 readFile(dir_ / "emulator.log"));
    }

    http::ClientResponse request(std::string method, std::string target) {
        boost::asio::io_context io;
        http::ClientRequest request{.method = std::move(method),
                                    .target = std::move(target),
                                    .headers = {{"Authorization", "Bearer owner"}},
                                    .body = {}};
        return runUntilDone(io, http::fetch("127.0.0.1", port_, std::move(request),
                                            {.connectTimeout = std::chrono::seconds(2),
                                             .totalTimeout = std::chrono::seconds(20),
                                             .bodyLimit = 1024 * 1024}));
    }

    TempDir dir_;
    unsigned short port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tessaran::test
