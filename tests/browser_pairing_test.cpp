/*
 * Runs BrowserPairing, which answers a web page's request for the pairing code, against a local
 * HTTPS service whose prepared answer decides whether the page's user is authorised. The fixture
 * holds the settings store, the event loop and that service, and each call builds a new
 * BrowserPairing and runs its coroutine to the end on the shared loop. Settings and the service's
 * answer must be in place before the call. Afterwards a test looks both at the answer given to the
 * page and at the requests that reached the service. The last group repeats the main cases through
 * a running PowerAgent and a real socket.
 */
#include "app/pairing/browser_pairing.hpp"
#include "app/agent/power_agent.hpp"
#include "app/core/crypto.hpp"
#include "app/core/http/http_client.hpp"
#include "app/store/pairing_settings.hpp"
#include "support/async.hpp"
#include "support/fake_auto_start.hpp"
#include "support/fake_process_runner.hpp"
#include "support/plain_protector.hpp"
#include "support/temp_dir.hpp"
#include "support/test_https_service.hpp"
#include "support/test_secrets.hpp"

#include <gtest/gtest.h>
#include <boost/asio/ip/host_name.hpp>

namespace tessaran::agent {
namespace {

using test::kAccountSecret;

using namespace std::chrono_literals;
using Mode = test::TestHttpsService::Mode;
using test::TestHttpsService;

// sha256sum of the secret's text.
constexpr const char* kRelayId = "ed38ffbb39e5066d97e2c6c363ed224ee0c9653e351ed44cd19e121140df189b";

// Tests compare this list as a whole, so a missing, extra or reordered header fails them. The
// origin is echoed instead of a wildcard, which is why vary names Origin: a cache must not give
// one origin's answer to another.
http::HeaderList crossOriginHeaders(const std::string& origin) {
    return {{"access-control-allow-origin", origin},
            {"vary", "Origin"},
            {"access-control-allow-methods", "GET, OPTIONS"},
            {"access-control-allow-headers", "content-type, authorization"},
            {"Access-Control-Allow-Private-Network", "true"},
            {"cache-control", "no-store"}};
}

// Member order matters: the store lies inside dir, and the service is built from io and ca, so
// those must be declared first and are destroyed last.
struct BrowserPairingTest : ::testing::Test {
    const test::TestCa& ca = test::trustedTestCa();
    test::TempDir dir;
    ConfigStore store{dir / "Tessaran"};
    boost::asio::io_context io;
    // The certificate covers both the name and the address, so a test can reach one service under
    // two base URLs, which are two different origins.
    TestHttpsService service{io, ca.issue("DNS:localhost,IP:127.0.0.1")};

    // Short limits keep the failure tests quick. Connecting and waiting for an answer take at most
    // 2s + 300ms = 2.3s together, which stays under the 3s that the transport test allows.
    BrowserPairingOptions options(std::string baseUrl) const {
        BrowserPairingOptions o;
        o.serviceBaseUrl = std::move(baseUrl);
        o.limits.connectTimeout = 2s;
        o.limits.answerTimeout = 300ms;
        return o;
    }
    BrowserPairingOptions options() const { return options(service.baseUrl()); }
    // The service's base URL has no path and no trailing slash, so it can stand as the Origin
    // header unchanged.
    std::string origin() const { return service.baseUrl(); }

    // Runs the save to its end on the test's loop, so the next call already sees the new name and
    // relay address.
    void saveSettings(std::string name, std::string relay = "") {
        test::runUntilDone(io,
                           savePairingSettings(store, "", "", std::move(name), std::move(relay)));
    }

    // Builds the request as a server would hand it over, without a socket. An empty origin leaves
    // the Origin header out. For authorization, nullopt leaves the header out while an empty
    // string sends it with no value, and the two are tested apart.
    static http::Request request(std::string method, std::string origin,
                                 std::optional<std::string> authorization = "Bearer token-1",
                                 std::string peer = "127.0.0.1") {
        http::Request r;
        r.method = std::move(method);
        // No parser runs here to split the target, so target and path are both filled in.
        r.target = r.path = "/v1/browser-pairing";
        if (!origin.empty()) {
            r.headers.emplace_back("origin", std::move(origin));
        }
        if (authorization) {
            r.headers.emplace_back("authorization", std::move(*authorization));
        }
        r.peer = std::move(peer);
        return r;
    }
    http::Request get(std::optional<std::string> authorization = "Bearer token-1") const {
        return request("GET", origin(), std::move(authorization));
    }

