/*
 * Runs a real ProductService over HTTPS and WebSocket on the loopback address and checks its
 * sign-in, two-step verification, PC linking, phone, profile, relay and update answers. The
 * fixture fills the options, a test may change them, and start() then builds the service from
 * them. Service and clients share one io_context, which makes progress only while a test helper
 * drives it, so requests, pushed frames and closings interleave without extra threads in the
 * tests. Time comes from a shared counter that tests move by hand. Most account tests enroll a
 * user and link a PC first, then reuse that sign-in's token.
 */
#include "tools/tessaran_service/product_service.hpp"
#include "app/core/base64.hpp"
#include "app/core/crypto.hpp"
#include "app/core/http/https_client.hpp"
#include "app/core/http/websocket_client.hpp"
#include "support/async.hpp"
#include "support/temp_dir.hpp"
#include "support/test_https_service.hpp"
#include "tools/tessaran_service/totp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace tessaran::service {
namespace {

using namespace std::chrono_literals;
using http::ClientError;
using http::ClientRequest;
using http::ClientResponse;
using http::WebSocketClient;

// The fake clock's first value, in seconds. The service reports times in milliseconds, so tests
// compare against kStart * 1000, which is 1,700,000,000,000.
constexpr std::int64_t kStart = 1'700'000'000;
constexpr const char* kProject = "demo-quillarno";
// A SHA-256 digest in hex has 64 digits, which is the shape the service expects of a relay id. A
// short one such as "ABC" is answered with invalid_request.
const std::string kRelay = crypto::toHex(crypto::sha256("pairing secret of the desk PC"));
const std::string kAdminKey(64, 'a');

// Token segments are base64url without trailing "=". The 26-byte header used in token() encodes to
// 36 characters, one of them padding, so 35 remain. Text without padding, or empty text, comes
// back unchanged.
std::string unpadded(std::string text) {
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    return text;
}

class ProductServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& ca = test::trustedTestCa();
        const auto identity = ca.issue("DNS:localhost,IP:127.0.0.1");
        options.certificatePem = identity.certificatePem;
        options.keyPem = identity.keyPem;
        options.projectId = kProject;
        options.acceptEmulatorTokens = true;
        // The lambda holds its own copy of the shared pointer, not of the number, so a later *now
        // += 600 in a test is seen by the service at its next clock call.
        options.clock = [now = now] { return *now; };
        options.log = [log = log](const std::string& line) { log->push_back(line); };
    }

    // A test that never called start() has no service, hence the check. Sessions can only wind
    // down while the io_context runs, so stopping is followed by 20 short rounds, about 100 ms
    // together.
    void TearDown() override {
        if (service) {
            service->stop();
            // Lets the closed sessions finish.
            for (int i = 0; i < 20; ++i) {
                test::pump(io, 5ms);
            }
        }
    }

    // Options have to be set before this call, as the service is constructed from them here. Calls
    // that use service->port() need it to have run, because the optional is empty until then.
    void start() {
        service.emplace(io.get_executor(), options);
        service->start();
    }

    // An unsigned token as the Firebase Auth emulator issues them.
    std::string token(const std::string& uid, std::int64_t authTime, Json changes = {}) const {
        // iat and exp follow the fake clock, so a token is valid for an hour of test time from its
        // creation. authTime is what tells two sign-ins of one user apart: the same uid with
        // another value counts as a new sign-in that has not passed two-step verification.
        Json claims = {{"iss", std::string("https://securetoken.google.com/") + kProject},
                       {"aud", kProject},
                       {"auth_time", authTime},
                       {"user_id", uid},
                       {"sub", uid},
                       {"iat", *now - 5},
                       {"exp", *now + 3600},
                       {"email", uid + "@example.com"}};
        // Given claims replace those of the same name: {"aud", "another-project"} changes the
        // audience and leaves the rest valid, so a refusal can be traced to that one claim. The
        // default argument is not an object and is skipped.
        if (changes.is_object()) {
            claims.update(changes);
        }
        // The final dot closes the payload and leaves the signature segment empty, matching
        // "alg":"none".
        return unpadded(base64::encodeUrl(R"({"alg":"none","typ":"JWT"})")) + "." +
               unpadded(base64::encodeUrl(claims.dump())) + ".";
    }

    // Drives the shared io_context until the answer is in or 10 seconds pass. The service answers
    // on that same context, so a plain blocking client here would wait for a reply that could
    // never be produced. Use this directly for methods or bodies that post() cannot express.
    ClientResponse send(std::string method, std::string target, std::string body,
                        http::HeaderList headers = {}) {
        return test::runUntilDone(
            io,
            http::fetchHttps("127.0.0.1", service->port(),
                             ClientRequest{std::move(method), std::move(target), std::move(headers),
                                           std::move(body)}),
            10s);
    }

    // A POST as the account client makes it; the answer's status and JSON body.
    std::pair<int, Json> post(const std::string& path, const Json& body,
                              const std::string& idToken = {}) {
        http::HeaderList headers = {{"content-type", "application/json; charset=utf-8"}};
        // An empty token sends no authorization header at all, which is how tests reach the
        // "sign_in" refusal.
        if (!idToken.empty()) {
            headers.emplace_back("authorization", "Bearer " + idToken);
        }
        const auto answer = send("POST", path, body.dump(), headers);
        // Parsing throws when the answer is not JSON, so calls through post() also check that
        // failures carry a JSON body.
        return {answer.status, Json::parse(answer.body)};
    }

    // The status check does not end the test, since a function that returns a value cannot use the
    // fatal ASSERT macros. After an unexpected failure the caller goes on with the error body, and
    // reading a missing field as a string then throws.
    Json ok(const std::string& path, const Json& body, const std::string& idToken = {}) {
        auto [status, answer] = post(path, body, idToken);
        EXPECT_EQ(status, 200) << path << " " << answer.dump();
        return answer;
    }

    // value() falls back to an empty string, so a missing code or sentence shows up as a failed
    // expectation instead of an exception.
    void expectFailure(const std::pair<int, Json>& answer, int status, const std::string& code) {
        EXPECT_EQ(answer.first, status) << answer.second.dump();
        EXPECT_EQ(answer.second.value("code", ""), code);
        EXPECT_FALSE(answer.second.value("error", "").empty());
    }

    // Turns two-step verification on for the sign-in; yields the authenticator secret.
    std::string enroll(const std::string& idToken) {
        // The secret stays pending until a code computed from it is sent back. Computing that code
        // from *now keeps it in step with the service's clock. Enabling also marks this very
        // sign-in as verified, so the caller's idToken needs no separate verify call.
        const std::string secret = ok("/v1/2fa/setup", Json::object(), idToken)["secret"];
        ok("/v1/2fa/enable", {{"code", totpCode(secret, *now)}}, idToken);
        return secret;
    }

    // A user with two-step verification done and the desk PC linked.
    std::string owner() {
        // The sign-in time lies 60 seconds before the clock's start. Tests that need a second,
        // unverified sign-in of alice pick another time, such as kStart + 1.
        const std::string idToken = token("alice", kStart - 60);
        enroll(idToken);
        ok("/v1/devices/link", {{"relayId", kRelay}, {"name", "Desk"}, {"adminKey", kAdminKey}},
           idToken);
        return idToken;
    }

    // No ID token is sent: the PC proves itself with the relay id and the admin key it was linked
    // with, so owner() must have run first.
    std::string agentCapability() {
        return ok("/v1/agent-session", {{"relayId", kRelay}, {"adminKey", kAdminKey}})["capability"]
            .get<std::string>();
    }

    // The capability travels as a second offered subprotocol, "session." plus its text, while
    // relay id and role go in headers. An empty capability is left out of the offer. A refused
    // handshake surfaces as a ClientError thrown from here.
    void connect(WebSocketClient& socket, const std::string& role, std::string capability,
                 const std::string& relayId = kRelay) {
        std::vector<std::string> protocols = {"quillarno.web.v1"};
        if (!capability.empty()) {
            protocols.push_back("session." + capability);
        }
        test::runUntilDone(
            io,
            socket.connect("127.0.0.1", service->port(), "/connect", protocols,
                           {{"x-quillarno-relay", relayId}, {"x-quillarno-role", role}}, 5s),
            10s);
    }

    // A closed socket yields no frame. The expectation then fails without stopping the test, and
    // the placeholder text keeps the caller's comparison readable.
    std::string readText(WebSocketClient& socket) {
        auto frame = test::runUntilDone(io, socket.read(), 10s);
        EXPECT_TRUE(frame.has_value());
        return frame ? frame->data : std::string("(closed)");
    }

    // Members are destroyed in reverse order, so the service goes first and the io_context whose
    // executor it holds goes last. Keep io declared above service.
    boost::asio::io_context io;
    std::shared_ptr<std::int64_t> now = std::make_shared<std::int64_t>(kStart);
    // Shared with the log callback in the options, so tests can search the lines the service has
    // written so far.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    ServiceOptions options;
    std::optional<ProductService> service;
};

