// Starts the real tessaran_control --agent with its own configuration, home and runtime folders,
// and stand-ins for the power programs first on PATH.
#include "app/account/relay_id.hpp"
#include "app/core/build_settings.hpp"
#include "app/core/http/https_client.hpp"
#include "app/platform/secret_protector.hpp"
#include "app/relay/request_action.hpp"
#include "app/store/agent_log.hpp"
#include "app/store/config_store.hpp"
#include "app/store/secrets.hpp"
#include "support/agent_copies.hpp"
#include "support/async.hpp"
#include "support/child_process.hpp"
#include "support/reference_service.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace tessaran {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

constexpr const char* kStandIn = R"(#!/bin/sh
echo "$(basename "$0") $*" >> "$STANDIN_LOG"
sleep "${STANDIN_SLEEP:-0}"
exit 0
)";

struct AgentProcess : ::testing::Test {
    test::TempDir dir;
    asio::io_context io;
    std::string secret;

    void SetUp() override {
        for (const char* name : {"systemd-run", "systemctl", "loginctl"}) {
            test::writeFile(dir / "bin" / name, kStandIn);
            std::filesystem::permissions(dir / "bin" / name, std::filesystem::perms::owner_all);
        }
        std::filesystem::create_directories(dir / "runtime");
    }

