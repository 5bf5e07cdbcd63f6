#pragma once

#include "app/core/build_settings.hpp"
#include "app/core/http/http_client.hpp"
#include "app/core/json.hpp"
#include "support/async.hpp"
#include "support/temp_dir.hpp"

#include <boost/asio/io_context.hpp>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tessaran::test {

// scripts/local-service.sh, as scripts/run.sh runs it: the local account service of a home
// folder, its fixed loopback ports and the calls the window makes through it.
struct LocalService {
    static constexpr unsigned short kEmulatorPort = 47832;

    // The folder the script keeps the service in for that home (no XDG_DATA_HOME).
    static std::filesystem::path folder(const std::filesystem::path& home) {
        return home / ".local" / "share" / "Tessaran" / "local-service";
    }

    // Ends the service and the emulator a run of the script started, at once (SIGKILL to their
    // process groups, as a crash or the power going would), and waits until they are gone.
    static void kill(const std::filesystem::path& folder) {
        std::ifstream pids(folder / "run" / "pids");
        std::vector<pid_t> killed;
        for (pid_t pid = 0; pids >> pid;) {
            std::string started;
            pids >> started;
            ::kill(-pid, SIGKILL);
            killed.push_back(pid);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (const pid_t pid : killed) {
            while (std::chrono::steady_clock::now() < deadline) {
                const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
                const auto state = stat.find(") ");
                if (stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z')) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

    // A call of the Firebase Authentication REST interface through the service, as the window
    // makes it (method such as "accounts:signUp"); the answer, or status 0 when the connection
    // failed.
    static http::ClientResponse accounts(const std::string& method, const Json& body,
                                         std::chrono::seconds limit = std::chrono::seconds(60)) {
        return call("POST",
                    "/identitytoolkit.googleapis.com/v1/" + method + "?key=emulator-api-key", body,
                    build::kLocalAccountsPort, limit, {});
    }

    // The emulator's own account of that address, asked of the emulator directly.
    static Json emulatorAccount(const std::string& email) {
        const auto answer = call(
            "POST", "/identitytoolkit.googleapis.com/v1/projects/demo-quillarno/accounts:lookup",
            Json{{"email", Json::array({email})}}, kEmulatorPort, std::chrono::seconds(10),
            "Bearer owner");
        const Json value = Json::parse(answer.body, nullptr, false);
        return value.is_object() && value.contains("users") ? value["users"][0] : Json();
    }

    static http::ClientResponse call(const std::string& method, const std::string& target,
                                     const Json& body, unsigned short port,
                                     std::chrono::seconds limit, const std::string& authorization) {
        boost::asio::io_context io;
        http::ClientRequest request{.method = method,
                                    .target = target,
                                    .headers = {{"content-type", "application/json"}},
                                    .body = body.is_null() ? std::string() : body.dump()};
        if (!authorization.empty()) {
            request.headers.emplace_back("authorization", authorization);
        }
        try {
            return runUntilDone(io,
                                http::fetch("127.0.0.1", port, std::move(request),
                                            {.connectTimeout = std::chrono::seconds(5),
                                             .totalTimeout = limit,
                                             .bodyLimit = 1024 * 1024}),
                                limit + std::chrono::seconds(5));
        } catch (const http::ClientError&) {
            return {};
        }
    }
};

}  // namespace tessaran::test