TEST_F(ProductServiceTest, RefusesCallsWithoutAnAcceptableToken) {
    start();
    expectFailure(post("/v1/2fa/status", Json::object()), 401, "sign_in");
    expectFailure(post("/v1/2fa/status", Json::object(),
                       token("alice", kStart, {{"aud", "another-project"}})),
                  401, "invalid_token");
    // Expired by a single second: exp is kStart - 1 while the clock stands at kStart. iat is moved
    // back too, so the token still describes a plausible one-hour life.
    expectFailure(post("/v1/2fa/status", Json::object(),
                       token("alice", kStart, {{"exp", kStart - 1}, {"iat", kStart - 3600}})),
                  401, "token_expired");
    // The counterpart to the refusals: the same kind of token without changes is accepted, and a
    // user who never enrolled is reported as neither enabled nor verified.
    const auto answer = ok("/v1/2fa/status", Json::object(), token("alice", kStart));
    EXPECT_EQ(answer, (Json{{"enabled", false}, {"verified", false}}));
}

TEST_F(ProductServiceTest, RefusesEmulatorTokensUnlessSwitchedOn) {
    // SetUp switched this on, so it has to be turned off before start(). The token sent below is
    // otherwise the one that the previous test sees accepted.
    options.acceptEmulatorTokens = false;
    options.firebaseCertsJson = "{}";
    start();
    expectFailure(post("/v1/2fa/status", Json::object(), token("alice", kStart)), 401,
                  "invalid_token");
}

