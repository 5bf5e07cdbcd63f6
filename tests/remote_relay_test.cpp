// The agent's relay connection against the reference product service on loopback: relayed
// requests are checked, forwarded to a local API and answered signed and sealed; the watcher
// follows the stored relay address and reconnects after failures.
#include "app/relay/remote_relay.hpp"
#include "app/account/account_security.hpp"
#include "app/account/relay_id.hpp"
#include "app/agent/power_agent.hpp"
#include "app/core/build_settings.hpp"
#include "app/core/http/http_server.hpp"
#include "app/core/http/websocket_client.hpp"
#include "app/core/local_time.hpp"
#include "app/core/request_signing.hpp"
#include "app/relay/relay_messages.hpp"
#include "app/relay/request_action.hpp"
#include "app/store/agent_log.hpp"
#include "app/store/pairing_settings.hpp"
#include "support/async.hpp"
#include "support/fake_auto_start.hpp"
#include "support/fake_process_runner.hpp"
#include "support/plain_protector.hpp"
#include "support/reference_service.hpp"
#include "support/temp_dir.hpp"
#include "tools/tessaran_remote/relay_sender.hpp"

#include <boost/asio/steady_timer.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessaran {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// The secret gives the relay id and also signs and seals the messages. The admin key must be the
// same in linkPc and in the relay's services, or the service would not recognise the PC.
const std::string kSecret(64, 'c');
const std::string kAdminKey(64, 'd');

// Pumps the loop until the condition holds or the time is up.
bool waitFor(asio::io_context& io, const std::function<bool()>& condition,
             std::chrono::milliseconds limit = 10s) {
    // The condition is tested before the first pump, so one that already holds returns at once.
    // The steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        test::pump(io, 20ms);
    }
    return true;
}

// For tests that something does not happen: the loop runs for the whole time, whatever occurs. It
// also lets stopped coroutines run out.
void pumpFor(asio::io_context& io, std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) {
        test::pump(io, 10ms);
    }
}

// A controller on the relay, as a phone would hold it: it keeps reading, notes presence and
// keeps every other frame.
struct Controller {
    explicit Controller(asio::io_context& io) : io(io), socket(io.get_executor()) {}
    // The reading coroutine refers to this object, so it must end first.
    ~Controller() {
        // Without a successful connect no coroutine was started, closed would stay false and the
        // wait would last its full five seconds.
        if (listening) {
            // Closing the socket makes read return nothing, which ends the loop in listen and sets
            // closed. The loop must be pumped for that, hence waitFor.
            test::runUntilDone(io, socket.close(), 10s);
            waitFor(
                io, [this] { return closed; }, 5s);
        }
    }

    // The id selects which PC the controller talks to. The default belongs to kSecret; the tests
    // with the real agent pass the id of its own secret.
    void connect(unsigned short port, const std::string& relayId = account::relayIdFor(kSecret)) {
        test::runUntilDone(
            io,
            socket.connect("127.0.0.1", port, "/connect", {"quillarno.web.v1"},
                           {{"x-quillarno-relay", relayId}, {"x-quillarno-role", "controller"}},
                           5s),
            10s);
        // Set before the coroutine is spawned, so the destructor knows that it has one to wait
        // for.
        listening = true;
        asio::co_spawn(io, listen(), asio::detached);
    }

    asio::awaitable<void> listen() {
        while (auto frame = co_await socket.read()) {
            relay::RelayFrame f{frame->isText, frame->data};
            // Presence notices are taken out here, so the size of frames counts only what was
            // relayed from the PC.
            if (const auto present = relay::presenceOf(f)) {
                presence = *present;
                continue;
            }
            // Opened once, on arrival: large answers are slow to open in checked builds.
            if (auto response = relay::openRelayResponse(kSecret, f)) {
                // Opening uses kSecret. Answers sealed with another secret are missing from opened
                // but still land in frames, which is why the tests with the real agent read
                // frames.
                opened.push_back(std::move(*response));
            }
            // Kept even when it could not be opened, so a test that counts frames also sees an
            // unexpected one.
            frames.push_back(std::move(f));
        }
        closed = true;
    }

