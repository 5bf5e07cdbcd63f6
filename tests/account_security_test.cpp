/*
 * Runs the account client against a local HTTPS service and checks the requests it sends, the
 * values or exceptions it makes of the answers, the sign-in proof it keeps for offline use and the
 * sentences readable() gives for connection failures. A test typically sets an answer, drives one
 * AccountSecurity coroutine on the fixture's io_context and then looks at the result and at what
 * the service received. Session, store, context provider and limits are set through static
 * functions, so the fixture installs them before a test and clears them afterwards. The
 * RemoteClientJson tests need none of this and parse JSON directly.
 */
#include "app/account/account_security.hpp"
#include "app/account/readable_error.hpp"
#include "app/account/remote_client.hpp"
#include "app/account/security_api_exception.hpp"
#include "app/core/build_settings.hpp"
#include "app/core/errors.hpp"
#include "support/async.hpp"
#include "support/plain_protector.hpp"
#include "support/temp_dir.hpp"
#include "support/test_https_service.hpp"
#include "support/test_secrets.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaran::account {
namespace {

using test::kAccountSecret;

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::TestHttpsService;

// sha256sum of the secret's text.
constexpr const char* kRelayId = "ed38ffbb39e5066d97e2c6c363ed224ee0c9653e351ed44cd19e121140df189b";

// Compared with the whole output of readable(), so a change of wording there has to be repeated
// here. The same holds for the timeout text below.
const std::string kTlsText =
    "A secure connection to the quillarno service could not be established. Check the device "
    "date and time, then try again.";
const std::string kTimeoutText =
    "The quillarno service did not respond in time. Check the internet connection, VPN, proxy, "
    "or firewall, then try again.";

// Leaves the other members at the defaults of RemoteClient, so a comparison with it also checks
// that a sparse answer changed nothing but the id.
RemoteClient clientWithId(std::string id) {
    RemoteClient client;
    client.id = std::move(id);
    return client;
}

ServiceTime millis(std::int64_t value) {
    return ServiceTime{std::chrono::milliseconds(value)};
}

// A signed-in user whose token and authentication time the test sets.
class FakeSession final : public UserSession {
public:
    // An empty uid means nobody is signed in. authTime() then reports no time either, whatever
    // authSeconds holds, so a test signs the user out by resetting this one member.
    std::optional<std::string> uid = "uid-1";
    std::string token = "token-1";
    std::optional<std::int64_t> authSeconds = 1'700'000'000;
    // Counts how often the client asked for a token. Zero proves that a call was refused, or
    // needed no user, before it got as far as authorization.
    int tokenRequests = 0;
    int signOuts = 0;

    std::optional<std::string> currentUid() const override { return uid; }
    asio::awaitable<std::string> idToken() override {
        ++tokenRequests;
        co_return token;
    }
    asio::awaitable<std::optional<std::int64_t>> authTime() override {
        co_return uid ? authSeconds : std::nullopt;
    }
    asio::awaitable<void> signOut() override {
        ++signOuts;
        // Clears the user as well as counting, so that what runs after the sign-out sees a session
        // with nobody in it.
        uid.reset();
        co_return;
    }
};

// One operation of the client, its result dropped.
struct Operation {
    const char* name;
    // Makes a new coroutine whenever it is called, because an awaitable can be awaited just once.
    // Dropping the result gives calls with different return types one signature, so they fit in
    // the same table.
    std::function<asio::awaitable<void>()> run;
};

// Lists the calls made on behalf of a signed-in user; agentCapability is left out because it works
// without one. Tests pick entries by position, for example [0] for status and [8] for linkDevice,
// so a new entry belongs at the end, or those indexes have to be adjusted.
std::vector<Operation> userOperations() {
    using S = AccountSecurity;
    return {
        {"status", []() -> asio::awaitable<void> { co_await S::status(); }},
        {"beginSetup", []() -> asio::awaitable<void> { co_await S::beginSetup(); }},
        {"enable", []() -> asio::awaitable<void> { co_await S::enable("123456"); }},
        {"verify", []() -> asio::awaitable<void> { co_await S::verify("123456"); }},
        {"disable", []() -> asio::awaitable<void> { co_await S::disable("123456"); }},
        {"listClients", []() -> asio::awaitable<void> { co_await S::listClients(); }},
        {"removeClient", []() -> asio::awaitable<void> { co_await S::removeClient("c1"); }},
        {"restoreClient", []() -> asio::awaitable<void> { co_await S::restoreClient("c1"); }},
        {"linkDevice",
         []() -> asio::awaitable<void> {
             co_await S::linkDevice(kAccountSecret, "Study", "key-1");
         }},
        {"listDevices", []() -> asio::awaitable<void> { co_await S::listDevices(); }},
        {"unlinkDevice", []() -> asio::awaitable<void> { co_await S::unlinkDevice("pc-1"); }},
        {"getProfile", []() -> asio::awaitable<void> { co_await S::getProfile(); }},
        {"saveProfile",
         []() -> asio::awaitable<void> { co_await S::saveProfile("Ann", 3, "dark"); }},
    };
}

// Gives a test its own session, store and service. The order of the members matters: the store is
// built from dir and protector, and the service from io and ca, so those must be declared first.
// Destruction runs the other way round, which ends the service before its io_context.
struct AccountSecurityTest : ::testing::Test {
    const test::TestCa& ca = test::trustedTestCa();
    asio::io_context io;
    test::TempDir dir;
    test::PlainProtector protector;
    std::shared_ptr<platform::SecureStore> store =
        std::make_shared<platform::SecureStore>(dir / "secure-store.json", protector);
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    TestHttpsService service{io, ca.issue("IP:127.0.0.1")};

