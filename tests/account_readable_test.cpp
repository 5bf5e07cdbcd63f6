/*
 * Checks the sentences that readable() makes from an exception and the service's base address. One
 * table feeds it hand-made errors of each kind; the fixture's tests then provoke real failures
 * against local TLS services and pass what the client throws through the same function. Both
 * halves share the expected sentences below, so a change in the client's error kinds or in the
 * wording shows up here.
 */
#include "app/account/readable_error.hpp"
#include "app/account/security_api_exception.hpp"
#include "app/core/errors.hpp"
#include "app/core/http/https_client.hpp"
#include "support/async.hpp"
#include "support/test_https_service.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

namespace tessaran::account {
namespace {

using namespace std::chrono_literals;
using http::ClientError;
using Kind = http::ClientError::Kind;

const std::string kGeneral = "Something went wrong. Please try again.";
const std::string kTls =
    "A secure connection to the quillarno service could not be established. Check the device "
    "date and time, then try again.";
const std::string kTimeout =
    "The quillarno service did not respond in time. Check the internet connection, VPN, proxy, "
    "or firewall, then try again.";

// Wraps a value as a caught exception would arrive, without throwing. Any copyable type will do,
// which lets the table include a plain int.
template <typename E>
std::exception_ptr errorOf(E error) {
    return std::make_exception_ptr(std::move(error));
}

TEST(SecurityApiException, LocalErrorsCarryTheirStatusCodeAndSentence) {
    struct Case {
        SecurityApiException error;
        int status;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {untrustedServiceError(), 0, "untrusted_service",
         "The quillarno service address is not trusted."},
        {signInError(), 401, "sign_in", "Sign in to continue."},
        {pcOnlyError(), 403, "pc_only",
         "Devices can be viewed and removed only from the quillarno app on the PC they control."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.error.status(), c.status);
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.message(), c.message);
        // what() returns a C string, so the text is compared rather than the pointers.
        EXPECT_STREQ(c.error.what(), c.message);
    }
}

TEST(Readable, GivesTheSentenceForEachKindOfFailure) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string base;
        std::string expected;
    };
    const Case cases[] = {
        {"service error", errorOf(SecurityApiException(409, "owned_by_other", "Already linked.")),
         "https://svc.example", "Already linked."},
        {"local refusal", errorOf(signInError()), "https://svc.example", "Sign in to continue."},
        {"socket error with the system's text",
         errorOf(ClientError(Kind::Connect, "Connecting to svc.example failed: Connection refused.",
                             "Connection refused")),
         "https://svc.example",
         "Could not connect to the quillarno service (svc.example). Connection refused. Then try "
         "again."},
        {"system text that already ends a sentence",
         errorOf(ClientError(Kind::Connect, "x", "No such host is known.")), "https://svc.example",
         "Could not connect to the quillarno service (svc.example). No such host is known. Then "
         "try again."},
        {"socket error without a system text",
         errorOf(ClientError(Kind::Connect, "The address names no host.")), "https://svc.example",
         "Could not connect to the quillarno service (svc.example). The address names no host. "
         "Then try again."},
        {"socket error with no text at all", errorOf(ClientError(Kind::Connect, "")),
         "https://svc.example",
         "Could not connect to the quillarno service (svc.example). Check the internet "
         "connection, DNS, VPN, proxy, or firewall. Then try again."},
        {"host of a base with port, in lower case",
         errorOf(ClientError(Kind::Connect, "", "Connection reset")), " https://Svc.Example:8443 ",
         "Could not connect to the quillarno service (svc.example). Connection reset. Then try "
         "again."},
        {"no base host", errorOf(ClientError(Kind::Connect, "", "Connection refused")), "",
         "Could not connect to the quillarno service. Connection refused. Then try again."},
        {"TLS failure", errorOf(ClientError(Kind::Tls, "The certificate was refused.")),
         "https://svc.example", kTls},
        {"HTTP protocol error",
         errorOf(ClientError(Kind::Protocol, "Reading the answer failed: bad chunk.")),
         "https://svc.example",
         "The quillarno service connection failed: Reading the answer failed: bad chunk."},
        {"time-out", errorOf(ClientError(Kind::Timeout, "Waiting timed out.")),
         "https://svc.example", kTimeout},
        {"type error of an answer", errorOf(StoredTypeError("clients is not a list")),
         "https://svc.example", kGeneral},
        {"any other error", errorOf(std::runtime_error("boom")), "https://svc.example", kGeneral},
        {"not even an exception", errorOf(42), "https://svc.example", kGeneral},
        {"no error", std::exception_ptr(), "https://svc.example", kGeneral},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readable(c.error, c.base), c.expected);
    }
}