    void send(const std::string& text) { test::runUntilDone(io, socket.write(text), 10s); }

    // Returns the nonce, which the answer repeats and by which awaitResponse finds it.
    std::string sendRequest(const std::string& action, const std::string& secret = kSecret) {
        const auto request = relay::signedRelayRequest(secret, action, nowUnixSeconds());
        send(relay::sealRelayRequest(secret, request));
        return request.nonce;
    }

    const std::vector<relay::RelayResponse>& responses() const { return opened; }

    // Matches by nonce and not by position, because answers can arrive in another order than the
    // requests. The result is empty if none came within waitFor's ten seconds.
    std::optional<relay::RelayResponse> awaitResponse(const std::string& nonce) {
        std::optional<relay::RelayResponse> found;
        waitFor(io, [&] {
            for (auto& response : responses()) {
                if (response.nonce == nonce) {
                    found = response;
                }
            }
            return found.has_value();
        });
        return found;
    }

    asio::io_context& io;
    http::WebSocketClient socket;
    std::optional<bool> presence;
    std::vector<relay::RelayFrame> frames;
    std::vector<relay::RelayResponse> opened;
    bool listening = false;
    bool closed = false;
};

// What the fake local API was asked.
struct LocalCall {
    std::string method;
    std::string path;
    std::string timestamp;
    std::string nonce;
    std::string signature;
    std::string body;
};

// The reference service, a fake local API and the relay under test share one io_context. The relay
// is not started in SetUp, so a test can first decide whether the service knows the PC and which
// address is stored.
class RelayWatcher : public ::testing::Test {
protected:
    void SetUp() override {
        // The service must be running before its base URL is read, as the URL is then exported and
        // stored as the relay address.
        service.start();
        ::setenv(build::kDevServiceBaseUrlVariable, service.baseUrl().c_str(), 1);
        local.emplace(io.get_executor(), http::Server::Options{},
                      [this](http::Request request) { return answerLocally(std::move(request)); });
        // listen returns an error, so false means success. Port 0 lets the system choose a free
        // port, which startRelay reads back.
        ASSERT_FALSE(local->listen("127.0.0.1", 0));
        local->start();
        setRelayAddress(service.baseUrl());
    }

    void TearDown() override {
        // The relay goes first because it uses both servers. The pump at the end lets cancelled
        // work finish while the fixture's members still exist.
        relay.reset();
        local->stop();
        service.stop();
        pumpFor(io, 100ms);
        ::unsetenv(build::kDevServiceBaseUrlVariable);
    }

    asio::awaitable<http::Response> answerLocally(http::Request request) {
        // Recorded before any answer is chosen, so calls shows whatever reached the local API,
        // including requests that are slow or refused.
        calls.push_back({request.method, request.path,
                         std::string(request.header("x-tessaran-timestamp")),
                         std::string(request.header("x-tessaran-nonce")),
                         std::string(request.header("x-tessaran-signature")), request.body});
        // Waits on a timer instead of blocking the thread, so the shared loop can serve other
        // requests during the 800 ms.
        if (request.path == "/slow") {
            asio::steady_timer timer(co_await asio::this_coro::executor, 800ms);
            co_await timer.async_wait(asio::use_awaitable);
        }
        if (request.path.starts_with("/size/")) {
            // The prefix "/size/" has six characters, so "/size/450001" yields 450001 and a body
            // of that many characters.
            const auto size = std::stoul(request.path.substr(6));
            co_return http::Response::text(200, std::string(size, 'x'));
        }
        if (request.path == "/refused") {
            co_return http::Response::empty(401);
        }
        co_return http::Response::json(200, R"({"path":")" + request.path + R"("})");
    }

    // Writes to the same store the relay was given, so a running watcher meets the new address at
    // a later refresh.
    void setRelayAddress(const std::string& address) {
        test::runUntilDone(io, agent::savePairingSettings(store, "", "", "Desk PC", address));
    }