    void SetUp() override {
        useServiceAt(service.baseUrl());
        // A build may ignore the environment variable, and the calls would then go to another
        // address than the test service. Skipping here keeps the test body from running at all;
        // TearDown still runs.
        if (build::serviceBaseUrl() != service.baseUrl()) {
            GTEST_SKIP() << "this build does not take the development service address";
        }
        AccountSecurity::setUserSession(session);
        AccountSecurity::setSecureStore(store);
        // Starts without any provider, so a test that makes admin calls has to call
        // provideContext() first.
        AccountSecurity::setAdminContextProvider({});
        http::HttpsLimits limits;
        // Two seconds are ample for a local service and keep a hanging call from holding up the
        // run. Tests about timeouts replace these limits.
        limits.connectTimeout = 2s;
        limits.answerTimeout = 2s;
        AccountSecurity::setLimitsForTests(limits);
    }
    // The state set here outlives the fixture, so anything left behind would reach the next test
    // in the same process. It also runs after a skipped SetUp, where clearing what was never set
    // does no harm.
    void TearDown() override {
        AccountSecurity::setUserSession(nullptr);
        AccountSecurity::setSecureStore(nullptr);
        AccountSecurity::setAdminContextProvider({});
        AccountSecurity::setLimitsForTests(std::nullopt);
        ::unsetenv(build::kDevServiceBaseUrlVariable);
    }

    // Can be called again in the middle of a test: the address is looked up for a call, not once
    // at the start, so the next call already goes to the new one.
    static void useServiceAt(const std::string& baseUrl) {
        ::setenv(build::kDevServiceBaseUrlVariable, baseUrl.c_str(), 1);
    }

    // Passing std::nullopt installs a provider that answers with no context. That differs from
    // having no provider, which is the state after SetUp, and the client has to refuse both.
    void provideContext(std::optional<PcAdminContext> context = PcAdminContext{
                            kAccountSecret, "Study PC", "admin-key-1"}) {
        // The context is copied into the lambda because the parameter is gone when the client
        // asks. A coroutine lambda reaches its captures through the closure object, so the closure
        // must stay alive until the awaitable has finished.
        AccountSecurity::setAdminContextProvider(
            [context]() -> asio::awaitable<std::optional<PcAdminContext>> { co_return context; });
    }

    // The answer stays in place for later requests until it is replaced, so one call can serve a
    // whole loop. An answer set with answerTargetWith() takes precedence for its own path.
    void answer(int status, const std::string& body) {
        service.answerWith(TestHttpsService::response(status, body));
    }

    template <typename T>
    T run(asio::awaitable<T> work) {
        // Twenty seconds lie well above the client's own limits in these tests, so a stalled
        // request ends with the client's timeout error and not with this bound.
        return test::runUntilDone(io, std::move(work), 20s);
    }