    std::vector<std::string> environment(const std::string& runtime = "runtime") const {
        const char* path = std::getenv("PATH");
        std::vector<std::string> variables = {
            "APPDATA=" + (dir / "appdata").string(),
            "HOME=" + (dir / "home").string(),
            "XDG_RUNTIME_DIR=" + (dir / runtime).string(),
            "PATH=" + (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"),
            "STANDIN_LOG=" + (dir / "standin.log").string(),
            "STANDIN_SLEEP=3",
            "LSAN_OPTIONS=" TESSARAN_LSAN_OPTIONS};
        // A test with a product service points the programs at it and trusts its test CA.
        for (const char* name :
             {build::kDevServiceBaseUrlVariable, http::kDevExtraCaFileVariable}) {
            if (const char* value = std::getenv(name)) {
                variables.push_back(std::string(name) + "=" + value);
            }
        }
        return variables;
    }

    std::unique_ptr<test::ChildProcess> launch(const std::vector<std::string>& args,
                                               const std::string& output,
                                               const std::string& runtime = "runtime") {
        return std::make_unique<test::ChildProcess>(TESSARAN_CONTROL_PATH, args,
                                                    environment(runtime), dir / output);
    }

    // Starts the agent and waits for its start-up line; reads the pairing secret it stored.
    std::unique_ptr<test::ChildProcess> startAgent() {
        auto agent = launch({"--agent"}, "agent.out");
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (test::readFile(dir / "agent.out").find("\n") == std::string::npos) {
            if (agent->waitForExit(50ms) || std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the agent did not start: "
                              << test::readFile(dir / "agent.out.err");
                return agent;
            }
        }
        EXPECT_EQ(test::readFile(dir / "agent.out"), "Tessaran Agent is listening on port 47821\n");
        agent::ConfigStore store(dir / "appdata" / "Tessaran");
        auto protector = platform::makeKeyFileSecretProtector(dir / "home" / ".local" / "share" /
                                                              "Tessaran" / "user.key");
        auto stored = store.readConfig().at("secretProtected").get<std::string>();
        secret = test::runUntilDone(io, protector->unprotect(stored)).value_or("");
        EXPECT_EQ(secret.size(), 64u);
        return agent;
    }

    relay::Device device() const {
        relay::Device d;
        d.agentIp = "127.0.0.1";
        d.secret = secret;
        return d;
    }

    std::unique_ptr<test::ChildProcess> remote(const std::vector<std::string>& args,
                                               const std::string& output) {
        return std::make_unique<test::ChildProcess>(TESSARAN_REMOTE_PATH, args, environment(),
                                                    dir / output);
    }

    // The PC shows its code, the terminal controller pairs with it, and the PC approves the code
    // the controller shows.
    void pairTerminalController() {
        auto show = remote({"host", "--show-offer", "--address", "127.0.0.1"}, "offer.out");
        ASSERT_EQ(show->waitForExit(30s), 0) << test::readFile(dir / "offer.out.err");
        std::string offer = test::readFile(dir / "offer.out");
        ASSERT_TRUE(offer.starts_with("TESSARAN2:{")) << offer;
        offer.erase(offer.find_last_not_of('\n') + 1);
        EXPECT_EQ(offer.find(secret), std::string::npos);

        auto pair = remote({"pair", offer, "--name", "Terminal phone"}, "pair.out");
        std::string code;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (code.empty() && std::chrono::steady_clock::now() < deadline) {
            const auto printed = test::readFile(dir / "pair.out");
            const auto at = printed.find("Pairing code: ");
            if (at != std::string::npos && printed.size() >= at + 20) {
                code = printed.substr(at + 14, 6);
            }
            ASSERT_FALSE(pair->waitForExit(50ms)) << test::readFile(dir / "pair.out.err");
        }
        ASSERT_EQ(code.size(), 6u);

        auto approve = remote({"host", "--approve-code", code, "--wait", "20"}, "approve.out");
        ASSERT_EQ(approve->waitForExit(30s), 0) << test::readFile(dir / "approve.out.err");
        EXPECT_EQ(test::readFile(dir / "approve.out"), "Approved Terminal phone.\n");
        ASSERT_EQ(pair->waitForExit(30s), 0) << test::readFile(dir / "pair.out.err");
        EXPECT_NE(test::readFile(dir / "pair.out").find("Paired with Test PC (127.0.0.1)."),
                  std::string::npos);
    }

    std::string request(const std::string& action) {
        return test::runUntilDone(io, relay::requestAction(device(), action));
    }
};

TEST_F(AgentProcess, AnswersSignedRequestsExactlyAsAPhoneExpects) {
    auto agent = startAgent();
    EXPECT_EQ(request("status"),
              R"({"ready":true,"catalogCount":0,"modeCount":0,"agentVersion":"2.7.26"})");
    const auto diagnostics = Json::parse(request("diagnostics"));
    EXPECT_EQ(diagnostics["version"], "2.7.26");
    EXPECT_EQ(diagnostics["autoStart"], true);  // registered at start-up in the test's own home
    EXPECT_TRUE(diagnostics["addresses"].is_array());
    EXPECT_EQ(request("logs"), R"({"entries":[]})");
    EXPECT_TRUE(
        std::filesystem::exists(dir / "home" / ".config" / "autostart" / "tessaran-agent.desktop"));
}

// A writer killed between writing its temporary file and renaming it leaves a full copy of the
// configuration; the next agent start removes it, and only it.
TEST_F(AgentProcess, StartRemovesTemporaryFilesOfKilledWriters) {
    const auto folder = dir / "appdata" / "Tessaran";
    std::filesystem::create_directories(folder);
    const pid_t writer = ::fork();
    if (writer == 0) {
        test::writeFile(folder / ("agent.json.tmp-" + std::to_string(::getpid()) + "-1"),
                        R"({"secretProtected":"copy"})");
        ::raise(SIGKILL);
    }
    ASSERT_GT(writer, 0);
    ::waitpid(writer, nullptr, 0);
    const auto abandoned = folder / ("agent.json.tmp-" + std::to_string(writer) + "-1");
    ASSERT_TRUE(std::filesystem::exists(abandoned));
    // A write of this test process is still in progress as far as the agent can tell.
    const auto inProgress = folder / ("agent.json.tmp-" + std::to_string(::getpid()) + "-2");
    test::writeFile(inProgress, "{}");

    auto agent = startAgent();
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_TRUE(std::filesystem::exists(inProgress));
}

TEST_F(AgentProcess, The25thRequestInFlightGets503) {
    auto agent = startAgent();
    int finished = 0;
    std::vector<std::string> answers;
    for (int i = 0; i < 24; ++i) {
        // Each shutdown waits for the stand-in program, which takes three seconds.
        asio::co_spawn(io, relay::requestAction(device(), "shutdown/300"),
                       [&](std::exception_ptr e, std::string body) {
                           ++finished;
                           if (!e) {
                               answers.push_back(body);
                           }
                       });
    }
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
        test::pump(io, 50ms);
    }
    ASSERT_EQ(finished, 0);
    try {
        request("status");
        FAIL() << "expected 503";
    } catch (const relay::AgentRefusal& e) {
        EXPECT_EQ(e.status(), 503);
        EXPECT_STREQ(e.what(), "The PC rejected the request (503).");
    }
    while (finished < 24) {
        test::pump(io, 1s);
    }
    ASSERT_EQ(answers.size(), 24u);
    EXPECT_EQ(answers[0], R"({"scheduled":"shutdown","seconds":300})");
    EXPECT_NE(request("status").find("\"ready\":true"), std::string::npos);
}

