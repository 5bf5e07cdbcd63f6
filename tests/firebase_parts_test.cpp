// The Firebase Authentication client's pieces that need no service: error codes, ID tokens,
// addresses, the stored user, and the failures that happen before or instead of an answer.
#include "app/account/firebase_auth.hpp"
#include "app/account/firebase_rest.hpp"
#include "app/account/firebase_user_session.hpp"
#include "app/core/base64.hpp"
#include "support/async.hpp"
#include "support/file_writes_fail.hpp"
#include "support/plain_protector.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace tessaran::account {
namespace {

// Builds a token of the JWT shape, header.payload.signature, with the given claims and an empty
// signature. The final dot still counts as the start of a third part.
std::string tokenWith(const Json& claims) {
    auto encode = [](const std::string& text) {
        auto value = base64::encodeUrl(text);
        // JWT parts carry no padding. The seven bytes of {"a":1} encode to twelve characters
        // ending in ==, and ten remain after the loop.
        while (!value.empty() && value.back() == '=') {
            value.pop_back();
        }
        return value;
    };
    return encode(R"({"alg":"none","typ":"JWT"})") + "." + encode(claims.dump()) + ".";
}

TEST(FirebaseErrorCode, MapsRestNamesToCodes) {
    // The name ends where " : " begins, and the detail after it is dropped. A name outside the
    // table is put in lower case with dashes: "NEW_RULE_V2 : detail" becomes new-rule-v2. Text
    // that is not in the upper-case form of a name gives internal-error, so email_exists is not
    // taken for EMAIL_EXISTS.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"EMAIL_EXISTS", "email-already-in-use"},
        {"INVALID_EMAIL", "invalid-email"},
        {"WEAK_PASSWORD : Password should be at least 6 characters", "weak-password"},
        {"EMAIL_NOT_FOUND", "user-not-found"},
        {"INVALID_PASSWORD", "wrong-password"},
        {"INVALID_LOGIN_CREDENTIALS", "invalid-credential"},
        {"TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled",
         "too-many-requests"},
        {"OPERATION_NOT_ALLOWED", "operation-not-allowed"},
        {"PASSWORD_LOGIN_DISABLED", "operation-not-allowed"},
        {"USER_DISABLED", "user-disabled"},
        {"MISSING_PASSWORD", "missing-password"},
        {"TOKEN_EXPIRED", "user-token-expired"},
        {"USER_NOT_FOUND", "user-token-expired"},
        {"INVALID_REFRESH_TOKEN", "invalid-user-token"},
        // Names the table does not know keep their meaning in the dashed form.
        {"QUOTA_EXCEEDED", "quota-exceeded"},
        {"NEW_RULE_V2 : detail", "new-rule-v2"},
        // Not a name at all.
        {"The request is malformed.", "internal-error"},
        {"", "internal-error"},
        {"email_exists", "internal-error"},
    };
    for (const auto& [message, code] : cases) {
        EXPECT_EQ(firebaseErrorCode(message), code) << message;
    }
}

TEST(FirebaseErrorCode, ReadsTheServiceAnswer) {
    // The name is read from error.message. The two answers about the API key hold sentences, which
    // the name rule alone would turn into internal-error, so they need a rule of their own. A body
    // that is not JSON, an error that is no object and a message that is no string end as
    // internal-error.
    const std::vector<std::tuple<int, std::string, std::string>> cases{
        {400, R"({"error":{"code":400,"message":"EMAIL_EXISTS","errors":[]}})",
         "email-already-in-use"},
        {400,
         R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key."}})",
         "invalid-api-key"},
        {403, R"({"error":{"code":403,"message":"The request is missing a valid API key."}})",
         "invalid-api-key"},
        {500, "<html>Server Error</html>", "internal-error"},
        {400, R"({"error":"EMAIL_EXISTS"})", "internal-error"},
        {400, R"({"error":{"message":42}})", "internal-error"},
    };
    for (const auto& [status, body, code] : cases) {
        EXPECT_EQ(firebaseErrorFromAnswer(status, body).code(), code) << body;
    }
}