TEST_F(ProductServiceTest, AnswersMalformedCallsWithCodeAndSentence) {
    start();
    const std::string idToken = token("alice", kStart);
    expectFailure(post("/v1/nothing", Json::object(), idToken), 404, "not_found");
    // The body is valid JSON but an array, so what is refused is its shape and not its syntax.
    const auto notJson =
        send("POST", "/v1/2fa/enable", "[1]", {{"authorization", "Bearer " + idToken}});
    EXPECT_EQ(notJson.status, 400);
    EXPECT_EQ(Json::parse(notJson.body)["code"], "invalid_request");
    const auto get = send("GET", "/v1/2fa/status", "", {{"authorization", "Bearer " + idToken}});
    EXPECT_EQ(get.status, 405);
    // 70 * 1024 spaces make 71,680 bytes. They are no JSON object either, so the answer 413
    // instead of 400 shows that size is judged before content.
    const auto huge = send("POST", "/v1/profile/save", std::string(70 * 1024, ' '),
                           {{"authorization", "Bearer " + idToken}});
    EXPECT_EQ(huge.status, 413);
    EXPECT_EQ(Json::parse(huge.body)["code"], "too_large");
}

TEST_F(ProductServiceTest, TwoStepVerificationFromSetupToDisable) {
    start();
    const std::string signIn = token("alice", kStart - 60);
    const Json setup = ok("/v1/2fa/setup", Json::object(), signIn);
    const std::string secret = setup["secret"];
    // 20 bytes are 160 bits, which base32 writes as 32 characters.
    EXPECT_EQ(base32Decode(secret)->size(), 20u);
    EXPECT_EQ(setup["uri"],
              "otpauth://totp/quillarno:alice@example.com?secret=" + secret + "&issuer=quillarno");
    // Pending until enabled.
    EXPECT_EQ(ok("/v1/2fa/status", Json::object(), signIn)["enabled"], false);
    // A wrong code must not discard the pending setup: the next call enables with the secret
    // issued before it.
    expectFailure(post("/v1/2fa/enable", {{"code", "000000"}}, signIn), 400, "invalid_code");

    const Json enabled = ok("/v1/2fa/enable", {{"code", totpCode(secret, *now)}}, signIn);
    ASSERT_TRUE(enabled["recoveryCodes"].is_array());
    ASSERT_EQ(enabled["recoveryCodes"].size(), 10u);
    EXPECT_EQ(ok("/v1/2fa/status", Json::object(), signIn),
              (Json{{"enabled", true}, {"verified", true}}));

    // A new sign-in of the same user has to pass again.
    *now += 600;
    // Ten minutes later is 20 TOTP steps of 30 seconds, so codes computed from now on belong to a
    // different step than the one used for enabling. The new auth_time makes this a separate
    // sign-in, which starts unverified although the account has two-step verification on.
    const std::string later = token("alice", *now - 10);
    EXPECT_EQ(ok("/v1/2fa/status", Json::object(), later),
              (Json{{"enabled", true}, {"verified", false}}));
    // A valid token is not enough here: the answer is 403 with its own code, not 401, so a client
    // can tell "enter your code" from "sign in again".
    expectFailure(post("/v1/devices/list", Json::object(), later), 403, "mfa_required");
    expectFailure(post("/v1/2fa/verify", {{"code", "123456"}}, later), 400, "invalid_code");
    ok("/v1/2fa/verify", {{"code", totpCode(secret, *now)}}, later);
    EXPECT_EQ(ok("/v1/2fa/status", Json::object(), later)["verified"], true);
    // The same code is not taken twice.
    expectFailure(post("/v1/2fa/verify", {{"code", totpCode(secret, *now)}}, later), 400,
                  "invalid_code");

    // Recovery codes go through the same field as authenticator codes and are spent on use, as the
    // repeated call with the same one shows. The third token's auth_time differs by 10 seconds
    // from the previous one, so it needs its own verification.
    const std::string recovery = enabled["recoveryCodes"][0];
    const std::string third = token("alice", *now);
    ok("/v1/2fa/verify", {{"code", recovery}}, third);
    EXPECT_EQ(ok("/v1/2fa/status", Json::object(), third)["verified"], true);
    expectFailure(post("/v1/2fa/verify", {{"code", recovery}}, third), 400, "invalid_code");

    expectFailure(post("/v1/2fa/disable", {{"code", "000000"}}, third), 400, "invalid_code");
    *now += 30;
    // The clock moved one 30-second step just above, so this code differs from the one already
    // spent on verify. Without that step totpCode would return the spent code again.
    ok("/v1/2fa/disable", {{"code", totpCode(secret, *now)}}, third);
    EXPECT_EQ(ok("/v1/2fa/status", Json::object(), third),
              (Json{{"enabled", false}, {"verified", false}}));
    // This recovery code was never used, so the answer depends on the account's state: after
    // disabling it is not_enabled, not invalid_code.
    expectFailure(post("/v1/2fa/verify", {{"code", enabled["recoveryCodes"][1]}}, third), 400,
                  "not_enabled");
}

