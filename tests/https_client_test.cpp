/*
 * Runs an HTTPS client against a local TLS service and checks the answers it gives and the kind of
 * ClientError it raises. Client and service share the fixture's io_context, so running the
 * client's operation to its end also drives the service. A test first sets how the service
 * behaves, then sends a request through fetch or failureOf, then looks at the requests the service
 * recorded. That record tells a failure before the request was sent from one after it. URL parsing
 * is also tested on its own, without a network.
 */
#include "app/core/http/https_client.hpp"
#include "support/async.hpp"
#include "support/test_https_service.hpp"

#include <gtest/gtest.h>

namespace tessaran::http {
namespace {

using namespace std::chrono_literals;
using Mode = test::TestHttpsService::Mode;

struct HttpsClientTest : ::testing::Test {
    const test::TestCa& ca = test::trustedTestCa();
    // Declared before the service, which takes a reference to it: members are built in this order
    // and destroyed in reverse, so the context outlives its user.
    boost::asio::io_context io;
    // The certificate names both the host name and the address, so tests may reach the service
    // either way and still pass the name check.
    test::TestHttpsService service{io, ca.issue("DNS:localhost,IP:127.0.0.1")};

    // Short enough for the timeout tests to finish quickly. Fields not set here, such as
    // bodyLimit, keep their defaults.
    static HttpsLimits shortLimits() {
        HttpsLimits limits;
        limits.connectTimeout = 2s;
        limits.answerTimeout = 300ms;
        return limits;
    }

    // Blocks until the request is done. The 10 s given to the runner lies well above the 2 s and
    // 300 ms of the short limits, so the client's own timeouts come first.
    ClientResponse fetch(std::string host, unsigned short port, ClientRequest request,
                         HttpsLimits limits = shortLimits()) {
        return test::runUntilDone(io, fetchHttps(std::move(host), port, std::move(request), limits),
                                  10s);
    }