    // With onTicks the relay refreshes when tick is called instead of by its own timer. The
    // interval of 200 ms sets the scale for the waits in the tests: 600 ms spans about three
    // refreshes.
    void startRelay(bool onTicks = false) {
        relay::RemoteRelayServices services{
            .config = store,
            .adminKey = []() -> asio::awaitable<std::string> { co_return kAdminKey; },
            .agentCapability = &account::AccountSecurity::agentCapability,
            .serviceBaseUrl = [this] { return service.baseUrl(); },
            .localPort = local->port(),
            .refreshInterval = 200ms,
            .connectLimit = 5s,
        };
        relay.emplace(io.get_executor(), std::move(services));
        if (onTicks) {
            relay->startWatcherOnTicks(kSecret);
        } else {
            relay->startWatcher(kSecret);
        }
    }

    void linkAndConnect() {
        // Linked before the relay starts, so the first attempt can succeed and exactly one
        // connection is logged.
        service.linkPc("alice", account::relayIdFor(kSecret), kAdminKey);
        startRelay();
        ASSERT_TRUE(waitFor(io, [&] { return relay->connected(); }));
    }

    // Each successful connection writes one such line, so the count tells a connection that stayed
    // up from one that was replaced.
    std::size_t connectedLogLines() {
        std::size_t count = 0;
        for (const auto& entry : agent::readLogs(store)) {
            count += entry.level == "INFO" && entry.message == "Remote relay connected";
        }
        return count;
    }

    asio::io_context io;
    test::TempDir dir;
    agent::ConfigStore store{dir / "Tessaran"};
    test::ReferenceService service{io};
    std::optional<http::Server> local;
    std::vector<LocalCall> calls;
    std::optional<relay::RemoteRelay> relay;
};

TEST_F(RelayWatcher, ForwardsAVerifiedRequestUnchangedAndAnswersSignedAndSealed) {
    linkAndConnect();
    EXPECT_EQ(connectedLogLines(), 1u);
    Controller phone(io);
    phone.connect(service.port());
    // Sending waits for the presence notice, which shows that the agent is on the relay and can
    // receive the request.
    ASSERT_TRUE(waitFor(io, [&] { return phone.presence == true; }));

    // The fixed, long past timestamp shows that the relay forwards it without judging its age, and
    // lets the header be compared exactly.
    const auto request = relay::signedRelayRequest(kSecret, "status", 1700000000);
    phone.send(relay::sealRelayRequest(kSecret, request));
    const auto response = phone.awaitResponse(request.nonce);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, R"({"path":"/status"})");

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "POST");
    EXPECT_EQ(calls[0].path, "/status");
    EXPECT_EQ(calls[0].timestamp, "1700000000");
    // The local API gets the sender's own nonce and signature, not new ones, so it can verify the
    // request by itself.
    EXPECT_EQ(calls[0].nonce, request.nonce);
    EXPECT_EQ(calls[0].signature, request.signature);
    EXPECT_EQ(calls[0].body, "");

    // Refusals of the local API are relayed as they are.
    const auto refused = phone.awaitResponse(phone.sendRequest("refused"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(refused->body, "");
}

TEST_F(RelayWatcher, AnswersAbove450000CharactersBecome413) {
    linkAndConnect();
    Controller phone(io);
    phone.connect(service.port());
    // The limit itself is still allowed. One character more replaces the whole answer with a 413,
    // which is signed and sealed like any other.
    const auto exact = phone.awaitResponse(phone.sendRequest("size/450000"));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->status, 200);
    EXPECT_EQ(exact->body, std::string(450000, 'x'));
    const auto over = phone.awaitResponse(phone.sendRequest("size/450001"));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 413);
    EXPECT_EQ(over->body, "The remote response is too large.");
}