TEST_F(ProductServiceTest, LinkedPcsBelongToOneAccount) {
    start();
    const std::string alice = owner();
    const Json devices = ok("/v1/devices/list", Json::object(), alice)["devices"];
    // No agent is connected, so the PC is listed as offline; linking alone does not make it
    // online.
    EXPECT_EQ(
        devices,
        (Json::array(
            {{{"id", kRelay}, {"name", "Desk"}, {"linkedAt", kStart * 1000}, {"online", false}}})));

    const std::string bob = token("bob", kStart - 30);
    enroll(bob);
    // Bob is enrolled and his request is well formed, so the conflict comes from alice's ownership
    // alone. Unlinking her PC is answered with 404 instead, the same as for a PC that does not
    // exist in his account.
    expectFailure(
        post("/v1/devices/link",
             {{"relayId", kRelay}, {"name", "Mine"}, {"adminKey", std::string(64, 'b')}}, bob),
        409, "owned_by_other");
    expectFailure(post("/v1/devices/unlink", {{"id", kRelay}}, bob), 404, "not_found");
    expectFailure(post("/v1/devices/link",
                       {{"relayId", "ABC"}, {"name", "Mine"}, {"adminKey", kAdminKey}}, bob),
                  400, "invalid_request");
    EXPECT_EQ(ok("/v1/devices/list", Json::object(), bob)["devices"], Json::array());

    ok("/v1/devices/unlink", {{"id", kRelay}}, alice);
    EXPECT_EQ(ok("/v1/devices/list", Json::object(), alice)["devices"], Json::array());
    // Unlinking frees the relay id: the call that conflicted before now succeeds for the other
    // account.
    ok("/v1/devices/link", {{"relayId", kRelay}, {"name", "Mine"}, {"adminKey", kAdminKey}}, bob);
}

