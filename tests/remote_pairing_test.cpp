// Pairing end to end in one process: the real PowerAgent on ephemeral ports, the terminal
// controller's phone side and PC side talking to it over HTTP.
#include "app/agent/power_agent.hpp"
#include "app/core/errors.hpp"
#include "app/core/http/http_client.hpp"
#include "app/core/local_time.hpp"
#include "app/pairing/pairing_offer.hpp"
#include "support/async.hpp"
#include "support/fake_auto_start.hpp"
#include "support/fake_process_runner.hpp"
#include "support/plain_protector.hpp"
#include "support/temp_dir.hpp"
#include "tools/tessaran_remote/pc_pairing_host.hpp"
#include "tools/tessaran_remote/phone_pairing_client.hpp"

#include <gtest/gtest.h>

namespace tessaran::remote {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

const std::string kRefused = "Pairing request is expired, invalid, or already used.";

// The agent, the phone side and the PC side share one io_context, so nothing moves unless a test
// runs or pumps it. The agent is declared after the store, the fakes and the io_context, and is
// therefore destroyed before them.
struct RemotePairing : ::testing::Test {
    test::TempDir dir;
    agent::ConfigStore store{dir / "Tessaran"};
    test::PlainProtector protector;
    test::FakeProcessRunner runner;
    test::FakeAutoStart autoStart;
    asio::io_context io;
    // The agent's clock. The lambda handed to it reads this member at each call, so a test moves
    // time by adding seconds here.
    std::int64_t now = nowUnixSeconds();
    std::unique_ptr<agent::PowerAgent> agent;
    std::string secret;

    void SetUp() override {
        agent::AgentServices services{store,
                                      protector,
                                      runner,
                                      autoStart,
                                      [] { return std::vector<std::string>{}; },
                                      platform::windowsPowerCommand,
                                      nullptr,
                                      0,
                                      0,
                                      [this] { return now; }};
        agent = std::make_unique<agent::PowerAgent>(io.get_executor(), services);
        // The secret has to exist before ensureStarted, which takes it; the same value is later
        // expected on the phone.
        secret = test::runUntilDone(io, agent::Secrets(store, protector).readOrCreateSecret());
        test::runUntilDone(io, agent->ensureStarted(secret));
        ASSERT_TRUE(agent->serving());
    }

    // The PC's own view, as the host command makes it.
    LocalAgent local() const {
        LocalAgent a;
        a.device.agentIp = "127.0.0.1";
        a.device.secret = secret;
        // The port is known once the agent is serving, so this helper and endpoint() work only
        // after SetUp.
        a.limits.port = agent->port();
        return a;
    }

    // Goes through the QR text, as a scan would, instead of building the Json directly. Each call
    // makes a new offer with the same secret, which the tests need because an offer can be used
    // once.
    Json newOffer() const {
        relay::Device pc;
        pc.name = "Desk PC";
        pc.agentIp = "127.0.0.1";
        pc.mac = "00:11:22:aa:bb:cc";
        pc.broadcast = "127.255.255.255";
        pc.secret = secret;
        return parsePairingOffer(agent::createPairingQrOffer(pc, now).qrText);
    }

    PairingEndpoint endpoint() const {
        PairingEndpoint e;
        e.address = "127.0.0.1";
        e.port = agent->port();
        // A short interval, so that an approval or a refusal is noticed within a few rounds of the
        // loop.
        e.pollInterval = 50ms;
        return e;
    }

    ClientInfo phone(const std::string& name) const {
        return ClientInfo{name, "Pixel 8", "android", "15", "2.1"};
    }

    // Returns the id under which the phone waits, for use with statusCode and waitForApproval. A
    // refusal by the PC arrives as a std::runtime_error.
    std::string requestPairing(const Json& offer, const std::string& code = "123456") {
        return test::runUntilDone(
            io, postPairingRequest(endpoint(), pairingRequestBody(offer, phone("Pixel"), code)));
    }