TEST(FirebaseIdToken, ReadsTheClaims) {
    const auto token = tokenWith(Json{{"iss", "https://securetoken.google.com/demo"},
                                      {"auth_time", 1700000000},
                                      {"iat", 1700000100},
                                      {"exp", 1700003700},
                                      {"firebase", {{"sign_in_provider", "password"}}}});
    const auto result = decodeIdToken(token);
    // The token is handed back unchanged, since it is what later requests have to present.
    EXPECT_EQ(result.token, token);
    EXPECT_EQ(result.expirationTime, 1700003700);
    EXPECT_EQ(result.issuedAtTime, 1700000100);
    EXPECT_EQ(result.authTime, 1700000000);
    EXPECT_EQ(result.signInProvider, "password");
    EXPECT_EQ(result.claims["iss"], "https://securetoken.google.com/demo");
}

TEST(FirebaseIdToken, WithoutAuthTimeHasNone) {
    // An expiry written as a JSON number with a fraction part is accepted and becomes a whole
    // number of seconds. The other times are optional and stay empty when their claims are absent.
    const auto result = decodeIdToken(tokenWith(Json{{"exp", 1700003700.0}}));
    EXPECT_EQ(result.expirationTime, 1700003700);
    EXPECT_FALSE(result.authTime.has_value());
    EXPECT_FALSE(result.issuedAtTime.has_value());
}

TEST(FirebaseIdToken, RefusesMalformedTokens) {
    const auto good = tokenWith(Json{{"exp", 1700003700}});
    // Takes the text between the two dots. In "aaa.bbb." they stand at 3 and 7, which gives three
    // characters from position 4. Using a valid payload in the cases with two and four parts
    // leaves the number of parts as the only reason to refuse them.
    const auto payload = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
    const std::vector<std::string> cases{
        "",
        "abc",
        "header." + payload,                     // two parts
        "header." + payload + ".sig.extra",      // four parts
        "header.!!!.sig",                        // not base64url
        tokenWith(Json::array({1, 2})),          // payload not an object
        tokenWith(Json{{"iat", 1700000000}}),    // no exp
        tokenWith(Json{{"exp", "1700003700"}}),  // exp not a number
    };
    for (const auto& token : cases) {
        try {
            decodeIdToken(token);
            // Reached only when decoding did not throw; the failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << "accepted " << token;
        } catch (const FirebaseAuthError& error) {
            EXPECT_EQ(error.code(), "internal-error") << token;
        }
    }
}

TEST(FirebaseRest, ParsesEmulatorAddresses) {
    struct Case {
        std::string text;
        std::optional<std::pair<std::string, unsigned short>> expected;
    };
    // Ports 1 and 65535 are the accepted limits, with 0 and 65536 just outside. An IPv6 address
    // needs brackets, because otherwise its last colon could not be told from the one before the
    // port, and the brackets are not part of the returned host. A host with @ or / is refused,
    // since in a URL these would begin a different part.
    const std::vector<Case> cases{
        {"127.0.0.1:9099", std::pair<std::string, unsigned short>{"127.0.0.1", 9099}},
        {"localhost:1", std::pair<std::string, unsigned short>{"localhost", 1}},
        {"[::1]:65535", std::pair<std::string, unsigned short>{"::1", 65535}},
        {"localhost", std::nullopt},
        {"localhost:", std::nullopt},
        {":9099", std::nullopt},
        {"localhost:0", std::nullopt},
        {"localhost:65536", std::nullopt},
        {"localhost:90x9", std::nullopt},
        {"::1:9099", std::nullopt},
        {"[::1]9099", std::nullopt},
        {"user@host:9099", std::nullopt},
        {"host/path:9099", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = parseEmulatorHost(c.text);
        // Fatal on a mismatch, so that the expected value is not read below when there is none.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->host, c.expected->first) << c.text;
            EXPECT_EQ(parsed->port, c.expected->second) << c.text;
        }
    }
}