TEST_F(ProductServiceTest, AgentSessionNeedsALinkedRelayIdAndItsAdminKey) {
    start();
    owner();
    EXPECT_FALSE(agentCapability().empty());
    // The three refusals separate the causes: a linked PC with the wrong key gives 401, a
    // well-formed but unlinked id gives 403, and a missing key gives 400.
    expectFailure(
        post("/v1/agent-session", {{"relayId", kRelay}, {"adminKey", std::string(64, 'x')}}), 401,
        "invalid_admin_key");
    expectFailure(
        post("/v1/agent-session", {{"relayId", std::string(64, 'f')}, {"adminKey", kAdminKey}}),
        403, "not_linked");
    expectFailure(post("/v1/agent-session", {{"relayId", kRelay}}), 400, "invalid_request");
}

TEST_F(ProductServiceTest, AdminCallsManageTheAccountsPhones) {
    start();
    const std::string alice = owner();
    const Json phone = {{"relayId", kRelay},     {"clientId", "phone-0001"}, {"name", "Pixel"},
                        {"platform", "android"}, {"model", "Pixel 8"},       {"osVersion", "15"},
                        {"appVersion", "2.7.26"}};
    // Asking for a controller session is also what registers the phone; the list below has its
    // entry without any other call.
    ok("/v1/relay/controller-session", phone, alice);
    const Json admin = {{"relayId", kRelay}, {"adminKey", kAdminKey}};
    const Json clients = ok("/v1/clients/list", admin, alice)["clients"];
    ASSERT_EQ(clients.size(), 1u);
    // The whole object is compared, so adding a field to the service's answer breaks this test.
    // The phone is offline because it only fetched a session and opened no socket, and lastIp is
    // the loopback address that send() connects from.
    EXPECT_EQ(clients[0], (Json{{"id", "phone-0001"},
                                {"name", "Pixel"},
                                {"platform", "android"},
                                {"model", "Pixel 8"},
                                {"osVersion", "15"},
                                {"appVersion", "2.7.26"},
                                {"firstSeen", kStart * 1000},
                                {"lastSeen", kStart * 1000},
                                {"lastIp", "127.0.0.1"},
                                {"removed", false},
                                {"online", false}}));

    // The caller is the owner with a valid token, yet the admin key is still checked. The status
    // is 403 here, while agent-session answers 401 with the same code.
    expectFailure(
        post("/v1/clients/list", {{"relayId", kRelay}, {"adminKey", std::string(64, 'z')}}, alice),
        403, "invalid_admin_key");
    Json removal = admin;
    removal["id"] = "phone-0001";
    // Removal keeps the entry and flags it, so the phone stays visible in the list and can be
    // restored. Until then it gets no new session.
    ok("/v1/clients/remove", removal, alice);
    EXPECT_EQ(ok("/v1/clients/list", admin, alice)["clients"][0]["removed"], true);
    expectFailure(post("/v1/relay/controller-session", phone, alice), 403, "client_removed");
    ok("/v1/clients/restore", removal, alice);
    *now += 5;
    ok("/v1/relay/controller-session", phone, alice);
    const Json restored = ok("/v1/clients/list", admin, alice)["clients"][0];
    EXPECT_EQ(restored["removed"], false);
    // The clock moved 5 seconds before the phone returned, so lastSeen becomes 1,700,000,005,000
    // while firstSeen keeps its old value. A restore that created a fresh entry would fail the
    // next check.
    EXPECT_EQ(restored["lastSeen"], (kStart + 5) * 1000);
    EXPECT_EQ(restored["firstSeen"], kStart * 1000);
    removal["id"] = "phone-9999";
    expectFailure(post("/v1/clients/remove", removal, alice), 404, "not_found");
}