TEST_F(RelayWatcher, FramesThatFailACheckGetNoAnswerAndReachNothing) {
    linkAndConnect();
    Controller phone(io);
    phone.connect(service.port());
    ASSERT_TRUE(waitFor(io, [&] { return phone.presence == true; }));

    auto sealedWith = [](Json message, const std::string& secret = kSecret) {
        return relay::encryptRelayEnvelope(secret, message);
    };
    // Signs whatever it is given, so a bad nonce or an overlong action comes with a matching
    // signature and is refused for its own fault.
    auto request = [](const std::string& action, const std::string& nonce,
                      const std::string& signingSecret = kSecret) {
        return Json{
            {"type", "request"},
            {"timestamp", 1700000000},
            {"nonce", nonce},
            {"action", action},
            {"signature", signing::requestSignature(signingSecret, 1700000000, nonce, action)}};
    };
    const std::string nonce = "0123456789abcdef01234567";
    // In turn: an action of 1801 characters, a nonce of 23, one of 25, an upper-case nonce, a
    // signature by another secret, an envelope sealed with another secret, and text that is no
    // envelope.
    phone.send(sealedWith(request(std::string(1801, 'a'), nonce)));
    phone.send(sealedWith(request("status", nonce.substr(0, 23))));
    phone.send(sealedWith(request("status", nonce + "0")));
    phone.send(sealedWith(request("status", "0123456789ABCDEF01234567")));
    phone.send(sealedWith(request("status", nonce, std::string(64, 'e'))));
    phone.send(sealedWith(request("status", nonce), std::string(64, 'e')));
    phone.send("not an envelope");

    // A good request sent last is answered; by then every earlier frame has been dealt with.
    ASSERT_TRUE(phone.awaitResponse(phone.sendRequest("marker")));
    // Leaves time for a late answer to show up. One frame and one call in total mean that only the
    // marker got through, and the connection survived the bad frames.
    pumpFor(io, 200ms);
    EXPECT_EQ(phone.frames.size(), 1u);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "/marker");
    EXPECT_TRUE(relay->connected());
}

TEST_F(RelayWatcher, ASlowActionDoesNotHoldBackLaterFrames) {
    linkAndConnect();
    Controller phone(io);
    phone.connect(service.port());
    const std::string slow = phone.sendRequest("slow");
    const std::string fast = phone.sendRequest("fast");
    // The slow request was sent first. When its answer arrives the fast one must already be in the
    // list, which shows that the requests are handled side by side.
    ASSERT_TRUE(phone.awaitResponse(slow));
    const auto order = phone.responses();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].nonce, fast);
    EXPECT_EQ(order[1].nonce, slow);
}

TEST_F(RelayWatcher, FollowsTheStoredAddress) {
    linkAndConnect();
    Controller phone(io);
    phone.connect(service.port());
    ASSERT_TRUE(waitFor(io, [&] { return phone.presence == true; }));

    // Another host than the service's: ignored, the connection stays.
    setRelayAddress("https://localhost:" + std::to_string(service.port()));
    pumpFor(io, 600ms);
    EXPECT_TRUE(relay->connected());
    EXPECT_EQ(phone.presence, true);

    // Emptied: closed at the next tick.
    setRelayAddress("");
    // Checks both ends: the relay reports itself as disconnected, and the service tells the
    // controller that the agent has left.
    ASSERT_TRUE(waitFor(
        io, [&] { return !relay->connected() && phone.presence == false; }, 2s));
    pumpFor(io, 600ms);
    EXPECT_FALSE(relay->connected());

    // Set again, with the wss scheme and a path the connection address replaces.
    setRelayAddress("wss://127.0.0.1:" + std::to_string(service.port()) + "/any/path");
    ASSERT_TRUE(waitFor(
        io, [&] { return relay->connected() && phone.presence == true; }, 2s));
    // One line for the first connection and one for the return. The ignored address caused no
    // reconnection, or there would be a third.
    EXPECT_EQ(connectedLogLines(), 2u);
}