TEST(FirebaseRest, BuildsServiceAndEmulatorAddresses) {
    // The key holds a space, a slash and a plus sign to show that it is percent-encoded: they
    // become %20, %2F and %2B. A bare plus sign in a query is often read as a space.
    const FirebaseRest real("AIza key/+", std::nullopt);
    EXPECT_EQ(real.url("identitytoolkit.googleapis.com", "/v1/accounts:signUp"),
              "https://identitytoolkit.googleapis.com/v1/accounts:signUp?key=AIza%20key%2F%2B");
    EXPECT_EQ(real.url("securetoken.googleapis.com", "/v1/token"),
              "https://securetoken.googleapis.com/v1/token?key=AIza%20key%2F%2B");

    // With an emulator the scheme is plain http and the service's host name moves into the path as
    // its first segment, so one port can answer for both services.
    const FirebaseRest emulator("demo", EmulatorAddress{"127.0.0.1", 9099});
    EXPECT_EQ(emulator.url("identitytoolkit.googleapis.com", "/v1/accounts:lookup"),
              "http://127.0.0.1:9099/identitytoolkit.googleapis.com/v1/accounts:lookup?key=demo");
    // The address is kept without brackets, and they are added again when the URL is built.
    const FirebaseRest v6("demo", EmulatorAddress{"::1", 9099});
    EXPECT_EQ(v6.url("securetoken.googleapis.com", "/v1/token"),
              "http://[::1]:9099/securetoken.googleapis.com/v1/token?key=demo");
}

TEST(FirebaseUserRecord, ReadsTheLookupEntry) {
    // The entry mixes good and unusable members. A display name that is a number counts as empty,
    // and a provider without a providerId is left out, so three entries give two. Neither makes
    // the whole user fail.
    const auto user = userFromLookup(Json::parse(R"({
        "localId": "u1", "email": "a@example.com", "displayName": 7, "emailVerified": true,
        "providerUserInfo": [
            {"providerId": "password", "rawId": "a@example.com", "email": "a@example.com"},
            {"rawId": "no provider"},
            {"providerId": "google.com", "rawId": "g-1", "displayName": "Ann"}
        ]})"));
    EXPECT_EQ(user.uid, "u1");
    EXPECT_EQ(user.email, "a@example.com");
    EXPECT_EQ(user.displayName, "");
    EXPECT_TRUE(user.emailVerified);
    ASSERT_EQ(user.providerData.size(), 2u);
    EXPECT_EQ(user.providerData[0].providerId, "password");
    // A provider's uid comes from its rawId, not from the localId of the account.
    EXPECT_EQ(user.providerData[0].uid, "a@example.com");
    EXPECT_EQ(user.providerData[1].providerId, "google.com");
    EXPECT_EQ(user.providerData[1].displayName, "Ann");

    // A verified flag that is not JSON true does not count.
    EXPECT_FALSE(userFromLookup(Json{{"localId", "u2"}, {"emailVerified", "true"}}).emailVerified);
    // The uid is the one member a user cannot do without, so its absence throws instead of giving
    // an empty value.
    EXPECT_THROW(userFromLookup(Json{{"email", "a@example.com"}}), FirebaseAuthError);
}

TEST(FirebaseUserRecord, StoredSessionRoundTripsAndNeedsItsTokens) {
    // Every text that identifies the user has a value here, so a member lost on the way through
    // JSON shows up in the comparison of the users.
    const FirebaseSession session{.user = {.uid = "u1",
                                           .email = "a@example.com",
                                           .displayName = "Ann",
                                           .emailVerified = true,
                                           .providerData = {{.providerId = "password",
                                                             .uid = "a@example.com",
                                                             .email = "a@example.com",
                                                             .displayName = ""}}},
                                  .refreshToken = "refresh",
                                  .idToken = "id"};
    const auto restored = sessionFromJson(sessionToJson(session));
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->user, session.user);
    EXPECT_EQ(restored->refreshToken, "refresh");
    EXPECT_EQ(restored->idToken, "id");

    for (const char* member : {"uid", "refreshToken", "idToken"}) {
        // A fresh copy for each pass, so that exactly one member is missing at a time and each is
        // shown to be necessary by itself.
        auto damaged = sessionToJson(session);
        damaged.erase(member);
        EXPECT_FALSE(sessionFromJson(damaged).has_value()) << member;
    }
    // JSON of the wrong kind gives nullopt like a missing member does, without an exception.
    EXPECT_FALSE(sessionFromJson(Json::array()).has_value());
}