TEST_F(AgentProcess, ASecondAgentExitsAndTheFirstKeepsServing) {
    auto agent = startAgent();
    // Same session: refused by the single-instance guard.
    auto second = launch({"--agent"}, "second.out");
    EXPECT_EQ(second->waitForExit(10s), 0);
    // Another session's guard, same port: the bind finds the port owned and the agent stays quiet.
    std::filesystem::create_directories(dir / "runtime2");
    auto third = launch({"--agent"}, "third.out", "runtime2");
    EXPECT_EQ(third->waitForExit(20s), 0);
    EXPECT_EQ(test::readFile(dir / "third.out"), "");

    EXPECT_FALSE(agent->waitForExit(10ms));
    EXPECT_NE(request("status").find("\"ready\":true"), std::string::npos);
}

// Another local user made the agent's lock file first: the agent says so on standard error,
// guards itself with a lock file in the user's own folder and serves; a second agent of the user
// still finds it.
TEST_F(AgentProcess, ALockFileOfAnotherUserDoesNotKeepTheAgentFromStarting) {
    const auto planted = dir / "runtime" / "quillarno.PowerAgent.lock";
    test::writeFile(planted, "");
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0) << "the test runs as root";
    auto agent = startAgent();
    ASSERT_FALSE(agent->waitForExit(10ms));
    const std::string said = test::readFile(dir / "agent.out.err");
    EXPECT_NE(
        said.find("The agent's lock file " + planted.string() + " belongs to another user; using " +
                  (dir / "appdata" / "Tessaran" / "quillarno.PowerAgent.lock").string() +
                  " instead."),
        std::string::npos)
        << said;
    auto second = launch({"--agent"}, "second.out");
    EXPECT_EQ(second->waitForExit(10s), 0);
    EXPECT_FALSE(agent->waitForExit(10ms));
    EXPECT_NE(request("status").find("\"ready\":true"), std::string::npos);
}

