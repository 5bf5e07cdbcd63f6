/*
 * Runs a real agent on a loopback port and talks to it as the controller, a raw HTTP client and a
 * pairing phone would. The agent and its clients share one io_context on one thread, so an
 * exchange advances only while a helper runs that context. Signed requests need the secret created
 * at start, which is why most tests call `startAgent` first. The rest covers refusals, replayed or
 * duplicated signing headers, a port that another agent already owns, and waiting for a background
 * agent.
 */
#include "app/agent/power_agent.hpp"
#include "app/core/http/http_client.hpp"
#include "app/core/local_time.hpp"
#include "app/core/request_signing.hpp"
#include "app/pairing/pairing_offer.hpp"
#include "app/relay/request_action.hpp"
#include "support/async.hpp"
#include "support/fake_auto_start.hpp"
#include "support/fake_process_runner.hpp"
#include "support/plain_protector.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace tessaran::agent {
namespace {

using signing::requestSignature;

using namespace std::chrono_literals;
namespace asio = boost::asio;

// A PowerAgent on an ephemeral port with fakes for everything outside the process.
struct AgentFixture : ::testing::Test {
    // The agent is declared after the objects it is built from and is therefore destroyed before
    // them.
    test::TempDir dir;
    ConfigStore store{dir / "Tessaran"};
    test::PlainProtector protector;
    test::FakeProcessRunner runner;
    test::FakeAutoStart autoStart;
    asio::io_context io;
    std::vector<std::string> announced;
    std::unique_ptr<PowerAgent> agent;
    std::string secret;

    // Gathers the fakes for one agent. Passing 0 lets the system pick a free port; tests for a
    // second agent pass the port that is already taken.
    AgentServices services(unsigned short port) {
        return AgentServices{store,
                             protector,
                             runner,
                             autoStart,
                             [] { return std::vector<std::string>{}; },
                             platform::windowsPowerCommand,
                             [this](const std::string& line) { announced.push_back(line); },
                             port,
                             0};
    }

    // Creates the secret before the start, because the agent is started with it. Port 0 keeps test
    // runs from colliding on a fixed port.
    void startAgent() {
        agent = std::make_unique<PowerAgent>(io.get_executor(), services(0));
        secret = test::runUntilDone(io, Secrets(store, protector).readOrCreateSecret());
        test::runUntilDone(io, agent->ensureStarted(secret));
        ASSERT_TRUE(agent->serving());
    }

