#pragma once

// A desktop controller on a core thread of its own, with the window's real agent service on
// ports of the test, stand-ins for the network identity, the account and automatic start, and a
// configuration and preferences of its own.
#include "app/account/security_api_exception.hpp"
#include "app/desktop/agent_pages/agent_page_core.hpp"
#include "app/desktop/agent_pages/windows_agent_page_state.hpp"
#include "app/desktop/shell/core_bridge.hpp"
#include "app/desktop/shell/core_thread.hpp"
#include "app/desktop/shell/platform_wording.hpp"
#include "app/desktop/shell/power_app.hpp"
#include "app/store/pairing_settings.hpp"
#include "desktop/fake_local_agent.hpp"
#include "support/fake_auto_start.hpp"
#include "support/fake_launch_discovery.hpp"
#include "support/fake_process_runner.hpp"
#include "support/plain_protector.hpp"
#include "support/temp_dir.hpp"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <mutex>

namespace tessaran::test {

using namespace std::chrono_literals;

// Binding to port 0 lets the system pick a free one, which is then read back. The acceptor closes
// on return, leaving the number to whoever listens next.
inline unsigned short freePort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("0.0.0.0"), 0});
    return acceptor.local_endpoint().port();
}

// The system's brightness as the test sets it.
class FixedSystemTheme final : public desktop::SystemTheme {
public:
    void set(bool dark) { setDark(dark); }
};

// What the account stand-ins were asked, read after the page has shown the outcome.
struct AccountCalls {
    std::mutex mutex;
    // One entry for each link() call, holding secret, name and adminKey in that order.
    std::vector<std::vector<std::string>> links;
    int profileFetches = 0;
};

// Members are destroyed in reverse order, so their declarations follow who uses whom: the page
// comes last and goes before the bridge and app it points to, and the core outlives what was built
// on its executor.
class PageTest : public ::testing::Test {
protected:
    ~PageTest() override {
        // The page goes while the core still runs. The core then stops before the members are
        // destroyed, because coroutines on it use them through this.
        page.reset();
        core.stop();
    }

    // Everything on the core is made before its thread starts.
    void startCore(bool otherAgentListens) {
        if (otherAgentListens) {
            // This agent listens on apiPort before the fixture's own agent is made with the same
            // port, so the page finds the port taken by another.
            otherAgent = std::make_unique<FakeLocalAgent>(core.executor());
            otherAgent->listen(apiPort);
        }
        agent = std::make_unique<agent::PowerAgent>(
            core.executor(),
            agent::AgentServices{
                .config = config,
                .protector = protector,
                .runner = runner,
                .autoStart = autoStart,
                .localIpv4s = [] { return std::vector<std::string>{}; },
                .powerCommand = nullptr,
                .announce = nullptr,
                .port = apiPort,
                .discoveryPort = 0,
                .agentCapability = [](std::string, std::string,
                                      std::string) -> boost::asio::awaitable<std::string> {
                    // The co_return after the throw is what makes this lambda a coroutine. Without
                    // it the exception would leave the call itself, not the co_await on its
                    // result.
                    throw std::runtime_error("No relay service in this test.");
                    co_return std::string();
                },
                .serviceBaseUrl = [this] { return serviceBase; },
                .probePause = 20ms,
            });
        core.start();
    }

    // Needs startCore() first, since it dereferences agent. The lambdas read addresses, identity,
    // serviceBase and email when they are called, not when this function runs.
    desktop::PageServices services() {
        return desktop::PageServices{
            .config = config,
            .protector = protector,
            .autoStart = autoStart,
            .agent = *agent,
            .discovery = discovery,
            .localIpv4s = [this] { return addresses; },
            .detectNetworkIdentity = [this] { return detect(); },
            .serviceBaseUrl = [this] { return serviceBase; },
            .hostName = [] { return std::string("desk-pc"); },
            .linkDevice = [this](std::string secret, std::string name,
                                 std::string adminKey) { return link(secret, name, adminKey); },
            .getProfile = [this] { return fetchProfile(); },
            .signedInEmail = [this] { return email; },
            .setAdminContextProvider =
                [this](account::AdminContextProvider given) {
                    std::lock_guard lock(accountCalls.mutex);
                    provider = std::move(given);
                },
            .localRequests = {.connect = 3s, .total = 8s, .port = apiPort},
            .agentHeadStartEnd = agentHeadStartEnd,
        };
    }