// A client on an emulator address where nothing listens: every failure here happens before or
// instead of a service answer.
class FirebaseOffline : public ::testing::Test {
protected:
    FirebaseOffline() {
        // Port 0 lets the system choose a free port. The acceptor closes at the end of the
        // constructor, so the number is known but nothing listens there, and connections to it are
        // refused at once.
        boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        closedPort = probe.local_endpoint().port();
    }

    // An empty emulatorHost stands for the closed port, so a test that names no address cannot
    // reach the real service.
    FirebaseSettings settings(std::string apiKey, std::string emulatorHost = {}) const {
        FirebaseSettings settings;
        settings.apiKey = std::move(apiKey);
        settings.emulatorHost =
            emulatorHost.empty() ? "127.0.0.1:" + std::to_string(closedPort) : emulatorHost;
        return settings;
    }

    // Only the client's own error type is turned into a code; another exception leaves the
    // function and fails the test.
    template <typename T>
    std::string codeOf(boost::asio::awaitable<T> work) {
        try {
            test::runUntilDone(io, std::move(work));
        } catch (const FirebaseAuthError& error) {
            return error.code();
        }
        return "no error";
    }

    boost::asio::io_context io;
    unsigned short closedPort = 0;
    test::TempDir dir;
    test::PlainProtector protector;
    platform::SecureStore store{dir / "secure-store.json", protector};
};

TEST_F(FirebaseOffline, TransportFailuresAndMissingKeyHaveTheirCodes) {
    FirebaseAuth withKey(io.get_executor(), store);
    test::runUntilDone(io, withKey.initialise(settings("demo-key")));
    EXPECT_EQ(codeOf(withKey.signInWithEmailAndPassword("a@example.com", "secret123")),
              "network-request-failed");
    EXPECT_EQ(codeOf(withKey.sendPasswordResetEmail("a@example.com")), "network-request-failed");
    // These three need a signed-in user and are refused before any connection is tried. Otherwise
    // they would give network-request-failed, like the two calls above.
    EXPECT_EQ(codeOf(withKey.idToken()), "no-current-user");
    EXPECT_EQ(codeOf(withKey.sendEmailVerification()), "no-current-user");
    EXPECT_EQ(codeOf(withKey.reload()), "no-current-user");
    EXPECT_FALSE(withKey.currentUser().has_value());

    test::TempDir otherDir;
    platform::SecureStore otherStore{otherDir / "secure-store.json", protector};
    FirebaseAuth withoutKey(io.get_executor(), otherStore);
    test::runUntilDone(io, withoutKey.initialise(settings("")));
    // The address is the same closed port, so this code shows that the missing key is noticed
    // before anything is sent.
    EXPECT_EQ(codeOf(withoutKey.createUserWithEmailAndPassword("a@example.com", "secret123")),
              "invalid-api-key");
}

TEST_F(FirebaseOffline, RefusesABadEmulatorAddressAndASecondInitialise) {
    FirebaseAuth bad(io.get_executor(), store);
    // "nohost" has no port and so is no usable address. The error comes from initialise itself and
    // not from the first request.
    EXPECT_EQ(codeOf(bad.initialise(settings("k", "nohost"))), "internal-error");

    FirebaseAuth twice(io.get_executor(), store);
    test::runUntilDone(io, twice.initialise(settings("k")));
    // The settings are the same as in the first call; it is the repetition that is refused.
    EXPECT_EQ(codeOf(twice.initialise(settings("k"))), "internal-error");
}