TEST_F(ProductServiceTest, ProfileIsSavedPerAccount) {
    start();
    const std::string alice = owner();
    // Before the first save the profile is an empty object, not a missing field or a 404.
    EXPECT_EQ(ok("/v1/profile/get", Json::object(), alice), (Json{{"profile", Json::object()}}));
    const Json saved = {{"displayName", "Alice"}, {"avatarColor", 3}, {"theme", "dark"}};
    EXPECT_EQ(ok("/v1/profile/save", saved, alice), (Json{{"profile", saved}}));
    EXPECT_EQ(ok("/v1/profile/get", Json::object(), alice), (Json{{"profile", saved}}));
    // Each refused profile has one unacceptable value, first the colour 9 and then the theme
    // "neon", with the other fields valid, so neither check can hide behind the other.
    expectFailure(post("/v1/profile/save",
                       {{"displayName", "A"}, {"avatarColor", 9}, {"theme", "dark"}}, alice),
                  400, "invalid_request");
    expectFailure(post("/v1/profile/save",
                       {{"displayName", "A"}, {"avatarColor", 1}, {"theme", "neon"}}, alice),
                  400, "invalid_request");
}

TEST_F(ProductServiceTest, BrowserPairingIsAuthorizedForTheOwnerOnly) {
    start();
    const std::string alice = owner();
    EXPECT_EQ(ok("/v1/browser-pairing", {{"relayId", kRelay}}, alice),
              (Json{{"authorized", true}}));
    const std::string bob = token("bob", kStart);
    enroll(bob);
    // Another account gets a normal 200 answer with authorized false, not an error. Only a call
    // without any token is refused outright.
    EXPECT_EQ(ok("/v1/browser-pairing", {{"relayId", kRelay}}, bob), (Json{{"authorized", false}}));
    // The owner's sign-in that has not passed two-step verification does not pair either.
    EXPECT_EQ(ok("/v1/browser-pairing", {{"relayId", kRelay}}, token("alice", kStart + 1)),
              (Json{{"authorized", false}}));
    expectFailure(post("/v1/browser-pairing", {{"relayId", kRelay}}), 401, "sign_in");
}

TEST_F(ProductServiceTest, AgentConnectsOnlyWithAValidCapability) {
    start();
    owner();
    WebSocketClient agent(io.get_executor());
    connect(agent, "agent", agentCapability());
    EXPECT_EQ(agent.subprotocol(), "quillarno.web.v1");
    EXPECT_TRUE(agent.isOpen());

    const std::string capability = agentCapability();
    std::string forged = capability;
    // Swaps one character and keeps the length. Choosing B where an A already stands guarantees
    // that the forged text really differs from the original.
    forged[forged.size() - 2] = forged[forged.size() - 2] == 'A' ? 'B' : 'A';
    // Order matters: the attempts run one after another on the shared clock, and "expired" moves
    // it 301 seconds on. It has to stay last, otherwise the later attempts would be refused for
    // age and no longer test their own cause.
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"forged",
         [&] {
             WebSocketClient socket(io.get_executor());
             connect(socket, "agent", forged);
         }},
        {"none",
         [&] {
             WebSocketClient socket(io.get_executor());
             connect(socket, "agent", "");
         }},
        {"other relay id",
         [&] {
             WebSocketClient socket(io.get_executor());
             connect(socket, "agent", capability, std::string(64, 'e'));
         }},
        {"agent capability as a controller",
         [&] {
             WebSocketClient socket(io.get_executor());
             // The capability is genuine and fits the relay id, so the refusal shows that it is
             // bound to the role it was issued for.
             connect(socket, "controller", capability);
         }},
        {"expired",
         [&] {
             *now += 301;
             WebSocketClient socket(io.get_executor());
             connect(socket, "agent", capability);
         }},
    };
    for (const auto& [name, attempt] : refused) {
        EXPECT_THROW(attempt(), ClientError) << name;
    }
}