    // Gives the text of the refusal, or "accepted" when the request went through, so one
    // comparison with kRefused covers both outcomes.
    std::string refusalOf(const Json& offer) {
        try {
            requestPairing(offer);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "accepted";
    }

    // Asks over plain HTTP to see the raw status, which waitForApproval would turn into an
    // exception: 200 while the phone waits, 410 once its request has expired.
    int statusCode(const std::string& id) {
        http::ClientRequest request;
        request.method = "GET";
        request.target = "/v1/pairing/status?id=" + id;
        return test::runUntilDone(io, http::fetch("127.0.0.1", agent->port(), request)).status;
    }
};

TEST_F(RemotePairing, ThePhoneGetsTheKeyOnlyForTheRightCodeAndCanThenControlThePc) {
    std::string shownCode;
    std::optional<relay::Device> paired;
    std::exception_ptr failure;
    PairingRun run;
    run.offer = newOffer();
    run.client = phone("Pixel");
    run.endpoint = endpoint();
    run.endpoint.address.clear();  // taken from the offer
    run.showCode = [&](const std::string& code) { shownCode = code; };
    run.clock = [this] { return now; };
    // Spawned instead of awaited, because it finishes only after the approval that this test gives
    // further down. The handler stores either the device or the exception for the loops below.
    asio::co_spawn(io, pairWithOffer(run), [&](std::exception_ptr e, relay::Device device) {
        failure = e;
        if (!e) {
            paired = device;
        }
    });

    std::vector<PendingPhone> pending;
    // The phone's request reaches the agent only while the loop is pumped. The count bounds the
    // wait, and the loop ends as soon as a phone is listed.
    for (int i = 0; i < 100 && pending.empty(); ++i) {
        test::pump(io, 20ms);
        pending = test::runUntilDone(io, listPendingPhones(local()));
    }
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].name, "Pixel");
    EXPECT_EQ(pending[0].expires, now + 120);
    ASSERT_EQ(shownCode.size(), 6u);

    // A wrong code approves nobody and leaves the phone waiting.
    const std::string wrong = shownCode == "000000" ? "000001" : "000000";
    EXPECT_FALSE(test::runUntilDone(io, approveByCode(local(), wrong)));
    EXPECT_EQ(test::runUntilDone(io, listPendingPhones(local())).size(), 1u);
    EXPECT_EQ(statusCode(pending[0].id), 200);
    EXPECT_FALSE(paired);

    const auto approved = test::runUntilDone(io, approveByCode(local(), shownCode));
    ASSERT_TRUE(approved);
    EXPECT_EQ(approved->id, pending[0].id);
    EXPECT_TRUE(test::runUntilDone(io, listPendingPhones(local())).empty());

    // The phone learns of the approval from its next poll, so the loop is pumped until a result or
    // an error arrives, about four seconds at most.
    for (int i = 0; i < 200 && !paired && !failure; ++i) {
        test::pump(io, 20ms);
    }
    ASSERT_FALSE(failure);
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->secret, secret);
    EXPECT_EQ(paired->name, "Desk PC");
    EXPECT_EQ(paired->agentIp, "127.0.0.1");
    EXPECT_EQ(paired->mac, "00:11:22:aa:bb:cc");
    EXPECT_EQ(paired->broadcast, "127.255.255.255");

    relay::LocalRequestLimits limits;
    limits.port = agent->port();
    // The device that came out of the pairing is used as it is, which shows that the received
    // secret signs requests the agent accepts.
    EXPECT_EQ(test::runUntilDone(io, relay::requestAction(*paired, "status", limits)),
              R"({"ready":true,"catalogCount":0,"modeCount":0,"agentVersion":"2.7.26"})");
}

TEST_F(RemotePairing, AnOfferServesOnePhoneAndFivePhonesWaitAtMost) {
    const Json offer = newOffer();
    requestPairing(offer);
    EXPECT_EQ(refusalOf(offer), kRefused);  // the same code scanned by a second phone

    // With the first phone these make five. The sixth brings an unused offer, so its refusal comes
    // from the limit and not from reuse, although the text is the same.
    for (int i = 0; i < 4; ++i) {
        requestPairing(newOffer());
    }
    EXPECT_EQ(test::runUntilDone(io, listPendingPhones(local())).size(), 5u);
    EXPECT_EQ(refusalOf(newOffer()), kRefused);

    // Refusing one makes room; the refused phone learns it from its next poll.
    const auto pending = test::runUntilDone(io, listPendingPhones(local()));
    test::runUntilDone(io, denyPhone(local(), pending[0].id));
    try {
        test::runUntilDone(io, waitForApproval(endpoint(), pending[0].id));
        FAIL() << "a refused phone was approved";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("refused on the PC or expired"), std::string::npos);
    }
    // Any text other than the refusal will do; with room again refusalOf returns "accepted".
    EXPECT_NE(refusalOf(newOffer()), kRefused);
}