TEST_F(FirebaseOffline, EveryListenerHearsTheStartingStateOnceAndLater) {
    FirebaseAuth auth(io.get_executor(), store);
    std::vector<std::optional<FirebaseUser>> early;
    // Registered before initialise, when there is no state to tell yet. The second listener joins
    // after it, and both must hear the same starting state once.
    auth.onUserChanged([&](const std::optional<FirebaseUser>& user) { early.push_back(user); });
    test::runUntilDone(io, auth.initialise(settings("k")));
    std::vector<std::optional<FirebaseUser>> late;
    const auto lateId =
        auth.onUserChanged([&](const std::optional<FirebaseUser>& user) { late.push_back(user); });
    // Delivered later from the executor, never inside the call that registered it.
    EXPECT_TRUE(late.empty());
    // About 100 ms of running the loop, enough for the posted deliveries and for a wrong second
    // one to show up.
    for (int i = 0; i < 10; ++i) {
        test::pump(io, std::chrono::milliseconds(10));
    }
    ASSERT_EQ(early.size(), 1u);
    EXPECT_FALSE(early[0].has_value());
    ASSERT_EQ(late.size(), 1u);
    EXPECT_FALSE(late[0].has_value());

    // Only the late listener is removed. The early one stays registered, so its unchanged count
    // below speaks for the sign-out and not for the removal.
    auth.removeUserListener(lateId);
    test::runUntilDone(io, auth.signOut());
    for (int i = 0; i < 10; ++i) {
        test::pump(io, std::chrono::milliseconds(10));
    }
    // Signing out nobody changes nobody.
    EXPECT_EQ(early.size(), 1u);
    EXPECT_EQ(late.size(), 1u);
}

// A sign-in kept by an earlier run, with an ID token of the given expiry.
FirebaseSession keptSignIn(std::int64_t authTime, std::int64_t expiry) {
    // Both times are seconds since the epoch, as JWT claims give them. The user and the refresh
    // token are fixed, so tests differ only in when the sign-in was made and when its token ends.
    return FirebaseSession{
        .user = {.uid = "u1",
                 .email = "a@example.com",
                 .displayName = "",
                 .emailVerified = true,
                 .providerData = {}},
        .refreshToken = "refresh-1",
        .idToken = tokenWith(Json{{"sub", "u1"}, {"auth_time", authTime}, {"exp", expiry}})};
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST_F(FirebaseOffline, TheSignInTimeIsReadFromTheKeptTokenWithoutARenewal) {
    const std::int64_t now = nowSeconds();
    // One token is good for another hour and one ended two hours ago, while the sign-in is a day
    // old in both. The result must be that day-old time either way, since it is read from the
    // claims and does not depend on the expiry.
    for (const std::int64_t expiry : {now + 3600, now - 7200}) {
        SCOPED_TRACE(expiry > now ? "fresh token" : "expired token");
        test::TempDir folder;
        platform::SecureStore kept{folder / "secure-store.json", protector};
        // Stored before the client exists, so that initialise finds it as the sign-in of an
        // earlier run.
        test::runUntilDone(io, kept.write(kFirebaseUserKey,
                                          sessionToJson(keptSignIn(now - 86400, expiry)).dump()));
        FirebaseAuth auth(io.get_executor(), kept);
        test::runUntilDone(io, auth.initialise(settings("k")));
        FirebaseUserSession session(auth);
        EXPECT_EQ(auth.signInTime(), now - 86400);
        EXPECT_EQ(test::runUntilDone(io, session.authTime()), now - 86400);
        // Only the expired token needs a renewal, and the closed port makes that fail. This proves
        // that the times read above were obtained without the service.
        if (expiry < now) {
            EXPECT_EQ(codeOf(auth.idToken()), "network-request-failed")
                << "the renewal needs the service, the sign-in time does not";
        }
    }
}

// Three starts on one store. In the first the sign-out cannot remove the record and leaves a mark,
// in the second the removal fails again, and in the third it succeeds. In none of them may the
// signed-out user come back.
TEST_F(FirebaseOffline, ASignOutThatCannotRemoveTheKeptUserIsFinishedAtTheNextStart) {
    const std::int64_t now = nowSeconds();
    test::runUntilDone(
        io, store.write(kFirebaseUserKey, sessionToJson(keptSignIn(now - 60, now + 3600)).dump()));
    // concat appends to the file name without a separator, so the mark is
    // secure-store.json.signed-out, next to the store.
    const auto mark = std::filesystem::path(store.file()).concat(".signed-out");
    // Reads the store each time it is called, so the same check serves before and after every
    // start.
    const auto keptUser = [&] { return test::runUntilDone(io, store.read(kFirebaseUserKey)); };
    {
        FirebaseAuth auth(io.get_executor(), store);
        test::runUntilDone(io, auth.initialise(settings("k")));
        ASSERT_TRUE(auth.currentUser().has_value());
        {
            test::FileWritesFail full;
            // The caller learns of the failed removal through the exception, while the user is
            // dropped from memory regardless.
            EXPECT_THROW(test::runUntilDone(io, auth.signOut()), std::exception);
        }
        EXPECT_FALSE(auth.currentUser().has_value()) << "signed out of this run all the same";
        EXPECT_TRUE(keptUser().has_value());
        // The record is still there, so the mark is what tells the next start not to restore it.
        EXPECT_TRUE(std::filesystem::exists(mark));
        const auto problem = test::runUntilDone(io, auth.takeSignOutProblem());
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->removedAtNextStart);
        // The failing writes end with EFBIG, and the reason is the system's own message for it.
        EXPECT_EQ(problem->reason, std::error_code(EFBIG, std::generic_category()).message());
        // Taking the problem also clears it, so a second call finds nothing.
        EXPECT_FALSE(test::runUntilDone(io, auth.takeSignOutProblem()).has_value()) << "told once";
    }
    {
        // The next start cannot remove it either: nobody is restored, and the mark stays.
        FirebaseAuth auth(io.get_executor(), store);
        {
            // The writes fail around initialise because that is where the unfinished removal is
            // tried again. Unlike the sign-out, initialise does not throw when this fails.
            test::FileWritesFail full;
            test::runUntilDone(io, auth.initialise(settings("k")));
        }
        EXPECT_FALSE(auth.currentUser().has_value());
        EXPECT_TRUE(keptUser().has_value());
        EXPECT_TRUE(std::filesystem::exists(mark));
        // The new client reports the problem anew, although the first one was already asked about
        // it: the mark has outlived both the client and the answer.
        const auto problem = test::runUntilDone(io, auth.takeSignOutProblem());
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->removedAtNextStart);
    }
    // With working writes the start removes the record and then has no use for the mark. Both must
    // be gone, and nothing is left to report.
    FirebaseAuth auth(io.get_executor(), store);
    test::runUntilDone(io, auth.initialise(settings("k")));
    EXPECT_FALSE(auth.currentUser().has_value());
    EXPECT_FALSE(keptUser().has_value());
    EXPECT_FALSE(std::filesystem::exists(mark));
    EXPECT_FALSE(test::runUntilDone(io, auth.takeSignOutProblem()).has_value());
}