    // The kind of ClientError the request fails with; fails the test when it succeeds.
    ClientError::Kind failureOf(std::string host, unsigned short port,
                                HttpsLimits limits = shortLimits(),
                                std::string* message = nullptr) {
        // Only ClientError is caught. Another exception type leaves the helper and fails the test,
        // so a wrong type cannot pass for a wrong kind.
        try {
            fetch(std::move(host), port, ClientRequest{}, limits);
        } catch (const ClientError& e) {
            if (message) {
                *message = e.what();
            }
            return e.kind();
        }
        // ADD_FAILURE records the failure but does not return, so a value is still needed. The
        // test has already failed, whatever this value is compared with.
        ADD_FAILURE() << "the request succeeded";
        return ClientError::Kind::Protocol;
    }
};

TEST_F(HttpsClientTest, SendsTheRequestAndReadsTheAnswerOverVerifiedTls) {
    service.answerWith(
        test::TestHttpsService::response(201, R"({"ok":true})", {{"X-Answer", "yes"}}));
    ClientRequest request;
    request.method = "POST";
    request.target = "/v1/thing?x=1";
    request.headers = {{"authorization", "Bearer abc"}, {"content-type", "application/json"}};
    request.body = R"({"relayId":"r"})";

    // By name: SNI and host name verification against the DNS entry.
    const auto response = fetch("localhost", service.port(), request);

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, R"({"ok":true})");
    // Sent as X-Answer and looked up as x-answer: the case of a header name must not matter.
    EXPECT_EQ(response.header("x-answer"), "yes");
    // An ASSERT, because the next line indexes the first request and must not run on an empty
    // list.
    ASSERT_EQ(service.received().size(), 1u);
    const auto& got = service.received()[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/v1/thing?x=1");
    // The port belongs in the Host header because it is not the HTTPS default of 443.
    EXPECT_EQ(got.header("host"), "localhost:" + std::to_string(service.port()));
    EXPECT_EQ(got.header("authorization"), "Bearer abc");
    EXPECT_EQ(got.header("content-type"), "application/json");
    // The request sets no content-length itself, so the client has to derive it from the body,
    // here 15 bytes.
    EXPECT_EQ(got.header("content-length"), std::to_string(request.body.size()));
    EXPECT_EQ(got.body, request.body);
}

TEST_F(HttpsClientTest, UrlGivesHostPortAndTarget) {
    service.answerWith(test::TestHttpsService::response(200, "fine"));
    ClientRequest request;
    request.method = "GET";
    // The target in the URL must win over this one, query included, as the check on the received
    // target shows.
    request.target = "/ignored";
    const auto response =
        test::runUntilDone(io,
                           fetchHttpsUrl(service.baseUrl() + "/v1/updates/current?platform=windows",
                                         request, shortLimits()),
                           10s);
    EXPECT_EQ(response.body, "fine");
    ASSERT_EQ(service.received().size(), 1u);
    EXPECT_EQ(service.received()[0].method, "GET");
    EXPECT_EQ(service.received()[0].target, "/v1/updates/current?platform=windows");
    EXPECT_EQ(service.received()[0].header("host"), "127.0.0.1:" + std::to_string(service.port()));
}

TEST_F(HttpsClientTest, RefusesUrlsThatAreNotHttpsWithAHost) {
    const std::string port = std::to_string(service.port());
    const std::vector<std::string> urls = {"http://127.0.0.1:" + port + "/",
                                           "wss://127.0.0.1:" + port,
                                           "https:///path",
                                           "not a url",
                                           "https://127.0.0.1:/x",
                                           ""};
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        try {
            test::runUntilDone(io, fetchHttpsUrl(url, ClientRequest{}, shortLimits()), 10s);
            ADD_FAILURE() << "accepted";
        } catch (const ClientError& e) {
            // An unusable URL is reported with the same kind as a host that cannot be reached, so
            // callers need no separate case for it.
            EXPECT_EQ(e.kind(), ClientError::Kind::Connect);
        }
    }
    // The first two URLs carry the service's own port, so a client that ignored the scheme and
    // spoke TLS anyway would leave a request here.
    EXPECT_TRUE(service.received().empty());
}

TEST(ParseHttpsUrl, ReadsHostPortAndTarget) {
    struct Case {
        std::string url;
        // Empty when the URL must be refused.
        std::optional<HttpsAddress> address;
    };
    // The accepted rows fix the details: the scheme's case is ignored, a missing or empty port
    // gives 443, a missing path gives "/", the query stays, the fragment goes, and an IPv6 address
    // loses its brackets. Refused are port 0, a port above 65535, user information, another
    // scheme, no scheme and an empty host.
    const Case cases[] = {
        {"https://svc.example", HttpsAddress{"svc.example", 443, "/"}},
        {"HTTPS://svc.example:8443/v1/x?a=b#frag", HttpsAddress{"svc.example", 8443, "/v1/x?a=b"}},
        {"https://[::1]:9000/p", HttpsAddress{"::1", 9000, "/p"}},
        {"https://svc.example:/", HttpsAddress{"svc.example", 443, "/"}},
        {"https://svc.example:99999/", std::nullopt},
        {"https://svc.example:0/", std::nullopt},
        {"https://user:pw@svc.example/", std::nullopt},
        {"http://svc.example/", std::nullopt},
        {"https:///x", std::nullopt},
        {"svc.example", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto got = parseHttpsUrl(c.url);
        // Must stop the test on a mismatch: the lines below dereference the expected address
        // whenever a result is present.
        ASSERT_EQ(got.has_value(), c.address.has_value());
        if (got) {
            EXPECT_EQ(got->host, c.address->host);
            EXPECT_EQ(got->port, c.address->port);
            EXPECT_EQ(got->target, c.address->target);
        }
    }
}

TEST_F(HttpsClientTest, RedirectIsAnAnswerAndIsNotFollowed) {
    service.answerWith(test::TestHttpsService::response(
        302, "", {{"Location", service.baseUrl() + "/elsewhere"}}));
    const auto response = fetch("127.0.0.1", service.port(), ClientRequest{});
    EXPECT_EQ(response.status, 302);
    // The location points back at this same service, so a client that followed it would raise the
    // request count checked next to 2.
    EXPECT_EQ(response.header("location"), service.baseUrl() + "/elsewhere");
    EXPECT_EQ(service.received().size(), 1u);
}

TEST_F(HttpsClientTest, RefusesCertificatesItDoesNotTrust) {
    struct Case {
        const char* name;
        test::TlsIdentity identity;
        std::string host;
    };
    // The first certificate has the right names but the wrong signer. The other two have the
    // trusted signer but the wrong names, one tried by address and one by name, so each check has
    // to refuse without help from the other.
    const Case cases[] = {
        {"signed by an unknown authority",
         test::untrustedTestCa().issue("DNS:localhost,IP:127.0.0.1"), "127.0.0.1"},
        {"issued for another host, reached by address", ca.issue("DNS:service.example,IP:10.1.2.3"),
         "127.0.0.1"},
        {"issued for another host, reached by name", ca.issue("DNS:service.example"), "localhost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A service gets its certificate when it is built, so each case needs one of its own.
        test::TestHttpsService other(io, c.identity);
        std::string message;
        EXPECT_EQ(failureOf(c.host, other.port(), shortLimits(), &message), ClientError::Kind::Tls);
        EXPECT_NE(message.find("certificate"), std::string::npos) << message;
        // The refusal comes during the handshake, before the request with its headers and body is
        // sent.
        EXPECT_TRUE(other.received().empty());
    }
}

TEST_F(HttpsClientTest, MapsTransportFailuresToTheirKinds) {
    EXPECT_EQ(failureOf("127.0.0.1", test::closedLocalPort(io)), ClientError::Kind::Connect);
    EXPECT_EQ(failureOf("", service.port()), ClientError::Kind::Connect);

    // The connection is made here but brings no answer, which counts as a protocol error and not
    // as a failure to connect.
    service.setMode(Mode::HangUp);
    EXPECT_EQ(failureOf("127.0.0.1", service.port()), ClientError::Kind::Protocol);

    service.answerWith("this is not HTTP\r\n\r\n");
    EXPECT_EQ(failureOf("127.0.0.1", service.port()), ClientError::Kind::Protocol);

    HttpsLimits small = shortLimits();
    // The body below has 8 bytes, twice what is allowed.
    small.bodyLimit = 4;
    service.answerWith(test::TestHttpsService::response(200, "too long"));
    EXPECT_EQ(failureOf("127.0.0.1", service.port(), small), ClientError::Kind::Protocol);
}

TEST_F(HttpsClientTest, GivesUpWhenTheAnswerDoesNotBegin) {
    service.setMode(Mode::Silent);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf("127.0.0.1", service.port()), ClientError::Kind::Timeout);
    // The answer limit is 300 ms. The bound of 3 s leaves room for a slow machine and still lies
    // below the 10 s of the runner.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    // The request did arrive, so it was the wait for the answer that timed out and not the
    // connection.
    EXPECT_EQ(service.received().size(), 1u);
}

TEST_F(HttpsClientTest, TheAnswerLimitCoversTheBody) {
    // The head comes at once; the body it promises never does.
    service.answerWith(test::TestHttpsService::headThenStall());
    service.setMode(Mode::Stall);
    const auto started = std::chrono::steady_clock::now();
    // A limit that stopped at the head would let this request hang, since the head has already
    // arrived.
    EXPECT_EQ(failureOf("127.0.0.1", service.port()), ClientError::Kind::Timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(service.received().size(), 1u);
}

TEST_F(HttpsClientTest, ConnectTimeoutCoversTheHandshake) {
    service.setMode(Mode::NoHandshake);
    HttpsLimits limits = shortLimits();
    // The two limits trade places: 300 ms to connect and 10 s to answer. If the handshake counted
    // towards the answer, the 3 s check below would fail.
    limits.connectTimeout = 300ms;
    limits.answerTimeout = 10s;
    const auto started = std::chrono::steady_clock::now();
    // Not reaching the service in time is a connection failure, not a late answer.
    EXPECT_EQ(failureOf("127.0.0.1", service.port(), limits), ClientError::Kind::Connect);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

}  // namespace
}  // namespace tessaran::http