// The terminal controller against the real agent: pairing, then a signed status request.
TEST_F(AgentProcess, TheTerminalControllerPairsAndSendsSignedActions) {
    // A fixed adapter, so the code can be made whatever this machine's network looks like.
    agent::ConfigStore store(dir / "appdata" / "Tessaran");
    store.writeConfig(Json::parse(
        R"({"pairingSettings":{"name":"Test PC","mac":"00:11:22:aa:bb:cc","broadcast":"127.255.255.255","remoteRelayUrl":""}})"));
    auto agent = startAgent();
    pairTerminalController();

    auto status = remote({"send", "status"}, "status.out");
    ASSERT_EQ(status->waitForExit(30s), 0) << test::readFile(dir / "status.out.err");
    EXPECT_EQ(test::readFile(dir / "status.out"),
              "{\n  \"ready\": true,\n  \"catalogCount\": 0,\n  \"modeCount\": 0,\n  "
              "\"agentVersion\": \"2.7.26\"\n}\n");

    // A refusal is the agent's own text on standard error with a non-zero exit.
    auto refused = remote({"send", "end-app", "no such group"}, "refused.out");
    ASSERT_EQ(refused->waitForExit(30s), 1);
    EXPECT_NE(test::readFile(dir / "refused.out.err")
                  .find("Could not close this application group: Invalid application group."),
              std::string::npos);

    auto devices = remote({"devices"}, "devices.out");
    ASSERT_EQ(devices->waitForExit(30s), 0);
    EXPECT_NE(test::readFile(dir / "devices.out").find("Test PC  (default)"), std::string::npos);
    const auto devicesFile = dir / "home" / ".config" / "tessaran-remote" / "devices.json";
    for (const auto& file : {dir / "devices.out", dir / "pair.out", devicesFile}) {
        EXPECT_EQ(test::readFile(file).find(secret), std::string::npos) << file;
    }
    EXPECT_EQ(std::filesystem::status(devicesFile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The reference product service as a program of its own, on the given port (0: any free one).
// Yields the process and the port it listens on.
std::pair<std::unique_ptr<test::ChildProcess>, unsigned short> startService(
    const test::TempDir& dir, unsigned short port) {
    if (!std::filesystem::exists(dir / "service.crt")) {
        const auto identity = test::trustedTestCa().issue("DNS:localhost,IP:127.0.0.1");
        test::writeFile(dir / "service.crt", identity.certificatePem);
        test::writeFile(dir / "service.key", identity.keyPem);
    }
    std::filesystem::remove(dir / "service.out");  // an earlier run's line must not count
    auto service = std::make_unique<test::ChildProcess>(
        TESSARAN_SERVICE_PATH,
        std::vector<std::string>{"--cert", (dir / "service.crt").string(), "--key",
                                 (dir / "service.key").string(), "--port", std::to_string(port),
                                 "--project-id", test::kTestProject, "--dev-accept-emulator-tokens",
                                 "--dev-open-relay-controllers"},
        std::vector<std::string>{"LSAN_OPTIONS=" TESSARAN_LSAN_OPTIONS}, dir / "service.out");
    const std::string prefix = "Listening on https://127.0.0.1:";
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string printed = test::readFile(dir / "service.out");
        if (const auto at = printed.find(prefix); at != std::string::npos) {
            const auto end = printed.find('\n', at);
            if (end != std::string::npos) {
                return {std::move(service), static_cast<unsigned short>(std::stoi(printed.substr(
                                                at + prefix.size(), end - at - prefix.size())))};
            }
        }
        if (service->waitForExit(50ms)) {
            break;
        }
    }
    ADD_FAILURE() << "the service did not start: " << test::readFile(dir / "service.out.err");
    return {std::move(service), 0};
}

std::size_t relayConnections(const agent::ConfigStore& store) {
    std::size_t count = 0;
    for (const auto& entry : agent::readLogs(store)) {
        count += entry.message == "Remote relay connected";
    }
    return count;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Remote control from anywhere: the reference service, the real agent holding its relay
// connection, and the terminal controller sending through the relay; then the service restarts
// and the agent comes back at its next tick.
TEST_F(AgentProcess, TheTerminalControllerReachesThePcThroughTheRelay) {
    auto [service, port] = startService(dir, 0);
    ASSERT_NE(port, 0);
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    ::setenv(build::kDevServiceBaseUrlVariable, base.c_str(), 1);

    agent::ConfigStore store(dir / "appdata" / "Tessaran");
    store.writeConfig(Json{{"pairingSettings",
                            {{"name", "Test PC"},
                             {"mac", "00:11:22:aa:bb:cc"},
                             {"broadcast", "127.255.255.255"},
                             {"remoteRelayUrl", base}}}});
    // The keys are made ahead, as the agent would make them, so the PC is linked before it starts.
    auto protector = platform::makeKeyFileSecretProtector(dir / "home" / ".local" / "share" /
                                                          "Tessaran" / "user.key");
    agent::Secrets secrets(store, *protector);
    const std::string pairingSecret = test::runUntilDone(io, secrets.readOrCreateSecret());
    const std::string adminKey = test::runUntilDone(io, secrets.readOrCreateAdminKey());
    test::ServiceClient(io, port).linkPc("alice", account::relayIdFor(pairingSecret), adminKey);

    auto agent = startAgent();
    ASSERT_EQ(secret, pairingSecret);
    ASSERT_TRUE(waitUntil([&] { return relayConnections(store) == 1; }, 20s))
        << test::readFile(dir / "service.out.err");
    pairTerminalController();

    const std::string status =
        "{\n  \"ready\": true,\n  \"catalogCount\": 0,\n  \"modeCount\": 0,\n  "
        "\"agentVersion\": \"2.7.26\"\n}\n";
    auto viaRelay = remote({"send", "status", "--relay"}, "relay.out");
    ASSERT_EQ(viaRelay->waitForExit(30s), 0) << test::readFile(dir / "relay.out.err");
    EXPECT_EQ(test::readFile(dir / "relay.out"), status);

    // Nothing answers on the local port given: the controller falls back to the relay.
    auto fallback = remote({"send", "status", "--port", "9"}, "fallback.out");
    ASSERT_EQ(fallback->waitForExit(30s), 0) << test::readFile(dir / "fallback.out.err");
    EXPECT_EQ(test::readFile(dir / "fallback.out"), status);
    EXPECT_NE(test::readFile(dir / "fallback.out.err").find("trying the relay service"),
              std::string::npos);

    // The service restarts with its memory empty; once the PC is linked again the agent is back
    // within one 25-second tick.
    service->stop();
    auto restarted = startService(dir, port);
    ASSERT_EQ(restarted.second, port);
    test::ServiceClient(io, port).linkPc("alice", account::relayIdFor(pairingSecret), adminKey);
    ASSERT_TRUE(waitUntil([&] { return relayConnections(store) == 2; }, 30s));
    auto again = remote({"send", "status", "--relay"}, "again.out");
    ASSERT_EQ(again->waitForExit(30s), 0) << test::readFile(dir / "again.out.err");
    EXPECT_EQ(test::readFile(dir / "again.out"), status);
    ::unsetenv(build::kDevServiceBaseUrlVariable);
}

// The soft and hard limits on open files of a process, from /proc.
std::pair<std::string, std::string> openFileLimits(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (line.starts_with("Max open files")) {
            std::istringstream fields(line.substr(14));
            std::string soft;
            std::string hard;
            fields >> soft >> hard;
            return {soft, hard};
        }
    }
    return {};
}

std::size_t openDescriptors(pid_t pid) {
    const auto folder = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

// One address opening connections without end and sending nothing, against an agent started with
// the common desktop soft limit of 1,024 open files: the agent raises it to the hard limit, holds
// only a few of that address's connections, and answers a phone on another address in under a
// second every time.
TEST_F(AgentProcess, ConnectionsFloodedFromOneAddressDoNotLockOutAPhone) {
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max < 4096) {
        GTEST_SKIP() << "the flood needs a hard limit of at least 4,096 open files";
    }
    rlimit desktop = own;
    desktop.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &desktop), 0);
    auto agent = startAgent();
    // The test itself holds the flood's connections.
    own.rlim_cur = own.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
    const auto [soft, hard] = openFileLimits(agent->pid());
    EXPECT_EQ(soft, hard);
    EXPECT_NE(soft, "1024");

    std::atomic<bool> stop = false;
    std::atomic<int> opened = 0;
    std::thread flood;
    struct StopFlood {
        std::atomic<bool>& stop;
        std::thread& flood;
        ~StopFlood() {
            stop = true;
            if (flood.joinable()) {
                flood.join();
            }
        }
    } stopFlood{stop, flood};
    flood = std::thread([&] {
        asio::io_context floodIo;
        std::vector<asio::ip::tcp::socket> held;
        // 1,100 connections at once, then one more every 5 ms, all held open.
        while (!stop && held.size() < 3000) {
            asio::ip::tcp::socket socket(floodIo);
            boost::system::error_code ec;
            socket.open(asio::ip::tcp::v4(), ec);
            socket.bind({asio::ip::make_address("127.0.0.2"), 0}, ec);
            socket.connect({asio::ip::make_address("127.0.0.1"), 47821}, ec);
            if (!ec) {
                held.push_back(std::move(socket));
                ++opened;
            }
            if (opened > 1100) {
                std::this_thread::sleep_for(5ms);
            }
        }
        while (!stop) {
            std::this_thread::sleep_for(10ms);
        }
    });
    ASSERT_TRUE(waitUntil([&] { return opened > 1100; }, 60s));
    // Every try is answered, typically within a second; one slow try on a loaded machine (the
    // sanitizer build shares two cores with the flood) is not the lock-out this guards against.
    std::vector<std::chrono::steady_clock::duration> took;
    for (int i = 0; i < 9; ++i) {
        const auto asked = std::chrono::steady_clock::now();
        try {
            EXPECT_NE(request("status").find("\"ready\":true"), std::string::npos);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "try " << i << ": " << e.what();
        }
        took.push_back(std::chrono::steady_clock::now() - asked);
        EXPECT_LT(took.back(), 5s) << i;
    }
    std::nth_element(took.begin(), took.begin() + 4, took.end());
    EXPECT_LT(took[4], 1s) << "median";
    EXPECT_LT(openDescriptors(agent->pid()), 200u);
}