TEST_F(FirebaseOffline, ASuccessfulSignOutLeavesNoMark) {
    const std::int64_t now = nowSeconds();
    test::runUntilDone(
        io, store.write(kFirebaseUserKey, sessionToJson(keptSignIn(now - 60, now + 3600)).dump()));
    FirebaseAuth auth(io.get_executor(), store);
    test::runUntilDone(io, auth.initialise(settings("k")));
    // The user must have been restored first, or the sign-out would have nobody to remove and the
    // checks below would prove little.
    ASSERT_TRUE(auth.currentUser().has_value());
    test::runUntilDone(io, auth.signOut());
    EXPECT_FALSE(test::runUntilDone(io, store.read(kFirebaseUserKey)).has_value());
    // A mark left behind after a complete removal would make a later start treat the store as
    // holding an unfinished sign-out.
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(store.file()).concat(".signed-out")));
    EXPECT_FALSE(test::runUntilDone(io, auth.takeSignOutProblem()).has_value());
}

TEST_F(FirebaseOffline, AnUnreadableStoredUserCountsAsNobody) {
    // The store itself is intact and returns this text; only its content is not JSON. Initialise
    // must still finish without an exception, since a damaged record should cost the user a new
    // sign-in and not the start of the program.
    test::runUntilDone(io, store.write(kFirebaseUserKey, "{not json"));
    FirebaseAuth auth(io.get_executor(), store);
    test::runUntilDone(io, auth.initialise(settings("k")));
    EXPECT_FALSE(auth.currentUser().has_value());
}

}  // namespace
}  // namespace tessaran::account