    // Catches everything, so that readable() and apiFailureOf() get the original exception with
    // its type intact. A call that succeeds is recorded as a test failure.
    template <typename T>
    std::exception_ptr errorOf(asio::awaitable<T> work) {
        try {
            run(std::move(work));
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the call succeeded";
        return {};
    }

    // The SecurityApiException the call fails with; a test failure for anything else.
    template <typename T>
    SecurityApiException apiFailureOf(asio::awaitable<T> work) {
        // Rethrows the stored exception to sort it by type. Any std::exception other than the
        // expected one is reported with its text, which shows what went wrong instead.
        try {
            std::rethrow_exception(errorOf(std::move(work)));
        } catch (const SecurityApiException& e) {
            return e;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "failed otherwise: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "failed with no exception at all";
        }
        // Reached after a recorded failure only. The status -1 matches no expected value, so the
        // comparisons that follow fail as well instead of passing by chance.
        return SecurityApiException(-1, "none", "none");
    }

    // Reads the fixture's store directly, past AccountSecurity, so a test can tell a proof that
    // was removed from one that is still there but no longer matches. It keeps reading this store
    // even if a test gives the client another one.
    std::optional<std::string> storedProof() {
        return run(store->read(AccountSecurity::kOfflineProofKey));
    }
};

void expectApiError(const SecurityApiException& e, int status, const std::string& code,
                    const std::string& message) {
    EXPECT_EQ(e.status(), status);
    EXPECT_EQ(e.code(), code);
    EXPECT_EQ(e.message(), message);
}

TEST_F(AccountSecurityTest, WithNobodySignedInEveryUserCallIsRefusedBeforeAnyConnection) {
    // With a context in place the admin calls cannot fail for lack of one, so the 401 they give
    // comes from the missing user.
    provideContext();
    session->uid.reset();
    for (const auto& operation : userOperations()) {
        SCOPED_TRACE(operation.name);
        expectApiError(apiFailureOf(operation.run()), 401, "sign_in", "Sign in to continue.");
    }
    // No session object at all must look the same to the caller as a session without a user.
    AccountSecurity::setUserSession(nullptr);
    expectApiError(apiFailureOf(AccountSecurity::status()), 401, "sign_in", "Sign in to continue.");
    // The refusal has to come before the token is requested, not just before the request is sent.
    EXPECT_EQ(session->tokenRequests, 0);
    EXPECT_EQ(service.connections(), 0u);
}

// Guards against reading anything merely similar to true as "enabled" or "verified". The text
// "true", the number 1, null, a missing member, a list and a body that is not JSON all give false,
// and none of them makes the call fail.
TEST_F(AccountSecurityTest, StatusIsTrueOnlyForJsonTrue) {
    struct Case {
        const char* body;
        MfaStatus expected;
    };
    const Case cases[] = {
        {R"({"enabled":true,"verified":true})", {true, true}},
        {R"({"enabled":true,"verified":false})", {true, false}},
        {R"({"verified":true})", {false, true}},
        {R"({"enabled":"true","verified":1})", {false, false}},
        {R"({"enabled":null})", {false, false}},
        {R"([true,true])", {false, false}},
        {"not json", {false, false}},
        {"", {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        answer(200, c.body);
        EXPECT_EQ(run(AccountSecurity::status()), c.expected);
    }
}

TEST_F(AccountSecurityTest, ReadsTheResultOfEachCall) {
    provideContext();

    answer(200, R"({"secret":"JBSWY3DP","uri":"otpauth://totp/quillarno:ann?secret=JBSWY3DP"})");
    EXPECT_EQ(run(AccountSecurity::beginSetup()),
              (MfaSetup{"JBSWY3DP", "otpauth://totp/quillarno:ann?secret=JBSWY3DP"}));

    // The codes are deliberately unsorted: the result has to keep the order of the answer.
    answer(200, R"({"recoveryCodes":["b-2","a-1","c-3"]})");
    EXPECT_EQ(run(AccountSecurity::enable("123456")),
              (std::vector<std::string>{"b-2", "a-1", "c-3"}));

    // The second entry has an id alone. Its name becomes "PC", its date the epoch and its online
    // flag false.
    answer(200, R"({"devices":[{"id":"pc-2","name":"Den","linkedAt":1700000000123,"online":true},)"
                R"({"id":"pc-1"}]})");
    EXPECT_EQ(run(AccountSecurity::listDevices()),
              (std::vector<LinkedPc>{{"pc-2", "Den", millis(1'700'000'000'123), true},
                                     {"pc-1", "PC", ServiceTime{}, false}}));

    // The fraction in lastSeen is cut off, so 2000.9 is read as 2000 ms. The second client checks
    // the defaults next to a full entry, which shows that nothing carries over from one to the
    // other.
    answer(200, R"({"clients":[{"id":"c-9","name":"Pixel","platform":"android","model":"P8",)"
                R"("osVersion":"14","appVersion":"2.7.26","firstSeen":1000,"lastSeen":2000.9,)"
                R"("lastIp":"203.0.113.5","removed":true,"online":false},{"id":"c-1"}]})");
    const std::vector<RemoteClient> clients = run(AccountSecurity::listClients());
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(clients[0], (RemoteClient{"c-9", "Pixel", "android", "P8", "14", "2.7.26",
                                        millis(1000), millis(2000), "203.0.113.5", true, false}));
    EXPECT_EQ(clients[1], clientWithId("c-1"));

    answer(200, R"({"profile":{"displayName":"Ann","avatarColor":3,"theme":"dark"}})");
    // Comparing the dumped text checks the order of the members too, which a comparison by value
    // might not.
    EXPECT_EQ(run(AccountSecurity::getProfile()).dump(),
              R"({"displayName":"Ann","avatarColor":3,"theme":"dark"})");
    // Uses the answer set for getProfile above: saveProfile reads its result from the same
    // "profile" member.
    EXPECT_EQ(run(AccountSecurity::saveProfile("Ann", 3, "dark")).dump(),
              R"({"displayName":"Ann","avatarColor":3,"theme":"dark"})");
    // An account without a profile gives an empty object, so callers need no separate null case. A
    // profile of another type is an error, as the next test shows.
    for (const char* body : {R"({})", R"({"profile":null})"}) {
        SCOPED_TRACE(body);
        answer(200, body);
        EXPECT_EQ(run(AccountSecurity::getProfile()), Json::object());
    }

    // Signed out on purpose: agentCapability has to succeed without a user.
    session->uid.reset();
    answer(200, R"({"capability":"cap-abc"})");
    EXPECT_EQ(run(AccountSecurity::agentCapability(kRelayId, "admin-key-1", service.baseUrl())),
              "cap-abc");
}

// Once the status is 200, a missing or mistyped member that the call depends on must surface as
// StoredTypeError rather than as an empty or partly filled result. One bad entry fails the whole
// list: in ["a",7] the valid "a" is not returned.
TEST_F(AccountSecurityTest, AnswersOfTheWrongShapeFailWithATypeError) {
    provideContext();
    struct Case {
        const char* name;
        const char* body;
        std::function<asio::awaitable<void>()> run;
    };
    const auto enable = []() -> asio::awaitable<void> { co_await AccountSecurity::enable("1"); };
    const auto clients = []() -> asio::awaitable<void> { co_await AccountSecurity::listClients(); };
    const auto devices = []() -> asio::awaitable<void> { co_await AccountSecurity::listDevices(); };
    const auto setup = []() -> asio::awaitable<void> { co_await AccountSecurity::beginSetup(); };
    const auto profile = []() -> asio::awaitable<void> { co_await AccountSecurity::getProfile(); };
    // The relay address must be the service's own to pass the vetting.
    const auto capability = []() -> asio::awaitable<void> {
        co_await AccountSecurity::agentCapability("r", "k", build::serviceBaseUrl());
    };
    const Case cases[] = {
        {"no recovery codes", "{}", enable},
        {"recovery codes as an object", R"({"recoveryCodes":{"a":"b"}})", enable},
        {"a recovery code that is a number", R"({"recoveryCodes":["a",7]})", enable},
        {"no clients", "{}", clients},
        {"clients null", R"({"clients":null})", clients},
        {"a client that is a text", R"({"clients":["c-1"]})", clients},
        {"a client without id", R"({"clients":[{"name":"Pixel"}]})", clients},
        {"a client with a numeric id", R"({"clients":[{"id":5}]})", clients},
        {"a client name that is a number", R"({"clients":[{"id":"c","name":1}]})", clients},
        {"a lastSeen that is a text", R"({"clients":[{"id":"c","lastSeen":"1"}]})", clients},
        {"devices as a text", R"({"devices":"pc-1"})", devices},
        {"a device without id", R"({"devices":[{"name":"Den"}]})", devices},
        {"setup without uri", R"({"secret":"JBSWY3DP"})", setup},
        {"setup secret null", R"({"secret":null,"uri":"otpauth://x"})", setup},
        {"profile as a list", R"({"profile":[1]})", profile},
        {"no capability", "{}", capability},
        {"capability as a number", R"({"capability":12})", capability},
    };
    // The link that every admin call makes first gets a plain success.
    service.answerTargetWith("/v1/devices/link", TestHttpsService::response(200, "{}"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(200, c.body);
        EXPECT_THROW(run(c.run()), StoredTypeError);
    }
}

TEST_F(AccountSecurityTest, SendsEachRequestWithTokenJsonTypeAndBodyInOrder) {
    struct Case {
        const char* name;
        std::function<asio::awaitable<void>()> run;
        const char* path;
        std::string body;
    };
    // The body carries the hash of the secret as relayId, although linkDevice is given the secret
    // itself. Sending the secret would make this comparison fail.
    const std::string linkBody =
        std::string(R"({"relayId":")") + kRelayId + R"(","name":"Study","adminKey":"key-1"})";
    // The enable call is missing because the shared answer below has no recoveryCodes, which
    // enable rejects. The admin calls send two requests and have their own test.
    const Case cases[] = {
        {"status", userOperations()[0].run, "/v1/2fa/status", "{}"},
        {"beginSetup", userOperations()[1].run, "/v1/2fa/setup", "{}"},
        {"verify", userOperations()[3].run, "/v1/2fa/verify", R"({"code":"123456"})"},
        {"disable", userOperations()[4].run, "/v1/2fa/disable", R"({"code":"123456"})"},
        {"linkDevice", userOperations()[8].run, "/v1/devices/link", linkBody},
        {"listDevices", userOperations()[9].run, "/v1/devices/list", "{}"},
        {"unlinkDevice", userOperations()[10].run, "/v1/devices/unlink", R"({"id":"pc-1"})"},
        {"getProfile", userOperations()[11].run, "/v1/profile/get", "{}"},
        {"saveProfile", userOperations()[12].run, "/v1/profile/save",
         R"({"displayName":"Ann","avatarColor":3,"theme":"dark"})"},
    };
    // Valid enough for every reader above.
    answer(200, R"({"secret":"s","uri":"u","devices":[]})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting from here shows that a call sends exactly one request, so a hidden retry or an
        // extra link request would be noticed.
        const std::size_t before = service.received().size();
        run(c.run());
        ASSERT_EQ(service.received().size(), before + 1);
        const auto& sent = service.received().back();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.target, c.path);
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.header("authorization"), "Bearer token-1");
        // The headers are counted as well as compared, since a header sent twice could still show
        // the right value.
        EXPECT_EQ(sent.count("authorization"), 1u);
        EXPECT_EQ(sent.header("content-type"), "application/json; charset=utf-8");
        EXPECT_EQ(sent.count("content-length"), 1u);
        // The length is in bytes of the body, "{}" giving 2.
        EXPECT_EQ(sent.header("content-length"), std::to_string(c.body.size()));
    }
}

// An admin call consists of two requests on the wire: it links this PC, then sends its own request
// with the relay id and admin key as proof. The order matters, because the service is asked to
// accept a proof that the link has just registered.
TEST_F(AccountSecurityTest, AdminCallsLinkThisPcFirstAndSendItsProof) {
    provideContext(PcAdminContext{kAccountSecret, "Study PC", "admin-key-1"});
    answer(200, R"({"clients":[]})");
    const std::string link = std::string(R"({"relayId":")") + kRelayId +
                             R"(","name":"Study PC","adminKey":"admin-key-1"})";
    // Left without its closing brace so that each case can append its own members: listClients
    // adds just "}", the other two add the id first.
    const std::string proof =
        std::string(R"({"relayId":")") + kRelayId + R"(","adminKey":"admin-key-1")";
    struct Case {
        const char* name;
        std::function<asio::awaitable<void>()> run;
        const char* path;
        std::string body;
    };
    const Case cases[] = {
        {"listClients", userOperations()[5].run, "/v1/clients/list", proof + "}"},
        {"removeClient", userOperations()[6].run, "/v1/clients/remove", proof + R"(,"id":"c1"})"},
        {"restoreClient", userOperations()[7].run, "/v1/clients/restore", proof + R"(,"id":"c1"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = service.received().size();
        run(c.run());
        // Two requests for every call, including the second and third: the link is repeated and
        // not remembered from an earlier call.
        ASSERT_EQ(service.received().size(), before + 2);
        const auto& first = service.received()[before];
        const auto& second = service.received()[before + 1];
        EXPECT_EQ(first.target, "/v1/devices/link");
        EXPECT_EQ(first.body, link);
        EXPECT_EQ(second.target, c.path);
        EXPECT_EQ(second.body, c.body);
        EXPECT_EQ(second.header("authorization"), "Bearer token-1");
    }
}

// The error of the link is passed on unchanged, and the request that was to follow is not sent.
// Without that stop the caller would see a later, less telling error.
TEST_F(AccountSecurityTest, AFailedLinkEndsTheAdminCall) {
    provideContext();
    answer(200, R"({"clients":[]})");
    service.answerTargetWith("/v1/devices/link",
                             TestHttpsService::response(
                                 409, R"({"code":"owned_by_other","error":"Linked elsewhere."})"));
    expectApiError(apiFailureOf(AccountSecurity::listClients()), 409, "owned_by_other",
                   "Linked elsewhere.");
    // The one request received is the link, so /v1/clients/list was never asked.
    ASSERT_EQ(service.received().size(), 1u);
    EXPECT_EQ(service.received()[0].target, "/v1/devices/link");
}

TEST_F(AccountSecurityTest, AdminCallsWithoutAContextOfThisPcAreRefusedLocally) {
    // The first check runs with no provider at all, as SetUp leaves it. The loop then repeats the
    // refusal with a provider that returns nothing.
    const std::string sentence =
        "Devices can be viewed and removed only from the quillarno app on the PC they control.";
    expectApiError(apiFailureOf(AccountSecurity::listClients()), 403, "pc_only", sentence);
    provideContext(std::nullopt);
    for (const auto& operation : userOperations()) {
        const std::string name = operation.name;
        if (name == "listClients" || name == "removeClient" || name == "restoreClient") {
            SCOPED_TRACE(name);
            expectApiError(apiFailureOf(operation.run()), 403, "pc_only", sentence);
        }
    }
    EXPECT_EQ(service.connections(), 0u);
}

// Success means exactly 200. Other 2xx codes fail too, even with a body that would otherwise be
// readable, and a redirect is reported instead of followed.
TEST_F(AccountSecurityTest, AnythingButStatus200IsAFailureWithTheServiceTexts) {
    struct Case {
        int status;
        std::string body;
        std::string code;
        std::string message;
    };
    // Code and message fall back independently. A 400 with only a code keeps "bad_code" and gets
    // "The request failed (400).", while a 403 with only a text keeps the text and gets the code
    // "error". Null counts as missing, and a body that is not a JSON object supplies neither.
    const Case cases[] = {
        {201, R"({"enabled":true})", "error", "The request failed (201)."},
        {204, "", "error", "The request failed (204)."},
        {302, R"({"location":"https://elsewhere.example"})", "error", "The request failed (302)."},
        {500, R"({"code":"internal","error":"The service is down."})", "internal",
         "The service is down."},
        {500, "<html>Internal Server Error</html>", "error", "The request failed (500)."},
        {400, R"({"code":"bad_code"})", "bad_code", "The request failed (400)."},
        {403, R"({"error":"Not yours."})", "error", "Not yours."},
        {404, R"({"code":null,"error":null})", "error", "The request failed (404)."},
        {502, R"(["code","error"])", "error", "The request failed (502)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        answer(c.status, c.body);
        expectApiError(apiFailureOf(AccountSecurity::status()), c.status, c.code, c.message);
    }
}

// A code or error member that is present but not a text is not replaced by the fallback: the call
// fails with StoredTypeError, and the status is not reported as a SecurityApiException.
TEST_F(AccountSecurityTest, BadTextsInAnAnswerAreTypeOrFormatErrors) {
    for (const char* body : {R"({"code":42,"error":"x"})", R"({"code":"x","error":{"m":1}})",
                             R"({"code":["x"]})", R"({"error":false})"}) {
        SCOPED_TRACE(body);
        answer(500, body);
        EXPECT_THROW(run(AccountSecurity::status()), StoredTypeError);
    }
    // The encoding is checked for successes and failures alike. The bad bytes sit in a member that
    // status() does not use, so the check covers the whole body and not just the values read.
    for (int status : {200, 500}) {
        SCOPED_TRACE(status);
        answer(status, "{\"enabled\":true,\"name\":\"\xff\xfe\"}");
        EXPECT_THROW(run(AccountSecurity::status()), FormatError);
    }
}

TEST_F(AccountSecurityTest, ARequestTextThatIsNotUtf8IsRefusedBeforeSending) {
    // The byte C3 opens a two-byte UTF-8 sequence and nothing follows it, so the text ends in the
    // middle of a character.
    EXPECT_THROW(run(AccountSecurity::saveProfile("Ann\xc3", 1, "dark")), FormatError);
    EXPECT_TRUE(service.received().empty());
}

TEST_F(AccountSecurityTest, AgentCapabilityNeedsNoUserAndSendsNoAuthorization) {
    session->uid.reset();
    answer(200, R"({"capability":"cap-1"})");
    // The relay address is given as wss while the service's own is https. Both name the same host
    // and port, which is what counts here.
    EXPECT_EQ(run(AccountSecurity::agentCapability(
                  kRelayId, "admin-key-1", "wss://127.0.0.1:" + std::to_string(service.port()))),
              "cap-1");
    ASSERT_EQ(service.received().size(), 1u);
    const auto& sent = service.received()[0];
    EXPECT_EQ(sent.target, "/v1/agent-session");
    EXPECT_EQ(sent.body,
              std::string(R"({"relayId":")") + kRelayId + R"(","adminKey":"admin-key-1"})");
    EXPECT_EQ(sent.count("authorization"), 0u);
    EXPECT_EQ(sent.header("content-type"), "application/json; charset=utf-8");
    // Not even asked for: a token request would fail or prompt where no user is signed in.
    EXPECT_EQ(session->tokenRequests, 0);
}

// The relay address must point to the same host and port as the service, over an encrypted scheme.
// Anything else is refused with status 0, which marks an error that did not come from an HTTP
// answer.
TEST_F(AccountSecurityTest, AgentCapabilityVetsTheRelayAddressBeforeAnyConnection) {
    const std::string port = std::to_string(service.port());
    answer(200, R"({"capability":"cap-1"})");
    // Accepted variants: wss or https, a path, capital letters in the scheme and surrounding
    // spaces.
    for (const std::string& relay :
         std::vector<std::string>{"wss://127.0.0.1:" + port, "https://127.0.0.1:" + port + "/x",
                                  " WSS://127.0.0.1:" + port + " "}) {
        SCOPED_TRACE(relay);
        EXPECT_EQ(run(AccountSecurity::agentCapability("r", "k", relay)), "cap-1");
    }
    // Taken after the accepted calls, which did connect. The refused ones below must leave the
    // number as it is.
    const std::size_t connected = service.connections();
    // Without a port, wss means 443 and so a different service. "localhost" is refused although it
    // usually leads to the same machine, because host names are compared and not resolved. A query
    // or user part is refused even when host and port match.
    for (const std::string& relay : std::vector<std::string>{
             std::string("wss://127.0.0.1"), "wss://127.0.0.1:8443", "wss://localhost:" + port,
             "http://127.0.0.1:" + port, "ws://127.0.0.1:" + port,
             "wss://127.0.0.1:" + port + "/?x=1", "wss://user@127.0.0.1:" + port, std::string()}) {
        SCOPED_TRACE(relay);
        expectApiError(apiFailureOf(AccountSecurity::agentCapability("r", "k", relay)), 0,
                       "untrusted_service", "The quillarno service address is not trusted.");
    }
    EXPECT_EQ(service.connections(), connected);
}

// The service's own address gets the same scrutiny as a relay address: plain http is refused even
// for the local machine, and so is an address with a query.
TEST_F(AccountSecurityTest, AnUntrustedBaseAddressIsRefusedBeforeAnyConnection) {
    for (const std::string& base :
         std::vector<std::string>{"http://127.0.0.1:" + std::to_string(service.port()),
                                  service.baseUrl() + "/?key=1", std::string()}) {
        SCOPED_TRACE(base);
        useServiceAt(base);
        expectApiError(apiFailureOf(AccountSecurity::status()), 0, "untrusted_service",
                       "The quillarno service address is not trusted.");
    }
    EXPECT_EQ(service.connections(), 0u);
}

// Null is treated like a missing member except for the id, which is required. The name defaults to
// "Phone" for a client and to "PC" for a linked computer; other texts become empty.
TEST(RemoteClientJson, MissingAndNullMembersTakeTheirDefaults) {
    EXPECT_EQ(RemoteClient::fromJson(Json::parse(R"({"id":"c"})")),
              (RemoteClient{"c", "Phone", "", "", "", "", ServiceTime{}, ServiceTime{}, "", false,
                            false}));
    EXPECT_EQ(RemoteClient::fromJson(Json::parse(
                  R"({"id":"c","name":null,"platform":null,"lastSeen":null,"removed":null})")),
              clientWithId("c"));
    EXPECT_EQ(LinkedPc::fromJson(Json::parse(R"({"id":"p","name":null})")),
              (LinkedPc{"p", "PC", ServiceTime{}, false}));
    // The default date is the epoch itself, so a missing date and a sent 0 cannot be told apart
    // after reading.
    EXPECT_EQ(ServiceTime{}.time_since_epoch().count(), 0);
}

// Fractions are cut toward zero, not rounded or floored: -1.9 gives -1, and 1700000000123.9 gives
// 1700000000123. The two largest values are the accepted limits, one on each side of zero.
TEST(RemoteClientJson, DatesAreWholeMillisecondsSinceTheEpoch) {
    struct Case {
        const char* value;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"1700000000123", 1'700'000'000'123},
        {"1700000000123.9", 1'700'000'000'123},
        {"-1.9", -1},
        {"0", 0},
        {"8640000000000000", 8'640'000'000'000'000},
        {"-8640000000000000", -8'640'000'000'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Json json = Json::parse(std::string(R"({"id":"p","linkedAt":)") + c.value + "}");
        EXPECT_EQ(LinkedPc::fromJson(json).linkedAt, millis(c.expected));
    }
    // The first value is one past the upper limit. The other two do not fit a signed 64-bit
    // integer, so the range has to be checked before the conversion, which would otherwise be
    // undefined or wrap around.
    for (const char* value : {"8640000000000001", "1e300", "18446744073709551615"}) {
        SCOPED_TRACE(value);
        const Json json = Json::parse(std::string(R"({"id":"p","firstSeen":)") + value + "}");
        EXPECT_THROW(RemoteClient::fromJson(json), FormatError);
    }
}

// Covers a missing id, members of the wrong type and a top-level value that is not an object.
TEST(RemoteClientJson, MembersOfTheWrongTypeFailTheRead) {
    for (const char* text : {R"({})", R"({"id":null})", R"({"id":7})", R"({"id":"c","name":1})",
                             R"({"id":"c","lastIp":false})", R"({"id":"c","firstSeen":"1"})",
                             R"({"id":"c","lastSeen":true})", R"("c")", R"([])"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(RemoteClient::fromJson(Json::parse(text)), StoredTypeError);
    }
    // The flags are the exception to the strict reading: anything but JSON true is false, and the
    // entry is still accepted.
    const Json odd = Json::parse(R"({"id":"c","removed":"true","online":1})");
    EXPECT_FALSE(RemoteClient::fromJson(odd).removed);
    EXPECT_FALSE(RemoteClient::fromJson(odd).online);
}

// The mark ties a user to one particular sign-in. It needs both parts, so a missing time, a
// missing user or a missing session gives no mark instead of half of one.
TEST_F(AccountSecurityTest, SignInMarkIsTheUserIdAndAuthenticationSeconds) {
    EXPECT_EQ(run(AccountSecurity::signInMark()), "uid-1:1700000000");
    session->authSeconds.reset();
    EXPECT_EQ(run(AccountSecurity::signInMark()), std::nullopt);
    session->authSeconds = 5;
    session->uid.reset();
    EXPECT_EQ(run(AccountSecurity::signInMark()), std::nullopt);
    AccountSecurity::setUserSession(nullptr);
    EXPECT_EQ(run(AccountSecurity::signInMark()), std::nullopt);
}

// The proof is the mark stored at the time of a successful check, and it holds while it equals the
// current mark. The steps build on each other: verify and enable store it, a new sign-in
// invalidates it and disable removes it.
TEST_F(AccountSecurityTest, OfflineProofHoldsForTheVerifiedSignInOnly) {
    EXPECT_FALSE(run(AccountSecurity::hasOfflineProof()));

    // A refused code must not leave a proof behind, or offline use would open after a wrong entry.
    answer(400, R"({"code":"invalid_code","error":"The code is wrong."})");
    EXPECT_THROW(run(AccountSecurity::verify("000000")), SecurityApiException);
    EXPECT_FALSE(run(AccountSecurity::hasOfflineProof()));

    answer(200, "{}");
    run(AccountSecurity::verify("123456"));
    EXPECT_TRUE(run(AccountSecurity::hasOfflineProof()));
    EXPECT_EQ(storedProof(), "uid-1:1700000000");

    // A new sign-in of the same user has a new authentication time.
    session->authSeconds = 1'700'000'500;
    // The stored text is still "uid-1:1700000000" while the current mark is "uid-1:1700000500", so
    // the two differ and the proof no longer counts.
    EXPECT_FALSE(run(AccountSecurity::hasOfflineProof()));
    answer(200, R"({"recoveryCodes":[]})");
    run(AccountSecurity::enable("123456"));
    EXPECT_TRUE(run(AccountSecurity::hasOfflineProof()));

    answer(200, "{}");
    run(AccountSecurity::disable("123456"));
    EXPECT_FALSE(run(AccountSecurity::hasOfflineProof()));
    // Disabling deletes the entry; it does not just stop matching.
    EXPECT_EQ(storedProof(), std::nullopt);

    run(AccountSecurity::rememberVerified());
    EXPECT_TRUE(run(AccountSecurity::hasOfflineProof()));
    run(AccountSecurity::forgetVerified());
    EXPECT_FALSE(run(AccountSecurity::hasOfflineProof()));
}

// With no mark there is nothing to compare later, so nothing is written. An empty entry could
// otherwise match another state without a mark.
TEST_F(AccountSecurityTest, OfflineProofIsNotKeptWithoutAMark) {
    session->authSeconds.reset();
    run(AccountSecurity::rememberVerified());
    EXPECT_EQ(storedProof(), std::nullopt);
    EXPECT_FALSE(run(AccountSecurity::hasOfflineProof()));

    session->authSeconds = 1'700'000'000;
    run(AccountSecurity::rememberVerified());
    // The authentication time stays the same, so the user id alone has to make the proof invalid.
    session->uid = "uid-2";
    EXPECT_FALSE(run(AccountSecurity::hasOfflineProof()));
}

// Remembering is a convenience on top of a check that has already succeeded, so a broken or absent
// store must not turn into an error for the caller. It shows up as "no proof" instead.
TEST_F(AccountSecurityTest, OfflineProofOperationsNeverFail) {
    // The store's folder cannot be created: a file stands in its place.
    test::writeFile(dir / "blocked", "not a folder");
    AccountSecurity::setSecureStore(
        std::make_shared<platform::SecureStore>(dir / "blocked" / "store.json", protector));
    EXPECT_NO_THROW(run(AccountSecurity::rememberVerified()));
    EXPECT_NO_THROW(run(AccountSecurity::forgetVerified()));
    EXPECT_FALSE(run(AccountSecurity::hasOfflineProof()));

    AccountSecurity::setSecureStore(nullptr);
    EXPECT_NO_THROW(run(AccountSecurity::rememberVerified()));
    EXPECT_NO_THROW(run(AccountSecurity::forgetVerified()));
    EXPECT_FALSE(run(AccountSecurity::hasOfflineProof()));
}

// The proof is stored first, and asserted, so that its absence afterwards is the work of
// signOutEverywhere() and not of a store that was empty all along.
TEST_F(AccountSecurityTest, SignOutEverywhereForgetsTheProofAndSignsOut) {
    run(AccountSecurity::rememberVerified());
    ASSERT_EQ(storedProof(), "uid-1:1700000000");
    run(signOutEverywhere());
    EXPECT_EQ(storedProof(), std::nullopt);
    EXPECT_EQ(session->signOuts, 1);
    EXPECT_EQ(session->currentUid(), std::nullopt);
}

// Reads the defaults directly, since SetUp has put shorter limits in force for the calls
// themselves.
TEST_F(AccountSecurityTest, DefaultLimitsAre8SecondsToConnectAnd15ForTheWholeAnswer) {
    const http::HttpsLimits limits = AccountSecurity::defaultLimits();
    EXPECT_EQ(limits.connectTimeout, 8s);
    EXPECT_EQ(limits.answerTimeout, 15s);
}

TEST_F(AccountSecurityTest, ReadableNamesARefusedConnection) {
    // A port on which nothing listens makes the system refuse the connection at once, so the test
    // does not depend on a timeout.
    const unsigned short port = test::closedLocalPort(io);
    useServiceAt("https://127.0.0.1:" + std::to_string(port));
    const std::string sentence = readable(errorOf(AccountSecurity::status()));
    EXPECT_EQ(sentence,
              "Could not connect to the quillarno service (127.0.0.1). Connection refused. Then "
              "try again.");
}

TEST_F(AccountSecurityTest, ReadableNamesAnUntrustedCertificate) {
    // The certificate names the right address and differs only in its issuer, so the failure comes
    // from the missing trust and not from a host name mismatch.
    TestHttpsService impostor(io, test::untrustedTestCa().issue("IP:127.0.0.1"));
    useServiceAt(impostor.baseUrl());
    EXPECT_EQ(readable(errorOf(AccountSecurity::status())), kTlsText);
    // The handshake fails before HTTP begins, so neither the token nor the body has left the
    // client.
    EXPECT_TRUE(impostor.received().empty());
}

TEST_F(AccountSecurityTest, ReadableNamesAServiceThatNeverAnswers) {
    http::HttpsLimits limits = AccountSecurity::defaultLimits();
    // Only the answer limit is shortened. The connection succeeds here, so this is the limit that
    // ends the call.
    limits.answerTimeout = 300ms;
    AccountSecurity::setLimitsForTests(limits);
    service.setMode(TestHttpsService::Mode::Silent);
    EXPECT_EQ(readable(errorOf(AccountSecurity::status())), kTimeoutText);
    // The request arrived once: after a timeout the client does not send it again.
    EXPECT_EQ(service.received().size(), 1u);
}

// The answer limit covers the whole answer and does not end with the arrival of the head. If it
// did, a service that stops in the middle of the body would keep the call waiting.
TEST_F(AccountSecurityTest, ReadableNamesAServiceThatStallsAfterItsHead) {
    http::HttpsLimits limits = AccountSecurity::defaultLimits();
    limits.answerTimeout = 300ms;
    AccountSecurity::setLimitsForTests(limits);
    service.answerWith(TestHttpsService::headThenStall());
    service.setMode(TestHttpsService::Mode::Stall);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(readable(errorOf(AccountSecurity::status())), kTimeoutText);
    // Three seconds leave room for a slow machine over the 300 ms limit, yet stay well below the
    // default of 15 s, so a limit that was not applied would show.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(service.received().size(), 1u);
}

TEST_F(AccountSecurityTest, ReadableNamesAnAnswerThatIsNotHttp) {
    service.answerWith("NOT HTTP\r\n\r\n");
    const std::string sentence = readable(errorOf(AccountSecurity::status()));
    const std::string prefix = "The quillarno service connection failed: ";
    // Only the beginning is fixed, because the rest is the error text of the HTTP library. The
    // size check below makes sure that some such text follows.
    EXPECT_EQ(sentence.rfind(prefix, 0), 0u) << sentence;
    EXPECT_GT(sentence.size(), prefix.size());
}

}  // namespace
}  // namespace tessaran::account
