/*
 * Checks how versions are ordered, how sizes are shown and how a whole update check ends. The
 * first two are plain tables of inputs and results. The rest run checkForUpdate against a local
 * HTTPS service: a test sets the canned answer, runs the check on the shared io_context, then
 * compares the outcome, the notice derived from it and, in some tests, the recorded requests. The
 * expected values assume a running version that compares equal to 2.7.26, so they have to move
 * along with it.
 */
#include "app/updates/update_check.hpp"
#include "app/updates/update_size.hpp"
#include "app/updates/update_texts.hpp"
#include "app/updates/version_order.hpp"
#include "support/async.hpp"
#include "support/test_https_service.hpp"

#include <gtest/gtest.h>

namespace tessaran::updates {
namespace {

using namespace std::chrono_literals;
using Kind = UpdateCheckOutcome::Kind;

// A positive result means the running version is newer than the given one, a negative one that it
// is older.
TEST(CompareVersions, OrdersTheRunningVersionAgainstTheGivenOne) {
    struct Case {
        std::string given;
        int expected;  // sign only
    };
    const Case cases[] = {
        {"2.7.26", 0},
        {"2.7.26.0", 0},
        {"2.7.26-beta", 0},
        {"2.7.26+build", 0},
        {"02.007.026", 0},
        {"2.7.27", -1},
        {"2.8", -1},
        {"3", -1},
        {"2.7.26.1", -1},
        {"2.7.9", 1},
        {"2.7", 1},
        {"2.6.99", 1},
        {"2.7.x", 1},
        {"2.x.26", 1},
        {"2..26", 1},
        {"", 1},
        {"2.7.2a6", 1},
        {"2.7.-26", 1},
        {"2.7. 26", 1},
        {"x.y.z", 1},
        // Every part counts, build metadata included.
        {"2.7.26+build.7", -1},
        {"2.7.99999999999999999999999", -1},
        {"2.7.00000000000000000000026", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const int order = compareVersions(c.given);
        // Reduces the result to -1, 0 or 1, so the test does not depend on its size: an order of 5
        // gives 1 - 0 = 1.
        EXPECT_EQ((order > 0) - (order < 0), c.expected);
    }
    // The second argument takes the place of the running version. Here the third part decides: 1
    // against a missing part that counts as 0.
    EXPECT_GT(compareVersions("1.0", "1.0.1-rc.2"), 0) << "running 1.0.1-rc.2 is newer than 1.0";
    EXPECT_LT(compareVersions("10.0", "9.99"), 0) << "parts compare as numbers, not as text";
}

TEST(FormatUpdateSize, UsesKilobytesBelowAMegabyteAndOneDecimalAbove) {
    // Halves round up: 2560 bytes are 2.5 KB and show as 3 KB. The unit is chosen from the bytes
    // before rounding, so 1048575 gives 1024 KB and not 1.0 MB. The pairs around 1.05 and 1.15 MB
    // pin the step between decimals: 1.05 MB is 1101004.8 bytes, so 1101004 rounds down and
    // 1101005 rounds up. The last row is the largest 64-bit value, which must not overflow when
    // rounded.
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "0 KB"},
        {511, "0 KB"},
        {512, "1 KB"},
        {1536, "2 KB"},
        {2560, "3 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {1101004, "1.0 MB"},
        {1101005, "1.1 MB"},
        {1205862, "1.1 MB"},
        {1205863, "1.2 MB"},
        {52428800, "50.0 MB"},
        {536870912, "512.0 MB"},
        {18446744073709551615ull, "17592186044416.0 MB"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(formatUpdateSize(bytes), text);
    }
}

// GoogleTest builds a new fixture per test, so the list of received requests starts empty. The
// order of members matters: service uses ca and io when it is built, and is destroyed before io.
struct UpdateCheckTest : ::testing::Test {
    // Puts the test root in the environment before the client makes its first request.
    const test::TestCa& ca = test::trustedTestCa();
    boost::asio::io_context io;
    // The certificate covers both names, so a link to localhost cannot be turned down because of
    // the certificate, just because its host differs from the service's.
    test::TestHttpsService service{io, ca.issue("DNS:localhost,IP:127.0.0.1")};
    // 64 hexadecimal digits, the length of a SHA-256 digest; the tests for wrong lengths cut or
    // extend it by one.
    const std::string digest = std::string(32, 'a') + std::string(32, '7');

    static UpdateCheckLimits shortLimits() { return {2s, 2s}; }

    // Client and service run on the same io_context, so the service can answer while the check
    // waits. The 10 s cap lies well above the check's own limits, which should end it first.
    UpdateCheckOutcome check(const std::string& base) {
        return test::runUntilDone(io, checkForUpdate(base, shortLimits()), 10s);
    }

    // The body is not checked, so broken JSON can be sent as well.
    void answerJson(const std::string& body, int status = 200) {
        service.answerWith(
            test::TestHttpsService::response(status, body, {{"Content-Type", "application/json"}}));
    }

    // Points to the service's own host and port, which the check demands of a download link.
    std::string link(const std::string& path) const { return service.baseUrl() + path; }

    // The size is inserted without quotes, so a test can pass 0.5, 1e300 or a quoted "10" to get
    // that exact JSON. Nothing is escaped, so the other arguments must not contain quotes or
    // backslashes.
    std::string update(const std::string& url, const std::string& sha, const std::string& size,
                       const std::string& version = "2.7.27") const {
        return R"({"requiredVersion":")" + version + R"(","downloadUrl":")" + url +
               R"(","sha256":")" + sha + R"(","sizeBytes":)" + size + "}";
    }
};