TEST_F(RelayWatcher, OnTicksItRefreshesAtOnceAndThenOnlyAtEachTick) {
    service.linkPc("alice", account::relayIdFor(kSecret), kAdminKey);
    startRelay(/*onTicks=*/true);
    ASSERT_TRUE(waitFor(io, [&] { return relay->connected(); }));

    // Several refresh intervals pass without a tick: no timer of its own acts on the change.
    setRelayAddress("");
    // One second is five refresh intervals, enough for a timer to have noticed the emptied
    // address.
    pumpFor(io, 1s);
    EXPECT_TRUE(relay->connected());

    relay->tick();
    ASSERT_TRUE(waitFor(
        io, [&] { return !relay->connected(); }, 2s));
    setRelayAddress(service.baseUrl());
    // The ticker is a callable that can be kept apart from the relay, here on purpose beyond its
    // lifetime.
    auto tick = relay->ticker();
    tick();
    ASSERT_TRUE(waitFor(
        io, [&] { return relay->connected(); }, 2s));
    EXPECT_EQ(connectedLogLines(), 2u);

    // A ticker that outlives its relay does nothing.
    relay.reset();
    // The callable must notice that its relay is gone; the pump runs anything it might still have
    // queued.
    tick();
    pumpFor(io, 100ms);
}

TEST_F(RelayWatcher, ARefusedCapabilityIsRetriedQuietlyUntilThePcIsLinked) {
    startRelay();  // the service does not know this PC yet
    // Four refresh intervals, so several attempts are refused. None of them may leave a line in
    // the log, which would otherwise fill up while a PC is not linked.
    pumpFor(io, 800ms);
    EXPECT_FALSE(relay->connected());
    EXPECT_EQ(connectedLogLines(), 0u);
    EXPECT_TRUE(agent::readLogs(store).empty());

    service.linkPc("alice", account::relayIdFor(kSecret), kAdminKey);
    // The relay is not restarted: the next regular attempt succeeds once the link exists.
    ASSERT_TRUE(waitFor(
        io, [&] { return relay->connected(); }, 2s));
    EXPECT_EQ(connectedLogLines(), 1u);
}

TEST_F(RelayWatcher, ReconnectsAfterTheServiceRestarts) {
    linkAndConnect();
    service.stop();
    ASSERT_TRUE(waitFor(
        io, [&] { return !relay->connected(); }, 5s));
    pumpFor(io, 500ms);  // failed attempts meanwhile stay quiet
    EXPECT_FALSE(relay->connected());

    service.start();
    service.linkPc("alice", account::relayIdFor(kSecret), kAdminKey);  // its state was in memory
    ASSERT_TRUE(waitFor(
        io, [&] { return relay->connected(); }, 5s));
    Controller phone(io);
    phone.connect(service.port());
    // A full request and answer show that the new connection also carries traffic and does not
    // merely count as connected.
    const auto answer = phone.awaitResponse(phone.sendRequest("status"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(connectedLogLines(), 2u);
}

// The whole path with the real agent service in this process and the terminal controller's
// relay sender.
class RelayToAgent : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        ::setenv(build::kDevServiceBaseUrlVariable, service.baseUrl().c_str(), 1);
        agent::AgentServices services{store,
                                      protector,
                                      runner,
                                      autoStart,
                                      [] { return std::vector<std::string>{}; },
                                      platform::windowsPowerCommand,
                                      nullptr,
                                      0,
                                      0};
        services.relayRefreshInterval = 200ms;
        pc.emplace(io.get_executor(), services);
        // The agent creates its own secret, which differs from kSecret, so the tests below derive
        // relay ids and open answers with this one.
        secret = test::runUntilDone(io, agent::Secrets(store, protector).readOrCreateSecret());
        // The agent reads the same key from the store when it asks for its capability, so the
        // service has to be given exactly this value.
        const auto adminKey =
            test::runUntilDone(io, agent::Secrets(store, protector).readOrCreateAdminKey());
        test::runUntilDone(io,
                           agent::savePairingSettings(store, "", "", "Desk PC", service.baseUrl()));
        // The stored address, the link and the running local API all come before the watcher, so
        // its first attempt has what it needs.
        service.linkPc("alice", account::relayIdFor(secret), adminKey);
        test::runUntilDone(io, pc->ensureStarted(secret));
        pc->startRemoteRelayWatcher();
        ASSERT_TRUE(waitFor(io, [&] { return pc->relayConnected(); }));
    }

    void TearDown() override {
        // The agent leaves while the service still runs; the pump afterwards lets the remaining
        // work on the shared loop finish.
        pc.reset();
        service.stop();
        pumpFor(io, 100ms);
        ::unsetenv(build::kDevServiceBaseUrlVariable);
    }

    // Only what the path through the relay needs: the secret, the relay address, and the name that
    // appears in error messages.
    relay::Device device() const {
        relay::Device d;
        d.name = "Desk PC";
        d.agentIp = "127.0.0.1";
        d.secret = secret;
        d.remoteRelayUrl = service.baseUrl();
        return d;
    }

    asio::io_context io;
    test::TempDir dir;
    agent::ConfigStore store{dir / "Tessaran"};
    test::PlainProtector protector;
    test::FakeProcessRunner runner;
    test::FakeAutoStart autoStart;
    test::ReferenceService service{io};
    std::optional<agent::PowerAgent> pc;
    std::string secret;
};