    // Copies the current secret, so this is useful only after `startAgent`; before that the secret
    // is empty.
    relay::Device device() const {
        relay::Device d;
        d.name = "PC";
        d.agentIp = "127.0.0.1";
        d.secret = secret;
        return d;
    }
    relay::LocalRequestLimits limits() const {
        relay::LocalRequestLimits l;
        // Reads the port that was really bound, so the agent must already exist.
        l.port = agent->port();
        return l;
    }
    // Sends one action through the controller's own client and returns the body of the answer; a
    // refusal arrives as an exception.
    std::string request(const std::string& action) {
        return test::runUntilDone(io, relay::requestAction(device(), action, limits()));
    }
};

TEST_F(AgentFixture, AnswersSignedRequestsFromTheController) {
    startAgent();
    // The store is fresh, hence zero items and zero modes. A change of the agent's version has to
    // be made here as well.
    EXPECT_EQ(request("status"),
              R"({"ready":true,"catalogCount":0,"modeCount":0,"agentVersion":"2.7.26"})");
    EXPECT_EQ(Json::parse(request("logs")), Json::parse(R"({"entries":[]})"));
    EXPECT_EQ(request("lock"), "");
}

TEST_F(AgentFixture, RefusalsCarryTheAgentsAnswer) {
    startAgent();
    struct Case {
        std::string action;
        int status;
        std::string message;
    };
    // The fake process ends with exit code 1, and its error text must come through to the
    // controller in the shutdown case.
    runner.willReturn({1, "", "The device is not ready."});
    const std::vector<Case> cases = {
        {"reboot", 401, "The PC rejected the request (401)."},
        {"end-task/0", 401, "The PC rejected the request (401)."},
        {"shutdown", 500, "Power command failed: The device is not ready."},
    };
    for (const auto& c : cases) {
        try {
            request(c.action);
            // Reached only if the request went through, which would mean that the expected refusal
            // did not happen.
            FAIL() << c.action;
        } catch (const relay::AgentRefusal& e) {
            EXPECT_EQ(e.status(), c.status) << c.action;
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    auto wrongSecret = device();
    wrongSecret.secret = std::string(64, '0');
    EXPECT_THROW(test::runUntilDone(io, relay::requestAction(wrongSecret, "status", limits())),
                 relay::AgentRefusal);
}

// Starts four calls before the loop runs, so they overlap and will normally carry the same
// timestamp. An agent accepts a nonce once, so clients that derived it from the time alone would
// see some of these calls refused.
TEST_F(AgentFixture, CallsInTheSameSecondUseDifferentNonces) {
    startAgent();
    std::vector<std::string> bodies;
    for (int i = 0; i < 4; ++i) {
        asio::co_spawn(io, relay::requestAction(device(), "status", limits()),
                       [&](std::exception_ptr e, std::string body) {
                           EXPECT_FALSE(e);
                           // Also runs after a failed call, so the loop below still reaches four
                           // and ends while the failure is reported.
                           bodies.push_back(body);
                       });
    }
    while (bodies.size() < 4) {
        test::pump(io, 1s);
    }
    for (const auto& body : bodies) {
        EXPECT_NE(body.find("\"ready\":true"), std::string::npos);
    }
}

TEST_F(AgentFixture, ForgedAndReplayedRequestsAreRefused) {
    startAgent();
    const auto timestamp = std::to_string(nowUnixSeconds());
    const std::string nonce = "abcdefabcdefabcdefabcdef";
    http::ClientRequest signedStatus;
    signedStatus.target = "/status";
    // The headers are made by hand, since the controller's client would pick a new nonce for each
    // call and could not repeat a request. The signature covers the secret, the timestamp, the
    // nonce and the action, which is written without its leading slash.
    signedStatus.headers = {
        {"x-tessaran-timestamp", timestamp},
        {"x-tessaran-nonce", nonce},
        {"x-tessaran-signature", requestSignature(secret, std::stoll(timestamp), nonce, "status")}};
    // Takes the request by value, so moving it into the client leaves the caller's copy intact for
    // the replay.
    const auto send = [&](http::ClientRequest r) {
        return test::runUntilDone(io, http::fetch("127.0.0.1", agent->port(), std::move(r)));
    };
    EXPECT_EQ(send(signedStatus).status, 200);
    const auto replay = send(signedStatus);
    // The signature is still correct; the nonce that was already used is what makes the second
    // sending fail. The answer has no body that would give a reason.
    EXPECT_EQ(replay.status, 401);
    EXPECT_TRUE(replay.body.empty());
    http::ClientRequest unsigned_;
    // OPTIONS is not exempt: without signing headers it is refused like other requests.
    unsigned_.method = "OPTIONS";
    unsigned_.target = "/status";
    EXPECT_EQ(send(unsigned_).status, 401);
}

// A second copy of a signing header, even after a good one, is refused like a forgery; the refused
// request does not use up its nonce.
TEST_F(AgentFixture, DuplicatedSigningHeadersAreRefused) {
    startAgent();
    const auto timestamp = nowUnixSeconds();
    const std::string nonce = "0123456789abcdef01234567";
    const std::string signature = requestSignature(secret, timestamp, nonce, "status");
    // Writes the HTTP text to a plain socket so that the test controls exactly which header lines
    // are sent and in which order. `extra` goes behind the three good headers.
    const auto exchange = [&](const std::string& extra) {
        return test::runUntilDone(
            io,
            [](unsigned short port, std::string out) -> asio::awaitable<std::string> {
                // Port and text come in as parameters, so the coroutine frame owns them and the
                // buffer stays valid for the whole write.
                asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
                co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port},
                                              asio::use_awaitable);
                co_await asio::async_write(socket, asio::buffer(out), asio::use_awaitable);
                std::string in;
                char chunk[4096];
                for (;;) {
                    auto [ec, n] = co_await socket.async_read_some(
                        asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
                    // Appends before looking at the error, so bytes that arrived with it are kept.
                    // The request asks for the connection to be closed, and the resulting end of
                    // stream is what normally ends this loop.
                    in.append(chunk, n);
                    if (ec) {
                        co_return in;
                    }
                }
            }(agent->port(), "POST /status HTTP/1.1\r\nHost: pc\r\nConnection: close\r\n" +
                                                         std::string("x-tessaran-timestamp: ") +
                                                         std::to_string(timestamp) +
                                                         "\r\nx-tessaran-nonce: " + nonce +
                                                         "\r\nx-tessaran-signature: " + signature +
                                                         "\r\n" + extra + "\r\n"));
    };
    // The nonce and timestamp copies repeat the correct value, so a second header is refused even
    // when it agrees with the first. The differently written signature name shows that names are
    // matched without regard to case.
    for (const auto& extra : {"X-Tessaran-Signature: " + std::string(64, '0') + "\r\n",
                              "x-tessaran-nonce: " + nonce + "\r\n",
                              "x-tessaran-timestamp: " + std::to_string(timestamp) + "\r\n"}) {
        const auto refused = exchange(extra);
        EXPECT_TRUE(refused.starts_with("HTTP/1.1 401")) << extra << refused;
        EXPECT_TRUE(refused.ends_with("Content-Length: 0\r\n\r\n")) << extra << refused;
    }
    const auto accepted = exchange("");
    EXPECT_TRUE(accepted.starts_with("HTTP/1.1 200")) << accepted;
    EXPECT_TRUE(accepted.ends_with(R"("agentVersion":"2.7.26"})")) << accepted;
}

TEST_F(AgentFixture, ControllerReportsStatusOnlyRefusalsAndEmptyAnswers) {
    // A stand-in agent with fixed answers.
    int status = 403;
    // The handler refers to the local `status`, so changing that variable later changes what the
    // running server answers.
    http::Server stub(io.get_executor(), {}, [&](http::Request) -> asio::awaitable<http::Response> {
        co_return http::Response::empty(status);
    });
    // An error code is returned, and false means that listening succeeded.
    ASSERT_FALSE(stub.listen("127.0.0.1", 0));
    stub.start();
    relay::LocalRequestLimits l;
    l.port = stub.port();
    relay::Device d;
    d.agentIp = "127.0.0.1";
    d.secret = std::string(64, 'a');
    try {
        test::runUntilDone(io, relay::requestAction(d, "status", l));
        FAIL();
    } catch (const relay::AgentRefusal& e) {
        // With no text in the answer, the message is made from the status code alone.
        EXPECT_STREQ(e.what(), "The PC rejected the request (403).");
    }
    status = 200;
    // An empty answer with status 200 is a success and yields an empty string.
    EXPECT_EQ(test::runUntilDone(io, relay::requestAction(d, "status", l)), "");
}

TEST_F(AgentFixture, ControllerFailsFastWhenNothingListens) {
    // Binding to port 0 and closing again yields a port number that was free a moment ago, so a
    // connection to it should be refused.
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    relay::LocalRequestLimits l;
    l.port = probe.local_endpoint().port();
    probe.close();
    relay::Device d;
    d.agentIp = "127.0.0.1";
    d.secret = std::string(64, 'a');
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(test::runUntilDone(io, relay::requestAction(d, "status", l)), http::ClientError);
    // The bound shows that a refused connection is reported promptly and is not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(AgentFixture, EnsureStartedBindsOnceAndYieldsToAnotherOwner) {
    startAgent();
    const auto port = agent->port();
    // A repeated start must leave the running server as it is; a new bind to port 0 would probably
    // show up as another port.
    test::runUntilDone(io, agent->ensureStarted(secret));
    EXPECT_EQ(agent->port(), port);

    // The second agent is given the port of the first. It has to return normally and note that an
    // agent is running, and its probe succeeds even though the listener is not its own.
    PowerAgent second(io.get_executor(), services(port));
    test::runUntilDone(io, second.ensureStarted(secret));
    EXPECT_TRUE(second.alreadyRunning());
    EXPECT_FALSE(second.serving());
    EXPECT_TRUE(test::runUntilDone(io, second.agentListening()));
}

TEST_F(AgentFixture, StartHeadlessReturnsQuietlyWhenThePortIsOwned) {
    startAgent();
    PowerAgent second(io.get_executor(), services(agent->port()));
    // Makes the request for automatic start fail. The attempt is still made once, and its failure
    // must neither stop the start nor produce an announcement.
    autoStart.refuse = true;
    test::runUntilDone(io, second.startHeadless());
    EXPECT_TRUE(second.alreadyRunning());
    EXPECT_EQ(autoStart.enableCalls, 1);
    EXPECT_TRUE(announced.empty());
}

TEST_F(AgentFixture, WaitForBackgroundAgentGivesUpAfterTwentyProbes) {
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    const auto port = probe.local_endpoint().port();
    probe.close();
    PowerAgent window(io.get_executor(), services(port));
    const auto started = std::chrono::steady_clock::now();
    // Giving up is a normal return, not an exception. The lower limit of 6 s proves that it kept
    // probing, and the 9 s leave room for the time the failed connections take.
    test::runUntilDone(io, window.waitForBackgroundAgent());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 6s);
    EXPECT_LT(waited, 9s);
}

TEST_F(AgentFixture, WaitForBackgroundAgentReturnsAtOnceWhenOneListens) {
    startAgent();
    PowerAgent window(io.get_executor(), services(agent->port()));
    const auto started = std::chrono::steady_clock::now();
    test::runUntilDone(io, window.waitForBackgroundAgent());
    // A listener found by the first probe must end the wait before the pauses between probes add
    // up.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

}  // namespace
}  // namespace tessaran::agent

