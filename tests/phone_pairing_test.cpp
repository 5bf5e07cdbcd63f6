/*
 * Drives phone pairing directly, without a server: a phone posts an offer taken from the PC's QR
 * code together with a code, the PC lists it and approves or denies it, and the phone polls for
 * the secret. Requests are built by hand and the clock is passed in as a number, so expiry is
 * tested without waiting. `PhonePairing` carries the used offers and open pairings from call to
 * call, so the order of steps within a test matters.
 */
#include "app/pairing/phone_pairing.hpp"
#include "app/agent/request_auth.hpp"
#include "app/pairing/pairing_offer.hpp"
#include "support/test_secrets.hpp"

#include <gtest/gtest.h>

namespace tessaran::agent {
namespace {

using test::kPairingSecret;

constexpr std::int64_t kNow = 1'800'000'000;

// Builds an offer as if the QR code had been shown at `created`. The first ten characters of the
// QR text are a prefix in front of the JSON and are cut off.
Json offerAt(std::int64_t created) {
    relay::Device pc;
    pc.name = "Desk PC";
    pc.agentIp = "192.168.1.20";
    pc.secret = kPairingSecret;
    return Json::parse(createPairingQrOffer(pc, created).qrText.substr(10));
}

http::Request pairingRequest(const Json& body, const std::string& peer = "192.168.1.30") {
    http::Request request;
    request.method = "POST";
    request.path = request.target = "/v1/pairing/request";
    request.peer = peer;
    request.body = body.dump();
    // No server fills in the request here, so the length must be set by hand; a request without
    // one is refused.
    request.contentLength = request.body.size();
    request.headers = {{"content-type", "application/json; charset=utf-8"}};
    return request;
}

Json phoneBody(const Json& offer, const std::string& code = "123456") {
    Json body = Json::object();
    body["offer"] = offer;
    // The blanks around the name are deliberate: the PC's list has to show it trimmed, as "Pixel".
    body["client"] = Json::parse(
        R"({"name":"  Pixel  ","model":"Pixel 8","osVersion":"15","appVersion":"2.1"})");
    body["code"] = code;
    return body;
}

http::Request statusRequest(const std::string& id, const std::string& method = "GET") {
    http::Request request;
    request.method = method;
    request.path = "/v1/pairing/status";
    request.target = "/v1/pairing/status?id=" + id;
    request.peer = "192.168.1.30";
    return request;
}

// Holds the pairing state and the authenticator for one test. The helpers default to `kNow`, so a
// test passes a time only where ageing matters.
struct PairingFlow : ::testing::Test {
    PhonePairing pairing;
    RequestAuthenticator auth;

    std::string requestPairing(const Json& body, std::int64_t now = kNow) {
        const auto answer = pairing.handleRequest(pairingRequest(body), kPairingSecret, now, auth);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return Json::parse(answer.body).value("requestId", "");
    }
    Json status(const std::string& id, std::int64_t now = kNow) {
        const auto answer = pairing.handleStatus(statusRequest(id), kPairingSecret, now, auth);
        // An empty body becomes null, because parsing an empty string as JSON would throw.
        return Json{{"http", answer.status},
                    {"body", answer.body.empty() ? Json() : Json::parse(answer.body)}};
    }
};

TEST_F(PairingFlow, ApprovedWithTheRightCodeTheSecretIsCollected) {
    const auto id = requestPairing(phoneBody(offerAt(kNow)));
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(status(id)["body"], Json::parse(R"({"status":"pending"})"));

    const auto listed = Json::parse(pairing.listPending(kNow).body)["requests"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(
        listed[0].dump(),
        R"({"id":")" + id +
            R"(","name":"Pixel","model":"Pixel 8","platform":"android","osVersion":"15","expires":)" +
            std::to_string(kNow + 120) + "}");