TEST_F(UpdateCheckTest, AcceptsANewerRequiredVersionWithAValidDownload) {
    const std::string upper = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
    answerJson(R"({"requiredVersion":"2.7.27","downloadUrl":")" +
               link("/downloads/Quillarno-Setup.EXE?v=2.7.27") + R"(","sha256":")" + upper +
               R"(","sizeBytes":52428800.9,"releaseNotes":"Faster pairing."})");

    const auto outcome = check(service.baseUrl());

    // ASSERT instead of EXPECT, because the lines below read the optional and must not run when it
    // is empty.
    ASSERT_EQ(outcome.kind, Kind::Accepted) << outcome.error;
    ASSERT_TRUE(outcome.update.has_value());
    EXPECT_EQ(outcome.update->requiredVersion, "2.7.27");
    EXPECT_EQ(outcome.update->downloadUrl, link("/downloads/Quillarno-Setup.EXE?v=2.7.27"));
    EXPECT_EQ(outcome.update->sha256,
              "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
    EXPECT_EQ(outcome.update->sizeBytes, 52428800u);
    EXPECT_EQ(outcome.update->releaseNotes, "Faster pairing.");
    // An accepted update produces no notice text, whichever flag is passed.
    EXPECT_EQ(updateCheckNotice(outcome, true), std::nullopt);
    EXPECT_EQ(updateCheckNotice(outcome, false), std::nullopt);

    // Exactly one request: the check itself does not fetch the download link.
    ASSERT_EQ(service.received().size(), 1u);
    EXPECT_EQ(service.received()[0].method, "GET");
    EXPECT_EQ(service.received()[0].target, "/v1/updates/current?platform=windows");
}

TEST_F(UpdateCheckTest, ReleaseNotesAreOptional) {
    answerJson(R"({"requiredVersion":"3.0","downloadUrl":")" + link("/q.exe") + R"(","sha256":")" +
               digest + R"(","sizeBytes":1,"releaseNotes":null})");
    // The path of the service address is dropped; the request below still goes to the fixed
    // target.
    const auto outcome = check(service.baseUrl() + "/ignored/path");
    ASSERT_EQ(outcome.kind, Kind::Accepted) << outcome.error;
    EXPECT_EQ(outcome.update->releaseNotes, std::nullopt);
    EXPECT_EQ(outcome.update->sizeBytes, 1u);
    ASSERT_EQ(service.received().size(), 1u);
    EXPECT_EQ(service.received()[0].target, "/v1/updates/current?platform=windows");
}