    // Each call gets its own BrowserPairing, so only the store and the service carry anything from
    // one request to the next. The object outlives its coroutine because runUntilDone returns only
    // after the answer is there.
    http::Response call(http::Request r, BrowserPairingOptions o) {
        BrowserPairing pairing(store, std::move(o));
        return test::runUntilDone(io, pairing.handle(std::move(r), kAccountSecret), 10s);
    }
    http::Response call(http::Request r) { return call(std::move(r), options()); }

    void authorise() {
        service.answerWith(TestHttpsService::response(200, R"({"authorized":true})"));
    }

    // The pairing code of a granted answer, as its JSON object.
    static Json pairingCodeOf(const http::Response& response) {
        // The answer is JSON whose "pairing" value is a string, and that string holds a second
        // JSON object after a prefix, hence two rounds of parsing.
        const std::string code = Json::parse(response.body).at("pairing").get<std::string>();
        // ASSERT macros need a function that returns void, so a wrong prefix is only recorded here
        // and parsing goes on.
        EXPECT_TRUE(code.starts_with("TESSARAN1:")) << code;
        // "TESSARAN1:" is 10 characters long, so the JSON object starts at index 10.
        return Json::parse(code.substr(10));
    }
};

TEST_F(BrowserPairingTest, AuthorisedUserGetsThePairingCode) {
    saveSettings("Study PC");
    authorise();

    // The extra blanks around the token must be trimmed: the service is expected to receive
    // exactly "Bearer token-1" below.
    const auto response = call(get("Bearer  token-1  "));

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(response.headers, crossOriginHeaders(origin()));
    // The raw text is compared as well as the parsed one, which fixes the order of name and secret
    // and the escaping of the inner quotes.
    EXPECT_EQ(response.body, std::string(R"({"pairing":"TESSARAN1:{\"name\":\"Study PC\",)") +
                                 R"(\"secret\":\")" + kAccountSecret + R"(\"}"})");
    const Json code = pairingCodeOf(response);
    EXPECT_EQ(code.at("name"), "Study PC");
    EXPECT_EQ(code.at("secret"), kAccountSecret);

    // ASSERT stops the test here if nothing was received, since indexing an empty list would be
    // undefined behaviour.
    ASSERT_EQ(service.received().size(), 1u);
    const auto& sent = service.received()[0];
    // The service learns only the SHA-256 of the secret, in hex, and never the secret itself.
    // Comparing the whole body shows that nothing else is sent along.
    const std::string body = std::string(R"({"relayId":")") + kRelayId + "\"}";
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/v1/browser-pairing");
    EXPECT_EQ(sent.header("authorization"), "Bearer token-1");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    // The length must appear once and match the body, because a repeated content-length makes the
    // end of a request ambiguous.
    EXPECT_EQ(sent.count("content-length"), 1u);
    EXPECT_EQ(sent.header("content-length"), std::to_string(body.size()));
    EXPECT_EQ(sent.body, body);
}

TEST_F(BrowserPairingTest, PathOfTheBaseUrlIsReplacedAndTheHostNameServesWhenNoNameIsSet) {
    // A name made only of blanks counts as not set, so the pairing code falls back to the
    // computer's host name.
    saveSettings("   ");
    authorise();
    // By name this time, with a path that the call must not keep.
    auto o = options(service.baseUrl("localhost") + "/ignored/path");
    auto r = request("GET", service.baseUrl("localhost"));

    const auto response = call(std::move(r), o);

    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(pairingCodeOf(response).at("name"), boost::asio::ip::host_name());
    ASSERT_EQ(service.received().size(), 1u);
    EXPECT_EQ(service.received()[0].target, "/v1/browser-pairing");
}

TEST_F(BrowserPairingTest, WrongPeerOrOriginIsRefusedWithoutCrossOriginHeaders) {
    // The service would grant whatever reached it, so each 403 below must come from the agent's
    // own checks.
    authorise();
    struct Case {
        std::string peer;
        std::string origin;
    };
    const std::string port = std::to_string(service.port());
    const Case cases[] = {
        {"127.0.0.1", "https://evil.example"},
        {"127.0.0.1", ""},
        {"127.0.0.1", origin() + "/"},
        {"127.0.0.1", "http://127.0.0.1:" + port},
        {"127.0.0.1", "HTTPS://127.0.0.1:" + port},
        {"127.0.0.1", "https://localhost:" + port},
        {"192.168.1.20", origin()},
        {"10.0.0.2", origin()},
        {"::ffff:192.168.1.20", origin()},
        {"fe80::1", origin()},
        {"unknown", origin()},
        {"", origin()},
    };
    for (const auto& c : cases) {
        // A preflight must be refused just like the real request, or it would tell a foreign page
        // that the endpoint accepts it.
        for (const char* method : {"GET", "OPTIONS"}) {
            SCOPED_TRACE(c.peer + " " + c.origin + " " + method);
            const auto response = call(request(method, c.origin, "Bearer token-1", c.peer));
            EXPECT_EQ(response.status, 403);
            // Without these headers the browser keeps the answer from the page. Refusals that come
            // after the origin check do carry them.
            EXPECT_TRUE(response.headers.empty());
            EXPECT_TRUE(response.body.empty());
        }
    }
    EXPECT_TRUE(service.received().empty());
}

TEST_F(BrowserPairingTest, EveryLoopbackAddressCounts) {
    // The whole 127.x.x.x range counts, as do the IPv6 loopback and an IPv4 loopback address
    // written in its IPv6-mapped form.
    for (const char* peer : {"127.0.0.1", "127.8.9.10", "::1", "::ffff:127.0.0.1"}) {
        SCOPED_TRACE(peer);
        // A preflight needs neither a token nor the service, so the status depends on the peer and
        // origin checks alone.
        const auto response = call(request("OPTIONS", origin(), std::nullopt, peer));
        EXPECT_EQ(response.status, 204);
        EXPECT_EQ(response.headers, crossOriginHeaders(origin()));
    }
}

TEST_F(BrowserPairingTest, PreflightAndOtherMethods) {
    authorise();
    // Browsers send preflights without the Authorization header, so a missing token must not
    // matter here.
    const auto preflight = call(request("OPTIONS", origin(), std::nullopt));
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.headers, crossOriginHeaders(origin()));
    EXPECT_TRUE(preflight.body.empty());
    // These requests carry a good token and origin, so the method alone causes the 405. HEAD is
    // refused too, although GET is allowed.
    for (const char* method : {"POST", "PUT", "DELETE", "HEAD"}) {
        SCOPED_TRACE(method);
        const auto response = call(request(method, origin()));
        EXPECT_EQ(response.status, 405);
        EXPECT_EQ(response.headers, crossOriginHeaders(origin()));
        EXPECT_TRUE(response.body.empty());
    }
    EXPECT_TRUE(service.received().empty());
}

TEST_F(BrowserPairingTest, BadTokenIsRefusedWithoutAskingTheService) {
    authorise();
    // The scheme must be written exactly "Bearer" with a blank after it and nothing before it, and
    // something other than blanks must follow. The last case is one character over the limit of
    // 8192.
    const std::optional<std::string> tokens[] = {
        std::nullopt,     "",
        "Bearer ",        "Bearer     ",
        "bearer token-1", "BEARER token-1",
        "Basic token-1",  " Bearer token-1",
        "Bearertoken-1",  "Bearer " + std::string(8193, 'a'),
    };
    for (const auto& token : tokens) {
        // Cut to 20 characters so that the oversized token doesn't flood the failure message.
        SCOPED_TRACE(token.value_or("(none)").substr(0, 20));
        const auto response = call(get(token));
        EXPECT_EQ(response.status, 403);
        // The origin was accepted, so the refusal keeps the headers and the page can read the
        // status.
        EXPECT_EQ(response.headers, crossOriginHeaders(origin()));
        EXPECT_TRUE(response.body.empty());
    }
    EXPECT_TRUE(service.received().empty());

    // The longest token allowed still goes through.
    const std::string longest(8192, 'a');
    // The limit counts the token alone: this header value is 8192 characters plus the seven of
    // "Bearer ".
    EXPECT_EQ(call(get("Bearer " + longest)).status, 200);
    ASSERT_EQ(service.received().size(), 1u);
    EXPECT_EQ(service.received()[0].header("authorization"), "Bearer " + longest);
}

TEST_F(BrowserPairingTest, AllowedOriginComesFromTheBaseUrl) {
    struct Case {
        std::string url;
        std::optional<std::string> origin;
    };
    // The origin keeps the scheme, the host in lower case and a port only if it isn't the scheme's
    // default. So 443 disappears for https and wss but stays for http, whose default is 80. Path,
    // query and fragment are dropped. Ports 0 and 99999 are out of range and give no origin, while
    // a colon with no number after it means the default port.
    const Case cases[] = {
        {"https://svc.example", "https://svc.example"},
        {"https://svc.example/", "https://svc.example"},
        {"https://svc.example:443", "https://svc.example"},
        {"https://SVC.Example:8443/any/path?q=1#f", "https://svc.example:8443"},
        {"http://svc.example:80", "http://svc.example"},
        {"http://svc.example:443", "http://svc.example:443"},
        {"wss://svc.example:443", "wss://svc.example"},
        {"https://[::1]:8443", "https://[::1]:8443"},
        {"https://svc.example:99999", std::nullopt},
        {"https://svc.example:0", std::nullopt},
        {"https://svc.example:", "https://svc.example"},
        {"https://", std::nullopt},
        {"svc.example", std::nullopt},
        {"/just/a/path", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(originOf(c.url), c.origin);
    }

    // An explicit default port allows what a browser sends, and only that.
    const auto o = options("https://svc.example:443");
    EXPECT_EQ(call(request("OPTIONS", "https://svc.example"), o).status, 204);
    EXPECT_EQ(call(request("OPTIONS", "https://svc.example:443"), o).status, 403);
}

TEST_F(BrowserPairingTest, RelayAddressStandsInForTheOriginOnly) {
    // The blanks around the relay address must be trimmed, or the preflight below would not match
    // it.
    saveSettings("PC", " https://relay.example ");
    authorise();
    // An empty service address is what brings the saved relay address into play.
    const auto preflight = call(request("OPTIONS", "https://relay.example"), options(""));
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.headers, crossOriginHeaders("https://relay.example"));

    // Without a service address nothing is asked and nothing is granted.
    const auto response = call(request("GET", "https://relay.example"), options(""));
    EXPECT_EQ(response.status, 403);
    EXPECT_EQ(response.headers, crossOriginHeaders("https://relay.example"));
    EXPECT_TRUE(service.received().empty());

    // A configured service address wins over the relay address.
    EXPECT_EQ(call(request("OPTIONS", "https://relay.example")).status, 403);
}

TEST_F(BrowserPairingTest, NothingIsAllowedWithoutAnyAddress) {
    // Browsers send the text "null" as the origin of pages without one of their own, such as
    // sandboxed frames. It must not match an allowed origin that is missing.
    const auto response = call(request("OPTIONS", "null"), options(""));
    EXPECT_EQ(response.status, 403);
    EXPECT_TRUE(response.headers.empty());
}

TEST_F(BrowserPairingTest, ServiceAddressMustBeHttps) {
    authorise();
    // The plain address is also the request's origin, so the origin check passes and the refusal
    // still carries the headers. The empty received list shows that the token was not sent over
    // plain HTTP.
    const std::string plain = "http://127.0.0.1:" + std::to_string(service.port());
    const auto response = call(request("GET", plain), options(plain));
    EXPECT_EQ(response.status, 403);
    EXPECT_EQ(response.headers, crossOriginHeaders(plain));
    EXPECT_TRUE(service.received().empty());
}

TEST_F(BrowserPairingTest, ServiceVerdicts) {
    saveSettings("PC");
    const std::string location = service.baseUrl() + "/elsewhere";
    struct Case {
        const char* name;
        std::string answer;
        int status;
    };
    // Only status 200 with a JSON object whose "authorized" is the boolean true grants the code.
    // Any other answer that parses as JSON is a refusal, 403, and one that doesn't parse is a
    // failed call, 400, whatever its status. So a 401 with a JSON error gives 403, but a 401 with
    // an empty body gives 400. A stray byte that isn't UTF-8 makes the text unparsable even though
    // it claims authorisation.
    const Case cases[] = {
        {"authorized", TestHttpsService::response(200, R"({"authorized":true})"), 200},
        {"authorized false", TestHttpsService::response(200, R"({"authorized":false})"), 403},
        {"authorized as text", TestHttpsService::response(200, R"({"authorized":"true"})"), 403},
        {"authorized as number", TestHttpsService::response(200, R"({"authorized":1})"), 403},
        {"no authorized", TestHttpsService::response(200, R"({"ok":true})"), 403},
        {"array", TestHttpsService::response(200, "[true]"), 403},
        {"bare true", TestHttpsService::response(200, "true"), 403},
        {"401 with JSON", TestHttpsService::response(401, R"({"error":"sign_in"})"), 403},
        {"403 claiming authorized", TestHttpsService::response(403, R"({"authorized":true})"), 403},
        {"redirect with JSON", TestHttpsService::response(302, "{}", {{"Location", location}}),
         403},
        {"redirect without body", TestHttpsService::response(302, "", {{"Location", location}}),
         400},
        {"401 without body", TestHttpsService::response(401, ""), 400},
        {"not JSON", TestHttpsService::response(200, "<html>ok</html>"), 400},
        {"empty", TestHttpsService::response(200, ""), 400},
        {"not UTF-8", TestHttpsService::response(200, "{\"authorized\":true,\"x\":\"\xff\"}"), 400},
    };
    // The service's list of received requests grows through the whole loop, so the expected size
    // has to grow with it.
    std::size_t calls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.answerWith(c.answer);
        const auto response = call(get());
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.headers, crossOriginHeaders(origin()));
        // Only a granted answer has a body; a refused or failed one must be empty.
        EXPECT_EQ(response.body.empty(), c.status != 200);
        // One call each: a redirect is never followed.
        EXPECT_EQ(service.received().size(), ++calls);
    }
}