namespace tessaran::agent {
namespace {

// The whole pairing over HTTP: the phone's two requests carry no signature, because it does not
// have the secret yet, while listing and approving go through the signed controller client.
TEST_F(AgentFixture, APhonePairsThroughTheServerAndTheWindowApproves) {
    startAgent();
    relay::Device pc = device();
    pc.name = "Desk PC";
    // No time is passed, because the server judges the offer by the real clock.
    const auto offer = Json::parse(createPairingQrOffer(pc).qrText.substr(10));
    http::ClientRequest post;
    post.target = "/v1/pairing/request";
    post.headers = {{"content-type", "application/json"}};
    post.body = Json({{"offer", offer}, {"client", Json::object()}, {"code", "246810"}}).dump();
    const auto requested = test::runUntilDone(io, http::fetch("127.0.0.1", agent->port(), post));
    ASSERT_EQ(requested.status, 200) << requested.body;
    EXPECT_EQ(requested.header("cache-control"), "no-store");
    const auto id = Json::parse(requested.body)["requestId"].get<std::string>();

    const auto pending = Json::parse(request("pairing-pending"));
    ASSERT_EQ(pending["requests"].size(), 1u);
    // The client object was empty, so the list falls back to a default name.
    EXPECT_EQ(pending["requests"][0]["name"], "Android phone");
    EXPECT_EQ(request("pairing-approve/" + id + "/246810"), R"({"approved":true})");

    http::ClientRequest poll;
    poll.method = "GET";
    poll.target = "/v1/pairing/status?id=" + id;
    const auto status = test::runUntilDone(io, http::fetch("127.0.0.1", agent->port(), poll));
    EXPECT_EQ(status.status, 200);
    // The secret handed over is the one the agent was started with, so the phone can sign its own
    // requests from here on.
    EXPECT_EQ(Json::parse(status.body), Json({{"status", "approved"}, {"secret", secret}}));
}

}  // namespace
}  // namespace tessaran::agent