TEST_F(RelayToAgent, TheTerminalControllerGetsTheSignedAnswerThroughTheRelay) {
    std::vector<bool> presence;
    remote::RelaySendOptions options;
    options.onPresence = [&](bool present) { presence.push_back(present); };
    const std::string body =
        test::runUntilDone(io, remote::requestThroughRelay(device(), "status", options));
    EXPECT_EQ(body, R"({"ready":true,"catalogCount":0,"modeCount":0,"agentVersion":"2.7.26"})");
    // Exactly one notice is expected by this point; the list is compared before the second request
    // can add another.
    EXPECT_EQ(presence, std::vector<bool>{true});

    try {
        test::runUntilDone(io, remote::requestThroughRelay(device(), "launch/unknown", options));
        FAIL() << "expected a refusal";
    } catch (const relay::AgentRefusal& e) {
        // The agent's 404 travels back as a signed answer, and the sender turns it into an
        // exception that keeps the status, distinct from a failure of the connection.
        EXPECT_EQ(e.status(), 404);
    }
}

TEST_F(RelayToAgent, ARequestRelayedTwiceIsRefusedTheSecondTimeByTheLocalApi) {
    Controller phone(io);
    phone.connect(service.port(), account::relayIdFor(secret));
    // The real agent checks how fresh a request is, so this needs the current time and not a fixed
    // timestamp.
    const auto request = relay::signedRelayRequest(secret, "status", nowUnixSeconds());
    const std::string frame = relay::sealRelayRequest(secret, request);
    // The same bytes twice. Both copies pass the relay's checks and are forwarded; the local API
    // accepts the nonce once and answers the second with 401.
    phone.send(frame);
    phone.send(frame);
    // Counts frames because the controller tries to open answers with kSecret, while these are
    // sealed with the agent's own secret.
    ASSERT_TRUE(waitFor(io, [&] { return phone.frames.size() == 2; }));
    std::vector<int> statuses;
    for (const auto& f : phone.frames) {
        const auto response = relay::openRelayResponse(secret, f);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->nonce, request.nonce);
        statuses.push_back(response->status);
        if (response->status == 401) {
            EXPECT_EQ(response->body, "");
        }
    }
    // The two requests are handled side by side, so their answers may arrive in either order;
    // sorting makes the comparison independent of it.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{200, 401}));
}

TEST_F(RelayToAgent, APcAwayFromTheRelayIsReportedToTheController) {
    pc.reset();  // the agent leaves the relay
    remote::RelaySendOptions options;
    // Bounds the test should no presence notice or answer come. The expected text names the PC
    // from device(), not its address.
    options.answerLimit = 3s;
    try {
        test::runUntilDone(io, remote::requestThroughRelay(device(), "status", options));
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Desk PC is not connected to the relay service.");
    }
}

}  // namespace
}  // namespace tessaran