TEST_F(UpdateCheckTest, NoUpdateWhenTheRunningVersionIsRecentEnough) {
    // An empty, null or missing required version counts as nothing required, just like one the
    // running version already meets.
    const std::string answers[] = {
        update(link("/q.exe"), digest, "1000", "2.7.26"),
        update(link("/q.exe"), digest, "1000", "2.7.26.0"),
        update(link("/q.exe"), digest, "1000", "2.7.9"),
        // Nothing required: the link is not even looked at.
        update("http://elsewhere.example/q.zip", "short", "0", "2.7.26-beta"),
        R"({"requiredVersion":""})",
        R"({"requiredVersion":null})",
        "{}",
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer);
        answerJson(answer);
        const auto outcome = check(service.baseUrl());
        EXPECT_EQ(outcome.kind, Kind::NoUpdate) << outcome.error;
        EXPECT_FALSE(outcome.update.has_value());
        // The same outcome gives a text with true and none with false.
        EXPECT_EQ(updateCheckNotice(outcome, true), kLatestVersionNotice);
        EXPECT_EQ(updateCheckNotice(outcome, false), std::nullopt);
    }
}

TEST_F(UpdateCheckTest, FailsWithTheTextOfWhatWasWrong) {
    // The port next to the service's own, so just the port differs. 65535 has no successor and
    // uses 1 instead. Nothing needs to listen there, since the link is refused by its address.
    const std::string otherPort =
        "https://127.0.0.1:" + std::to_string(service.port() == 65535 ? 1 : service.port() + 1);
    // 31 + 1 + 32 = 64 characters, so the length is right and the G is the one thing wrong.
    const std::string mixed = std::string(31, 'a') + "G" + std::string(32, '0');
    struct Case {
        std::string name;
        int status;
        std::string body;
        std::string error;
    };
    // Values of the right type that are not acceptable give the link error, while broken JSON or a
    // wrong type gives the information error. The status comes first: a 503 with "{}" would
    // otherwise count as no update, and a 301 is reported, not followed. The size limit is 512 *
    // 1048576 = 536870912 bytes, so the row with one byte more fails, and 0.5 fails because it is
    // cut to 0.
    const Case cases[] = {
        {"link on another host", 200,
         update("https://localhost:" + std::to_string(service.port()) + "/q.exe", digest, "10"),
         "Invalid update download link."},
        {"link on another port", 200, update(otherPort + "/q.exe", digest, "10"),
         "Invalid update download link."},
        {"plain http link", 200,
         update("http://127.0.0.1:" + std::to_string(service.port()) + "/q.exe", digest, "10"),
         "Invalid update download link."},
        {"zip file", 200, update(link("/q.zip"), digest, "10"), "Invalid update download link."},
        {".exe only in the query", 200, update(link("/q?name=setup.exe"), digest, "10"),
         "Invalid update download link."},
        {"no link", 200,
         R"({"requiredVersion":"2.7.27","sha256":")" + digest + R"(","sizeBytes":10})",
         "Invalid update download link."},
        {"63-character digest", 200, update(link("/q.exe"), digest.substr(1), "10"),
         "Invalid update download link."},
        {"65-character digest", 200, update(link("/q.exe"), digest + "a", "10"),
         "Invalid update download link."},
        {"digest not hexadecimal", 200, update(link("/q.exe"), mixed, "10"),
         "Invalid update download link."},
        {"size 0", 200, update(link("/q.exe"), digest, "0"), "Invalid update download link."},
        {"size below 1 once truncated", 200, update(link("/q.exe"), digest, "0.5"),
         "Invalid update download link."},
        {"negative size", 200, update(link("/q.exe"), digest, "-5"),
         "Invalid update download link."},
        {"size above 512 MiB", 200, update(link("/q.exe"), digest, "536870913"),
         "Invalid update download link."},
        {"huge size", 200, update(link("/q.exe"), digest, "1e300"),
         "Invalid update download link."},
        {"no size", 200,
         R"({"requiredVersion":"2.7.27","downloadUrl":")" + link("/q.exe") + R"(","sha256":")" +
             digest + R"("})",
         "Invalid update download link."},
        {"service unavailable", 503, "{}", "Update service returned 503."},
        {"redirect", 301, "", "Update service returned 301."},
        {"array", 200, "[]", "Invalid update information."},
        {"text", 200, R"("2.7.27")", "Invalid update information."},
        {"not JSON", 200, "<html>", "Invalid update information."},
        {"empty body", 200, "", "Invalid update information."},
        {"invalid UTF-8", 200, "{\"requiredVersion\":\"2.7.\xff\"}", "Invalid update information."},
        {"version as a number", 200, R"({"requiredVersion":3})", "Invalid update information."},
        {"size as text", 200, update(link("/q.exe"), digest, R"("10")"),
         "Invalid update information."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerJson(c.body, c.status);
        const auto outcome = check(service.baseUrl());
        EXPECT_EQ(outcome.kind, Kind::Failed);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_FALSE(outcome.update.has_value());
        // The notice is the same for each row; the exact reason stays in outcome.error.
        EXPECT_EQ(updateCheckNotice(outcome, true), kCheckFailedNotice);
        EXPECT_EQ(updateCheckNotice(outcome, false), std::nullopt);
    }
}