    // A wrong code and a missing one get the same answer, and neither uses up the request: it is
    // still pending afterwards and can be approved with the right code.
    for (const std::string& route :
         {"pairing-approve/" + id + "/654321", "pairing-approve/" + id}) {
        const auto refused = pairing.decide(route, kNow);
        EXPECT_EQ(refused.status, 403) << route;
        EXPECT_EQ(refused.body, "Pairing confirmation did not match.");
    }
    EXPECT_EQ(status(id)["body"]["status"], "pending");
    const auto approved = pairing.decide("pairing-approve/" + id + "/123456", kNow + 5);
    EXPECT_EQ(approved.body, R"({"approved":true})");
    // The secret can be fetched more than once before expiry, so a phone that loses one answer can
    // poll again.
    for (int poll = 0; poll < 2; ++poll) {
        EXPECT_EQ(status(id, kNow + 10)["body"],
                  Json({{"status", "approved"}, {"secret", kPairingSecret}}));
    }
    EXPECT_EQ(Json::parse(pairing.listPending(kNow + 10).body)["requests"], Json::array());
    // Approval works once; repeating it with the right code is refused like a wrong code.
    EXPECT_EQ(pairing.decide("pairing-approve/" + id + "/123456", kNow + 11).status, 403);
    // The pairing expires at kNow + 120, so one second later even an approved one no longer gives
    // out the secret.
    const auto expired = status(id, kNow + 121);
    EXPECT_EQ(expired["http"], 410);
    EXPECT_EQ(expired["body"], Json::parse(R"({"status":"expired"})"));
}

TEST_F(PairingFlow, OffersAreUsedOnceAndPendingPairingsAreBounded) {
    const auto offer = offerAt(kNow);
    requestPairing(phoneBody(offer));
    const auto again =
        pairing.handleRequest(pairingRequest(phoneBody(offer)), kPairingSecret, kNow, auth);
    EXPECT_EQ(again.status, 403);
    EXPECT_EQ(again.body, R"({"error":"Pairing request is expired, invalid, or already used."})");
    EXPECT_EQ(again.headers, (http::HeaderList{{"cache-control", "no-store"}}));

    std::vector<std::string> ids;
    // With the first request this makes five open pairings, the most that are accepted. The offers
    // share a creation time and still count as different ones, so reuse is not judged by time
    // alone.
    for (int i = 0; i < 4; ++i) {
        ids.push_back(requestPairing(phoneBody(offerAt(kNow))));
    }
    // Approved pairings keep counting until they expire.
    pairing.decide("pairing-approve/" + ids[0] + "/123456", kNow);
    EXPECT_EQ(
        pairing.handleRequest(pairingRequest(phoneBody(offerAt(kNow))), kPairingSecret, kNow, auth)
            .status,
        403);
    // Denying works with a code that does not match, and it frees a place, so the next request is
    // accepted again.
    EXPECT_EQ(pairing.decide("pairing-deny/" + ids[1] + "/000000", kNow).body,
              R"({"cancelled":true})");
    EXPECT_FALSE(requestPairing(phoneBody(offerAt(kNow))).empty());
}

// Each row spoils one thing in an otherwise good request. A public peer gets its own 403, a wrong
// method, length or content type the first 400 text, unusable JSON the second, and a well-formed
// body with a bad code or offer the shared 403.
TEST_F(PairingFlow, RefusesBadRequestsWithTheirOwnAnswers) {
    struct Case {
        const char* name;
        http::Request request;
        int status;
        std::string body;
    };
    const auto good = phoneBody(offerAt(kNow));
    auto asGet = pairingRequest(good);
    asGet.method = "GET";
    auto noLength = pairingRequest(good);
    noLength.contentLength.reset();
    auto plainText = pairingRequest(good);
    plainText.headers = {{"content-type", "text/plain"}};
    auto tooLarge = pairingRequest(good);
    // Only the declared length and the flag say that the body is too large; the text itself stays
    // small.
    tooLarge.contentLength = 9000;
    tooLarge.bodyAccepted = false;
    auto notJson = pairingRequest(good);
    notJson.body = "{";
    auto codeNumber = good;
    codeNumber["code"] = 123456;
    auto nameNumber = good;
    nameNumber["client"]["name"] = 5;
    const std::string envelope =
        R"({"error":"Pairing request is invalid. Refresh the PC QR code."})";
    const std::string body = R"({"error":"Pairing request is invalid."})";
    const std::string refused =
        R"({"error":"Pairing request is expired, invalid, or already used."})";
    // An offer lives 120 seconds. One created at kNow + 61 ends 181 seconds ahead, which is too
    // far in the future, and one created at kNow - 121 ended a second ago.
    const std::vector<Case> cases = {
        {"public peer", pairingRequest(good, "8.8.8.8"), 403,
         R"({"error":"Pair the phone and PC on the same local Wi-Fi network."})"},
        {"GET", asGet, 400, envelope},
        {"no length", noLength, 400, envelope},
        {"text/plain", plainText, 400, envelope},
        {"too large", tooLarge, 400, envelope},
        {"not JSON", notJson, 400, body},
        {"code as a number", pairingRequest(codeNumber), 400, body},
        {"name as a number", pairingRequest(nameNumber), 400, body},
        {"five-digit code", pairingRequest(phoneBody(offerAt(kNow), "12345")), 403, refused},
        {"offer 181 s ahead", pairingRequest(phoneBody(offerAt(kNow + 61))), 403, refused},
        {"expired a second ago", pairingRequest(phoneBody(offerAt(kNow - 121))), 403, refused},
    };
    for (const auto& c : cases) {
        const auto answer = pairing.handleRequest(c.request, kPairingSecret, kNow, auth);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.body, c.body) << c.name;
    }
    // The public peer was turned away before the rate limit counted it.
    for (int i = 0; i < 120; ++i) {
        ASSERT_TRUE(auth.allowRequest("8.8.8.8", kNow));
    }
}

// A wrong method, a malformed id or a public peer gives 403. A well-formed id that is unknown or
// was denied gives 410, the status of an expired pairing, so the phone cannot tell these apart.
TEST_F(PairingFlow, StatusChecksMethodPeerAndId) {
    const auto id = requestPairing(phoneBody(offerAt(kNow)));
    EXPECT_EQ(pairing.handleStatus(statusRequest(id, "POST"), kPairingSecret, kNow, auth).status,
              403);
    EXPECT_EQ(pairing.handleStatus(statusRequest("short"), kPairingSecret, kNow, auth).status, 403);
    auto remote = statusRequest(id);
    remote.peer = "203.0.113.9";
    EXPECT_EQ(pairing.handleStatus(remote, kPairingSecret, kNow, auth).status, 403);
    EXPECT_EQ(status(std::string(32, 'A'))["http"], 410);
    // No code is needed to deny a request.
    EXPECT_EQ(pairing.decide("pairing-deny/" + id, kNow).status, 200);
    EXPECT_EQ(status(id)["http"], 410);
}

// A name of 100 characters is cut to 80, a missing model becomes an empty string, and the platform
// is filled in although the client did not send it.
TEST_F(PairingFlow, PhoneDescriptionIsTrimmedAndCut) {
    auto body = phoneBody(offerAt(kNow));
    body["client"] = Json::object();
    body["client"]["name"] = std::string(100, 'n');
    requestPairing(body);
    const auto listed = Json::parse(pairing.listPending(kNow).body)["requests"][0];
    EXPECT_EQ(listed["name"], std::string(80, 'n'));
    EXPECT_EQ(listed["platform"], "android");
    EXPECT_EQ(listed["model"], "");
}

}  // namespace
}  // namespace tessaran::agent