TEST_F(RemotePairing, AWaitingPhoneExpiresAfter120Seconds) {
    const std::string id = requestPairing(newOffer(), "424242");
    // The limit is inclusive: 120 seconds after the request the phone still waits, and at 121 it
    // is gone. The 410 is still given after waitForApproval has already met the expiry.
    now += 120;
    EXPECT_EQ(statusCode(id), 200);
    now += 1;
    EXPECT_THROW(test::runUntilDone(io, waitForApproval(endpoint(), id)), std::runtime_error);
    EXPECT_EQ(statusCode(id), 410);

    // The phone side refuses an expired code before it asks the PC at all.
    PairingRun run;
    run.offer = newOffer();
    run.endpoint = endpoint();
    // The agent's clock stays put while the phone's runs 121 seconds ahead of the offer, so only
    // the phone can see it as expired. It must stop before it shows a code.
    run.clock = [this] { return now + 121; };
    bool asked = false;
    run.showCode = [&](const std::string&) { asked = true; };
    EXPECT_THROW(test::runUntilDone(io, pairWithOffer(run)), FormatError);
    EXPECT_FALSE(asked);
}

TEST_F(RemotePairing, AnOfferMadeWithAnotherKeyIsRefused) {
    // An offer made with another key proves nothing to this PC, and the phone would see that too.
    relay::Device stranger;
    stranger.name = "Desk PC";
    stranger.agentIp = "127.0.0.1";
    stranger.secret = std::string(64, 'f');
    Json forged = parsePairingOffer(agent::createPairingQrOffer(stranger, now).qrText);
    // The phone's check and the PC's check are tested apart: offerProvenBy compares the offer with
    // the real secret, and the agent refuses the request made from it.
    EXPECT_FALSE(offerProvenBy(forged, secret));
    EXPECT_EQ(refusalOf(forged), kRefused);
}

TEST_F(RemotePairing, APublicPeerIsRefusedBeforeTheRateLimitCountsIt) {
    // Called directly with a hand-made request, since a connection over loopback could not present
    // a public peer address. These objects are separate from those of the running agent.
    agent::PhonePairing pairing;
    agent::RequestAuthenticator auth;
    http::Request request;
    request.method = "POST";
    request.path = request.target = "/v1/pairing/request";
    request.headers = {{"content-type", "application/json"}};
    // The offer, the body and the headers are valid, so the peer address is the only reason for
    // the refusal; the last step proves it by changing nothing else.
    request.body = pairingRequestBody(newOffer(), phone("Pixel"), "123456").dump();
    request.contentLength = request.body.size();
    request.peer = "8.8.8.8";
    // More rounds than the 120 a minute allows, all at the same time value, so that counted
    // requests would have used up the allowance checked below.
    for (int i = 0; i < 130; ++i) {
        const auto answer = pairing.handleRequest(request, secret, now, auth);
        ASSERT_EQ(answer.status, 403) << i;
        ASSERT_EQ(Json::parse(answer.body)["error"],
                  "Pair the phone and PC on the same local Wi-Fi network.");
    }
    // None of them was counted: the address still has its whole minute's allowance.
    for (int i = 0; i < 120; ++i) {
        ASSERT_TRUE(auth.allowRequest("8.8.8.8", now)) << i;
    }
    // The 121st call within the same second is over the limit, which shows that the loop above
    // used the whole allowance.
    EXPECT_FALSE(auth.allowRequest("8.8.8.8", now));
    // The same body from the local network is accepted.
    request.peer = "192.168.1.30";
    EXPECT_EQ(pairing.handleRequest(request, secret, now, auth).status, 200);
}

}  // namespace
}  // namespace tessaran::remote