TEST_F(ProductServiceTest, RelayPassesFramesUnchangedAndTellsControllersAboutTheAgent) {
    // Lets controllers in without a capability, so this test can concentrate on frames. It must be
    // set before start().
    options.openRelayControllers = true;
    start();
    owner();
    WebSocketClient phone(io.get_executor());
    connect(phone, "controller", "");
    EXPECT_EQ(phone.subprotocol(), "quillarno.web.v1");
    // The presence message is the first frame a controller receives, sent even though no agent has
    // connected yet. Tests have to read it before they expect relayed frames.
    EXPECT_EQ(readText(phone), R"({"t":"presence","agent":false})");

    auto agent = std::make_unique<WebSocketClient>(io.get_executor());
    connect(*agent, "agent", agentCapability());
    EXPECT_EQ(readText(phone), R"({"t":"presence","agent":true})");

    const std::string request = R"({"v":1,"nonce":"bm9uY2U","sealed":"c2VhbGVk"})";
    test::runUntilDone(io, phone.write(request));
    EXPECT_EQ(readText(*agent), request);
    // 200,000 letters plus a two-byte UTF-8 character make 200,002 bytes, which must arrive as one
    // frame with the multi-byte ending intact.
    const std::string answer = std::string(200'000, 'x') + "\u00e9";
    test::runUntilDone(io, agent->write(answer));
    EXPECT_EQ(readText(phone), answer);

    test::runUntilDone(io, agent->close());
    EXPECT_EQ(readText(phone), R"({"t":"presence","agent":false})");
    // The log is searched after the phone has read the agent's departure, since the service has to
    // process the closing before it can write the line.
    EXPECT_TRUE(std::any_of(log->begin(), log->end(), [](const std::string& line) {
        return line.find("agent") != std::string::npos &&
               line.find("disconnected") != std::string::npos;
    }));
}

TEST_F(ProductServiceTest, ControllersNeedACapabilityUnlessTheRelayIsOpen) {
    start();
    const std::string alice = owner();
    WebSocketClient refused(io.get_executor());
    EXPECT_THROW(connect(refused, "controller", ""), ClientError);

    const Json phone = {{"relayId", kRelay}, {"clientId", "phone-0001"}, {"name", "Pixel"}};
    const std::string capability = ok("/v1/relay/controller-session", phone, alice)["capability"];
    WebSocketClient controller(io.get_executor());
    connect(controller, "controller", capability);
    EXPECT_EQ(readText(controller), R"({"t":"presence","agent":false})");
    const Json admin = {{"relayId", kRelay}, {"adminKey", kAdminKey}};
    // The open socket makes the phone online, in contrast to a phone that has merely requested a
    // session.
    EXPECT_EQ(ok("/v1/clients/list", admin, alice)["clients"][0]["online"], true);

    // Removing the phone ends its connection and keeps it out.
    Json removal = admin;
    removal["id"] = "phone-0001";
    ok("/v1/clients/remove", removal, alice);
    // An empty optional means the connection was closed by the other end, which here follows from
    // the removal call without any action by the phone.
    EXPECT_EQ(test::runUntilDone(io, controller.read(), 10s), std::nullopt);
    WebSocketClient again(io.get_executor());
    // The clock has not moved and this capability was accepted before, so expiry is not the cause:
    // the removal is what keeps it from working.
    EXPECT_THROW(connect(again, "controller", capability), ClientError);
}

TEST_F(ProductServiceTest, ANewAgentReplacesTheOldAndStopClosesRelaySockets) {
    start();
    owner();
    WebSocketClient first(io.get_executor());
    connect(first, "agent", agentCapability());
    WebSocketClient second(io.get_executor());
    connect(second, "agent", agentCapability());
    // The older agent is the one that loses its connection, so a PC that reconnects is not blocked
    // by its own stale session.
    EXPECT_EQ(test::runUntilDone(io, first.read(), 10s), std::nullopt);
    EXPECT_TRUE(second.isOpen());

    // Measured on the real clock, as the fake one stands still. The read may wait up to 10
    // seconds, so the 3-second bound is what catches a slow stop. TearDown calls stop() again
    // afterwards, so a repeated stop has to be harmless.
    const auto stoppedAt = std::chrono::steady_clock::now();
    service->stop();
    EXPECT_EQ(test::runUntilDone(io, second.read(), 10s), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 3s);
}

TEST_F(ProductServiceTest, UpdateCheckAndStreamedInstallerDownload) {
    test::TempDir dir;
    const auto installer = dir / "quillarno-setup-2.7.27.exe";
    std::string bytes;
    // Each block is the 32-byte digest of its index, so the content is repeatable yet differs from
    // block to block, and lost or swapped chunks would change the result. The loop ends at 9,376
    // blocks, or 300,032 bytes, which are then cut to 300,001.
    for (std::size_t i = 0; bytes.size() < 300'001; ++i) {
        const auto block = crypto::sha256(std::to_string(i));
        bytes.append(block.begin(), block.end());
    }
    bytes.resize(300'001);  // several chunks and a short last one
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the service starts.
    std::ofstream(installer, std::ios::binary) << bytes;
    // Only version and notes are configured. The expected answer also holds the download URL,
    // digest and size, which the service derives from the installer and its own address.
    options.updateManifest = Json{{"requiredVersion", "2.7.27"}, {"releaseNotes", "Faster."}};
    options.installerFile = installer;
    start();

    const auto current = send("GET", "/v1/updates/current?platform=windows", "");
    ASSERT_EQ(current.status, 200);
    const Json manifest = Json::parse(current.body);
    const std::string base = "https://127.0.0.1:" + std::to_string(service->port());
    EXPECT_EQ(manifest,
              (Json{{"requiredVersion", "2.7.27"},
                    {"downloadUrl", base + "/v1/updates/download/quillarno-setup-2.7.27.exe"},
                    {"sha256", crypto::toHex(crypto::sha256(bytes))},
                    {"sizeBytes", bytes.size()},
                    {"releaseNotes", "Faster."}}));

    const auto download =
        test::runUntilDone(io,
                           http::fetchHttpsUrl(manifest["downloadUrl"].get<std::string>(),
                                               ClientRequest{"GET", "/", {}, {}}),
                           20s);
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.header("content-length"), std::to_string(bytes.size()));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 300,001 bytes.
    EXPECT_TRUE(download.body == bytes);

    // The release exists for Windows only, and leaving the platform out is not taken to mean
    // Windows.
    EXPECT_EQ(send("GET", "/v1/updates/current?platform=linux", "").status, 404);
    EXPECT_EQ(send("GET", "/v1/updates/current", "").status, 404);
    EXPECT_EQ(send("GET", "/v1/updates/download/other.exe", "").status, 404);
    EXPECT_EQ(send("GET", "/v1/updates/download/../quillarno-setup-2.7.27.exe", "").status, 404);
}

TEST_F(ProductServiceTest, WithoutAReleaseNoVersionIsRequired) {
    start();
    const auto current = send("GET", "/v1/updates/current?platform=windows", "");
    EXPECT_EQ(current.status, 200);
    // With no release configured the check still succeeds with an empty version, so a client can
    // tell "nothing required" from the 404 for an unknown platform.
    EXPECT_EQ(Json::parse(current.body), (Json{{"requiredVersion", ""}}));
}

}  // namespace
}  // namespace tessaran::service