TEST_F(AgentProcess, TheAgentMapsNoQtLibrary) {
    auto agent = startAgent();
    const std::string maps = test::readFile("/proc/" + std::to_string(agent->pid()) + "/maps");
    EXPECT_NE(maps.find("/data/libapp.so"), std::string::npos);
    EXPECT_EQ(maps.find("libQt"), std::string::npos);
    EXPECT_EQ(maps.find("libwindow.so"), std::string::npos);
}

TEST_F(AgentProcess, APlainStartWithoutADisplaySaysSoAndLeavesItsAgentRunning) {
    const std::string marker = "APPDATA=" + (dir / "appdata").string();
    test::AgentCopiesGuard copies(TESSARAN_CONTROL_PATH, marker);
    auto window = launch({}, "window.out");
    ASSERT_EQ(window->waitForExit(30s), 1);
    const std::string error = test::readFile(dir / "window.out.err");
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), error.size() - 1) << error;  // one readable line

    // The agent copy runs detached from the window and outlives it.
    ASSERT_TRUE(waitUntil(
        [&] { return test::agentCopies(TESSARAN_CONTROL_PATH, marker).size() == 1; }, 10s));
    agent::ConfigStore store(dir / "appdata" / "Tessaran");
    ASSERT_TRUE(waitUntil([&] { return store.readConfig().contains("secretProtected"); }, 30s));
    auto protector = platform::makeKeyFileSecretProtector(dir / "home" / ".local" / "share" /
                                                          "Tessaran" / "user.key");
    secret =
        test::runUntilDone(
            io, protector->unprotect(store.readConfig().at("secretProtected").get<std::string>()))
            .value_or("");
    std::string status;
    ASSERT_TRUE(waitUntil(
        [&] {
            try {
                status = request("status");
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        30s));
    EXPECT_NE(status.find("\"ready\":true"), std::string::npos);
}

}  // namespace
}  // namespace tessaran