// Failures made by the HTTPS client itself, so that its kinds and texts and these sentences agree.
struct ReadableTransportTest : ::testing::Test {
    const test::TestCa& ca = test::trustedTestCa();
    boost::asio::io_context io;

    // Makes one request to the local port and returns what the client threw. The answer limit is
    // 300 ms and the connect limit normally 2 s, both well inside the 10 s allowed for the whole
    // run, so it is the client's own limits that should end a stalled request.
    std::exception_ptr failureOf(unsigned short port, std::chrono::milliseconds connect = 2s) {
        http::HttpsLimits limits;
        limits.connectTimeout = connect;
        limits.answerTimeout = 300ms;
        try {
            test::runUntilDone(
                io, http::fetchHttps("127.0.0.1", port, http::ClientRequest{}, limits), 10s);
        } catch (...) {
            return std::current_exception();
        }
        // Reports the unexpected success but still returns, with an empty pointer; readable()
        // turns that into the general sentence, so the caller's comparison fails as well.
        ADD_FAILURE() << "the request succeeded";
        return {};
    }
};

TEST_F(ReadableTransportTest, RefusedPortIsASocketError) {
    // The port is one with no listener, so the connection is refused at once instead of running
    // into the connect limit.
    const unsigned short port = test::closedLocalPort(io);
    const std::string sentence =
        readable(failureOf(port), "https://127.0.0.1:" + std::to_string(port));
#ifdef _WIN32
    // The system's wording after the host is left open here; rfind from position 0 gives 0 only
    // when the sentence starts with this text.
    EXPECT_EQ(sentence.rfind("Could not connect to the quillarno service (127.0.0.1). ", 0), 0u)
        << sentence;
#else
    EXPECT_EQ(sentence,
              "Could not connect to the quillarno service (127.0.0.1). Connection refused. Then "
              "try again.");
#endif
}

TEST_F(ReadableTransportTest, UntrustedCertificateIsATlsFailure) {
    // The certificate names the right address and only its issuer is unknown to the client, so the
    // refusal can come from nothing but the missing trust.
    test::TestHttpsService service(io, test::untrustedTestCa().issue("IP:127.0.0.1"));
    EXPECT_EQ(readable(failureOf(service.port()), service.baseUrl()), kTls);
    // The request must not leave the client before the certificate has been accepted.
    EXPECT_TRUE(service.received().empty());
}

TEST_F(ReadableTransportTest, MalformedAnswerIsAnHttpProtocolError) {
    test::TestHttpsService service(io, ca.issue("IP:127.0.0.1"));
    // The certificate comes from the trusted authority, so the handshake succeeds and the failure
    // arises while the answer is parsed.
    service.answerWith("NOT HTTP\r\n\r\n");
    const std::string sentence = readable(failureOf(service.port()), service.baseUrl());
    EXPECT_EQ(sentence.rfind("The quillarno service connection failed: ", 0), 0u) << sentence;
    // A sentence equal to the bare prefix would pass the check above, so this one demands that the
    // client's detail follows.
    EXPECT_GT(sentence.size(), std::string("The quillarno service connection failed: ").size());
}

// Only the wait for the answer is a time-out; a connection that is not made within the connect
// limit is a connection failure.
TEST_F(ReadableTransportTest, AHandshakeThatNeverEndsIsASocketError) {
    test::TestHttpsService service(io, ca.issue("IP:127.0.0.1"));
    service.setMode(test::TestHttpsService::Mode::NoHandshake);
    const auto port = std::to_string(service.port());
    // The shorter connect limit of 300 ms covers the handshake too. The client's own message takes
    // the place of a system text, and it names the port although the host in brackets does not.
    EXPECT_EQ(readable(failureOf(service.port(), 300ms), service.baseUrl()),
              "Could not connect to the quillarno service (127.0.0.1). The TLS handshake with "
              "127.0.0.1:" +
                  port + " timed out. Then try again.");
}

TEST_F(ReadableTransportTest, SilentServiceIsATimeOut) {
    test::TestHttpsService service(io, ca.issue("IP:127.0.0.1"));
    // Here the connection is made and only the answer stays away, so the 300 ms answer limit runs
    // out and the sentence is the time-out one, without host or detail.
    service.setMode(test::TestHttpsService::Mode::Silent);
    EXPECT_EQ(readable(failureOf(service.port()), service.baseUrl()), kTimeout);
}

}  // namespace
}  // namespace tessaran::account