TEST_F(BrowserPairingTest, TransportFailuresAnswer400WithCrossOriginHeaders) {
    // Two certificate faults, kept apart: here the address is right but the issuer isn't trusted,
    // and in the next service the issuer is trusted but the name belongs to another host.
    test::TestHttpsService untrusted(io, test::untrustedTestCa().issue("IP:127.0.0.1"));
    test::TestHttpsService otherHost(io, ca.issue("DNS:service.example"));
    const std::string closed = "https://127.0.0.1:" + std::to_string(test::closedLocalPort(io));
    struct Case {
        const char* name;
        std::string baseUrl;
        Mode mode;
    };
    const Case cases[] = {
        {"nothing listens", closed, Mode::Answer},
        {"never answers", service.baseUrl(), Mode::Silent},
        {"hangs up", service.baseUrl(), Mode::HangUp},
        {"untrusted certificate", untrusted.baseUrl(), Mode::Answer},
        {"certificate for another host", otherHost.baseUrl(), Mode::Answer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode applies to the fixture's service only, so it has no effect in the cases that
        // use another base URL.
        service.setMode(c.mode);
        const auto started = std::chrono::steady_clock::now();
        // Each base URL also serves as the request's origin, so the request passes the origin
        // check and fails at the connection.
        const auto response = call(request("GET", c.baseUrl), options(c.baseUrl));
        EXPECT_EQ(response.status, 400);
        EXPECT_EQ(response.headers, crossOriginHeaders(c.baseUrl));
        EXPECT_TRUE(response.body.empty());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    }
    // The TLS handshake must fail before any request is written, so neither service gets to see
    // the token.
    EXPECT_TRUE(untrusted.received().empty());
    EXPECT_TRUE(otherHost.received().empty());
}

TEST(BrowserPairingDefaults, UseTheBuiltInAddressAndTheDescribedTimeouts) {
    // The fixture replaces both limits with much shorter ones, so no other test here would notice
    // a change to these defaults.
    const auto options = builtInBrowserPairingOptions();
    EXPECT_EQ(options.limits.connectTimeout, 8s);
    EXPECT_EQ(options.limits.answerTimeout, 12s);
}

// Through a real socket: the agent's server keeps the headers on every answer.
struct BrowserPairingAgentTest : BrowserPairingTest {
    // The agent is declared after the fakes it is given, so it is destroyed before them.
    test::PlainProtector protector;
    test::FakeProcessRunner runner;
    test::FakeAutoStart autoStart;
    std::unique_ptr<PowerAgent> agent;
    std::string secret;

    // With port 0 the system picks a free port, which fetch() later asks the agent for.
    // ASSERT_TRUE needs a function that returns void, so the secret is passed on through the
    // member.
    void startAgent(std::string baseUrl) {
        AgentServices services{.config = store,
                               .protector = protector,
                               .runner = runner,
                               .autoStart = autoStart,
                               .localIpv4s = [] { return std::vector<std::string>{}; },
                               .powerCommand = platform::windowsPowerCommand,
                               .announce = nullptr,
                               .port = 0,
                               .discoveryPort = 0,
                               .clock = nullptr,
                               .browserPairing = options(std::move(baseUrl))};
        agent = std::make_unique<PowerAgent>(io.get_executor(), std::move(services));
        // The secret is created in the store before the agent starts, and the same value is kept
        // for the tests to compare with.
        secret = test::runUntilDone(io, Secrets(store, protector).readOrCreateSecret());
        test::runUntilDone(io, agent->ensureStarted(secret));
        ASSERT_TRUE(agent->serving());
    }

    http::ClientResponse fetch(const std::string& origin) {
        http::ClientRequest r;
        r.method = "GET";
        r.target = "/v1/browser-pairing";
        r.headers = {{"Origin", origin}, {"Authorization", "Bearer token-1"}};
        return test::runUntilDone(io, http::fetch("127.0.0.1", agent->port(), r), 10s);
    }
};

TEST_F(BrowserPairingAgentTest, GrantsTheAgentsSecretOverHttp) {
    saveSettings("Study PC");
    authorise();
    startAgent(service.baseUrl());

    const auto response = fetch(origin());

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("access-control-allow-origin"), origin());
    EXPECT_EQ(response.header("access-control-allow-private-network"), "true");
    EXPECT_EQ(response.header("cache-control"), "no-store");
    const Json code =
        Json::parse(Json::parse(response.body).at("pairing").get<std::string>().substr(10));
    EXPECT_EQ(code.at("name"), "Study PC");
    EXPECT_EQ(code.at("secret"), secret);
    ASSERT_EQ(service.received().size(), 1u);
    // The secret is made at run time, so the expected relayId is computed from it here instead of
    // being a constant.
    EXPECT_EQ(Json::parse(service.received()[0].body).at("relayId"),
              crypto::toHex(crypto::sha256(secret)));
}

TEST_F(BrowserPairingAgentTest, FailedServiceCallKeepsTheHeadersThroughTheServer) {
    const std::string closed = "https://127.0.0.1:" + std::to_string(test::closedLocalPort(io));
    // Nothing listens at this address, so the service call fails, yet the address still defines
    // the allowed origin.
    startAgent(closed);

    const auto response = fetch(closed);

    EXPECT_EQ(response.status, 400);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(response.header("access-control-allow-origin"), closed);
    EXPECT_EQ(response.header("vary"), "Origin");
    EXPECT_EQ(response.header("access-control-allow-methods"), "GET, OPTIONS");
    EXPECT_EQ(response.header("access-control-allow-headers"), "content-type, authorization");
    EXPECT_EQ(response.header("access-control-allow-private-network"), "true");
    EXPECT_EQ(response.header("cache-control"), "no-store");

    // Another origin through the same server: no cross-origin headers at all.
    const auto refused = fetch("https://evil.example");
    EXPECT_EQ(refused.status, 403);
    // An empty value means that the header was not sent.
    EXPECT_TRUE(refused.header("access-control-allow-origin").empty());
    EXPECT_TRUE(refused.header("cache-control").empty());
}

}  // namespace
}  // namespace tessaran::agent