    // The core is made only when the page asks for it, which puts off the call of services() until
    // then. The Linux wording is named outright, so the expected texts do not depend on the
    // system.
    desktop::DesktopContext context() {
        return desktop::DesktopContext{
            .bridge = &bridge,
            .makePageCore = [this] { return std::make_shared<desktop::AgentPageCore>(services()); },
            .app = &app,
            .wording = &desktop::linuxWording(),
            .pairingPollInterval = pollInterval,
        };
    }

    // Starts the core and a page on it, and waits until start-up has ended.
    void startPage(bool otherAgentListens = false) {
        startCore(otherAgentListens);
        page = std::make_unique<desktop::WindowsAgentPageState>(context());
        page->start();
        // qWaitFor keeps the event loop running, so answers queued for this thread arrive during
        // the wait. A failed assertion returns from this function only; the calling test goes on
        // unless it checks for a fatal failure.
        ASSERT_TRUE(QTest::qWaitFor([&] { return startupEnded(); }, 15000))
            << page->status().toStdString();
    }

    // Start-up either applied its findings (the address summary is no longer "…") or failed.
    bool startupEnded() const {
        return page->ipv4Summary() != "…" ||
               page->status().startsWith("Could not start the background agent");
    }

    boost::asio::awaitable<std::optional<actions::NetworkIdentity>> detect() { co_return identity; }

    // The strings are taken by value because the coroutine body starts after the lambda in
    // services() has returned, when references to that lambda's parameters would dangle.
    boost::asio::awaitable<void> link(std::string secret, std::string name, std::string adminKey) {
        {
            // The inner block releases the lock before the co_await below. Held across the pause,
            // it would keep a test from reading the calls while a link is pending.
            std::lock_guard lock(accountCalls.mutex);
            accountCalls.links.push_back({secret, name, adminKey});
        }
        if (linkDelay.count() > 0) {
            boost::asio::steady_timer pause(co_await boost::asio::this_coro::executor, linkDelay);
            co_await pause.async_wait(boost::asio::use_awaitable);
        }
        // A null pointer means success. A set one is rethrown on each call, after the delay.
        if (linkFailure) {
            std::rethrow_exception(linkFailure);
        }
    }

    boost::asio::awaitable<Json> fetchProfile() {
        {
            std::lock_guard lock(accountCalls.mutex);
            ++accountCalls.profileFetches;
        }
        // Failure is the default: with no profile set the fetch throws, but it has been counted by
        // then.
        if (!profile) {
            throw std::runtime_error("The profile could not be fetched.");
        }
        co_return *profile;
    }

    // Reads from the store and not from the page, so a test checks what was saved.
    Json storedConfig() const { return config.readConfig(); }

    // Declared first and so removed last, since the configuration and the preferences file lie in
    // it.
    TempDir dir;
    desktop::CoreThread core;
    agent::ConfigStore config{dir / "config"};
    PlainProtector protector;
    FakeAutoStart autoStart;
    FakeLaunchDiscovery discovery;
    FakeProcessRunner runner;
    // Picked once for each test and shared by the agent, the page's local requests and the other
    // agent.
    const unsigned short apiPort = freePort();
    std::unique_ptr<FakeLocalAgent> otherAgent;
    std::unique_ptr<agent::PowerAgent> agent;

    // Stand-ins, set before the page starts.
    std::vector<std::string> addresses{"192.168.1.20", "10.0.0.5"};
    // Matches the first of the addresses above; nullopt makes detect() find no identity.
    std::optional<actions::NetworkIdentity> identity =
        actions::NetworkIdentity{"192.168.1.20", "AA:BB:CC:DD:EE:FF", "192.168.1.255"};
    std::string serviceBase;
    std::exception_ptr linkFailure;
    // Zero skips the timer; a longer delay lets a test look at the page while linking is under
    // way.
    std::chrono::milliseconds linkDelay{0};
    std::optional<Json> profile;
    std::optional<std::string> email;
    std::chrono::milliseconds pollInterval = 100ms;
    // The steady clock's epoch, a moment already past unless a test sets a later one.
    std::chrono::steady_clock::time_point agentHeadStartEnd{};
    AccountCalls accountCalls;
    account::AdminContextProvider provider;

    desktop::CoreBridge bridge{core.executor()};
    desktop::Preferences preferences{QString::fromStdString((dir / "preferences.ini").string())};
    FixedSystemTheme systemTheme;
    desktop::PowerApp app{preferences, systemTheme};
    std::unique_ptr<desktop::WindowsAgentPageState> page;
};

}  // namespace tessaran::test