// Addresses made of blanks count as empty and give an outcome of their own, with no error text, so
// they differ from a failed check.
TEST_F(UpdateCheckTest, AnEmptyServiceAddressEndsTheCheckAtOnce) {
    for (const std::string base : {"", "   ", "\t\n"}) {
        SCOPED_TRACE(base);
        const auto outcome = check(base);
        EXPECT_EQ(outcome.kind, Kind::NotConfigured);
        EXPECT_TRUE(outcome.error.empty());
        EXPECT_FALSE(outcome.update.has_value());
        // Not "You are using the latest version.": nothing was checked.
        EXPECT_EQ(updateCheckNotice(outcome, true), std::nullopt);
        EXPECT_EQ(updateCheckNotice(outcome, false), std::nullopt);
    }
    EXPECT_TRUE(service.received().empty());
}

TEST_F(UpdateCheckTest, RefusesAServiceAddressThatIsNotHttps) {
    const std::string port = std::to_string(service.port());
    // Two other schemes, an https address without a host and an address without a scheme share one
    // error text.
    for (const std::string& base :
         std::vector<std::string>{"http://127.0.0.1:" + port, "wss://127.0.0.1:" + port, "https://",
                                  "127.0.0.1:" + port}) {
        SCOPED_TRACE(base);
        const auto outcome = check(base);
        EXPECT_EQ(outcome.kind, Kind::Failed);
        EXPECT_EQ(outcome.error, "Update service must use HTTPS.");
    }
    EXPECT_TRUE(service.received().empty());
}

TEST_F(UpdateCheckTest, ATransportFailureIsAFailedCheck) {
    // The port has just been released, so the connection is refused. The wording of that error
    // depends on the system, so the test just asks for some text.
    const auto outcome = check("https://127.0.0.1:" + std::to_string(test::closedLocalPort(io)));
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_FALSE(outcome.error.empty());
    EXPECT_EQ(updateCheckNotice(outcome, true), kCheckFailedNotice);
}

TEST_F(UpdateCheckTest, AnAnswerWhoseBodyStallsFailsWithinTheAnswerLimit) {
    service.answerWith(test::TestHttpsService::headThenStall());
    service.setMode(test::TestHttpsService::Mode::Stall);
    const auto started = std::chrono::steady_clock::now();
    // The head arrives at once with 1 of the 64 promised bytes, so it is the second limit, 300 ms,
    // that has to end the check.
    const auto outcome =
        test::runUntilDone(io, checkForUpdate(service.baseUrl(), {2s, 300ms}), 10s);
    // Staying under 2 s shows that the 300 ms limit ended the check and not the longer one.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_NE(outcome.error.find("timed out"), std::string::npos) << outcome.error;
    EXPECT_EQ(updateCheckNotice(outcome, true), kCheckFailedNotice);
}

TEST_F(UpdateCheckTest, AFailedCheckWritesItsDiagnosticLine) {
    answerJson("{}", 503);
    ::testing::internal::CaptureStderr();
    // The outcome is not needed here; the capture around the call collects what the check writes
    // to stderr, and reading it ends the capture.
    check(service.baseUrl());
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "Update check skipped: Update service returned 503.\n");

    // Requires the version already running, so the check ends without an update, which is a
    // success and must write nothing.
    answerJson(R"({"requiredVersion":"2.7.26"})");
    ::testing::internal::CaptureStderr();
    check(service.baseUrl());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a successful check is silent";
}

}  // namespace
}  // namespace tessaran::updates
