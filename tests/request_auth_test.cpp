/*
 * Pins down how a POST to the agent is authenticated and how its route is recognised. The helpers
 * at the top build requests whose timestamp, nonce and signature travel in headers, and the tests
 * hand them to RequestAuthenticator::check together with the pairing secret and a chosen time.
 * Because the time is an argument, windows of 60 and 120 seconds are tested without waiting. The
 * authenticator keeps state between calls, namely used nonces and recent requests of each peer, so
 * whether a test shares one instance or makes several matters. The later tests need no
 * authenticator: they cover timestamp parsing, the route list, the split of a route into parts,
 * and power routes.
 */
#include "app/agent/request_auth.hpp"
#include "app/agent/known_routes.hpp"
#include "app/core/crypto.hpp"
#include "app/core/request_signing.hpp"
#include "app/power/power_route_pattern.hpp"
#include "support/test_secrets.hpp"

#include <gtest/gtest.h>

namespace tessaran::agent {
namespace {

using test::kPairingSecret;

using signing::parseTimestamp;
using signing::requestSignature;
using signing::signedText;

// The fixed "now" of these tests; ages and limits are written as offsets from it.
constexpr std::int64_t kNow = 1'800'000'000;
using Verdict = RequestAuthenticator::Verdict;

// Sends the header values exactly as given and signs nothing, so a test can pair a signature with
// a route, timestamp or nonce it was not made for.
http::Request signedRequest(const std::string& route, const std::string& timestampHeader,
                            const std::string& nonce, const std::string& signature,
                            const std::string& peer = "192.168.1.20") {
    http::Request request;
    request.method = "POST";
    request.path = "/" + route;
    // Path and target start out equal; a test about the query changes only the target.
    request.target = request.path;
    request.peer = peer;
    // The headers are a list of pairs, not a map, so the same name can appear twice.
    request.headers = {{"x-tessaran-timestamp", timestampHeader},
                       {"x-tessaran-nonce", nonce},
                       {"x-tessaran-signature", signature}};
    return request;
}

// The request with one more header of that name after the others.
http::Request withSecondCopy(http::Request request, const std::string& name,
                             const std::string& value) {
    request.headers.emplace_back(name, value);
    return request;
}

// Signs the same values it sends. A refusal of such a request therefore comes from another rule,
// such as age, nonce format or route, and not from a signature that does not match.
http::Request goodRequest(const std::string& route, std::int64_t timestamp,
                          const std::string& nonce, const std::string& peer = "192.168.1.20") {
    return signedRequest(route, std::to_string(timestamp), nonce,
                         requestSignature(kPairingSecret, timestamp, nonce, route), peer);
}

TEST(RequestSignature, JoinsWithBackslashN) {
    // The separator is two characters, a backslash and the letter n, not a line feed. Here that
    // makes 10 + 2 + 24 + 2 + 11 = 49 characters. A client that joins with real line feeds gets a
    // different signature.
    EXPECT_EQ(signedText(1700000000, "aaaaaaaaaaaaaaaaaaaaaaaa", "shutdown/30"),
              "1700000000\\naaaaaaaaaaaaaaaaaaaaaaaa\\nshutdown/30");
    EXPECT_EQ(
        requestSignature(kPairingSecret, 1700000000, "aaaaaaaaaaaaaaaaaaaaaaaa", "status"),
        crypto::hmacSha256Hex(kPairingSecret, "1700000000\\naaaaaaaaaaaaaaaaaaaaaaaa\\nstatus"));
}

// Each case changes one thing about a valid request, so a wrong verdict points to the rule that
// moved.
TEST(RequestAuth, ChecksEveryPartOfTheSignature) {
    const std::string nonce = "0123456789abcdef01234567";
    const std::string good = requestSignature(kPairingSecret, kNow, nonce, "status");
    // Differs from the good signature only if the digest contains a letter from a to f, which this
    // case relies on.
    std::string upper = good;
    for (char& c : upper) {
        // The cast to unsigned char keeps toupper defined where char is signed.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The right secret and fields, but joined by real line feeds; this must not pass as the signed
    // text.
    const std::string lineFeeds =
        crypto::hmacSha256Hex(kPairingSecret, std::to_string(kNow) + "\n" + nonce + "\nstatus");

    struct Case {
        const char* name;
        http::Request request;
        Verdict expected;
    };
    // Leading zeros show that the timestamp is signed as a number: "0001800000000" is checked
    // against the text with "1800000000", so a client that signs the zeros is refused. The age
    // limit includes 60 seconds in both directions and excludes 61. A repeated authentication
    // header is refused even when both copies agree, while other headers may repeat.
    const std::vector<Case> cases = {
        {"correct", signedRequest("status", std::to_string(kNow), nonce, good),
         Verdict::Authorised},
        {"leading zeros signed without them",
         signedRequest("status", "000" + std::to_string(kNow), nonce, good), Verdict::Authorised},
        {"leading zeros signed with them",
         signedRequest("status", "00" + std::to_string(kNow), nonce,
                       crypto::hmacSha256Hex(kPairingSecret, "00" + std::to_string(kNow) + "\\n" +
                                                                 nonce + "\\nstatus")),
         Verdict::Refused},
        {"60 s old", goodRequest("status", kNow - 60, nonce), Verdict::Authorised},
        {"61 s old", goodRequest("status", kNow - 61, nonce), Verdict::Refused},
        {"60 s ahead", goodRequest("status", kNow + 60, nonce), Verdict::Authorised},
        {"61 s ahead", goodRequest("status", kNow + 61, nonce), Verdict::Refused},
        {"upper-case signature", signedRequest("status", std::to_string(kNow), nonce, upper),
         Verdict::Refused},
        {"line feeds", signedRequest("status", std::to_string(kNow), nonce, lineFeeds),
         Verdict::Refused},
        {"unknown route", goodRequest("reboot", kNow, nonce), Verdict::Refused},
        {"signed for another route", signedRequest("logs", std::to_string(kNow), nonce, good),
         Verdict::Refused},
        {"short nonce", goodRequest("status", kNow, nonce.substr(1)), Verdict::Refused},
        {"upper-case nonce", goodRequest("status", kNow, "0123456789ABCDEF01234567"),
         Verdict::Refused},
        {"no timestamp", signedRequest("status", "", nonce, good), Verdict::Refused},
        {"timestamp not a number", signedRequest("status", "17e8", nonce, good), Verdict::Refused},
        {"no signature", signedRequest("status", std::to_string(kNow), nonce, ""),
         Verdict::Refused},
        {"other secret",
         signedRequest("status", std::to_string(kNow), nonce,
                       requestSignature(std::string(64, 'f'), kNow, nonce, "status")),
         Verdict::Refused},
        {"good signature, then a wrong one",
         withSecondCopy(goodRequest("status", kNow, nonce), "x-tessaran-signature",
                        std::string(64, '0')),
         Verdict::Refused},
        {"signature twice, the same",
         withSecondCopy(goodRequest("status", kNow, nonce), "x-tessaran-signature", good),
         Verdict::Refused},
        {"timestamp twice",
         withSecondCopy(goodRequest("status", kNow, nonce), "x-tessaran-timestamp",
                        std::to_string(kNow)),
         Verdict::Refused},
        {"nonce twice",
         withSecondCopy(goodRequest("status", kNow, nonce), "x-tessaran-nonce", nonce),
         Verdict::Refused},
        {"another header twice",
         withSecondCopy(withSecondCopy(goodRequest("status", kNow, nonce), "x-extra", "1"),
                        "x-extra", "2"),
         Verdict::Authorised},
    };
    for (const auto& c : cases) {
        // A fresh instance for each case, since nearly all share one nonce and an accepted nonce
        // is refused the next time. With a shared instance the later cases that expect Authorised
        // would fail.
        RequestAuthenticator auth;
        EXPECT_EQ(auth.check(c.request, kPairingSecret, kNow), c.expected) << c.name;
    }
}

TEST(RequestAuth, RouteIgnoresTheQuery) {
    RequestAuthenticator auth;
    auto request = goodRequest("status", kNow, "0123456789abcdef01234567");
    // Only the target gains a query; the path stays "/status" and the signature still covers
    // "status" alone.
    request.target = "/status?x=1";
    EXPECT_EQ(auth.check(request, kPairingSecret, kNow), Verdict::Authorised);
}

// A nonce is used up by an accepted request, not by a refused one. Otherwise a request with a bad
// signature could spend the nonce before its real owner sends it.
TEST(RequestAuth, ANonceIsUsableOnceAndOnlyAfterSuccess) {
    RequestAuthenticator auth;
    const std::string nonce = "aaaaaaaaaaaaaaaaaaaaaaaa";
    EXPECT_EQ(auth.check(signedRequest("status", std::to_string(kNow), nonce, std::string(64, '0')),
                         kPairingSecret, kNow),
              Verdict::Refused);
    EXPECT_EQ(auth.check(goodRequest("status", kNow, nonce), kPairingSecret, kNow),
              Verdict::Authorised);
    // One second later the timestamp is still well inside its window, so it is the remembered
    // nonce that refuses the repeat.
    EXPECT_EQ(auth.check(goodRequest("status", kNow, nonce), kPairingSecret, kNow + 1),
              Verdict::Refused);
    EXPECT_EQ(auth.check(goodRequest("logs", kNow, nonce), kPairingSecret, kNow + 119),
              Verdict::Refused);
    // One entry after four checks: the refused requests added nothing, and the accepted one is
    // still held at kNow + 119. The span has to be this long because a timestamp 60 seconds ahead
    // stays acceptable until 120 seconds after its first use.
    EXPECT_EQ(auth.rememberedNonces(), 1u);
    // Pruned once its 120 seconds are over.
    auth.check(goodRequest("status", kNow + 121, "bbbbbbbbbbbbbbbbbbbbbbbb"), kPairingSecret,
               kNow + 121);
    // The count is again 1 because the old nonce went and the new one came; without pruning it
    // would be 2.
    EXPECT_EQ(auth.rememberedNonces(), 1u);
}

TEST(RequestAuth, The121stRequestOfAPeerWithinAMinuteIsRateLimited) {
    RequestAuthenticator auth;
    // Integer division sends four requests per second, from kNow for i = 0 to kNow + 29 for i =
    // 119. At kNow + 60 the four oldest have aged out, which makes room again.
    for (int i = 0; i < 120; ++i) {
        // Refused requests count against the limit too.
        const auto request = signedRequest("status", std::to_string(kNow), "x", "y", "10.0.0.5");
        ASSERT_EQ(auth.check(request, kPairingSecret, kNow + i / 4), Verdict::Refused) << i;
    }
    // Valid in every other respect, so the verdict shows that the limit holds for correctly signed
    // requests too.
    EXPECT_EQ(auth.check(goodRequest("status", kNow + 30, "cccccccccccccccccccccccc", "10.0.0.5"),
                         kPairingSecret, kNow + 30),
              Verdict::RateLimited);
    // The limit is kept per peer address: another address at the same moment is not affected.
    EXPECT_EQ(auth.check(goodRequest("status", kNow + 30, "dddddddddddddddddddddddd", "10.0.0.6"),
                         kPairingSecret, kNow + 30),
              Verdict::Authorised);
    // 60 seconds after the oldest recorded requests, the address is admitted again.
    EXPECT_EQ(auth.check(goodRequest("status", kNow + 60, "eeeeeeeeeeeeeeeeeeeeeeee", "10.0.0.5"),
                         kPairingSecret, kNow + 60),
              Verdict::Authorised);
}

// Tests the counter directly, without signatures. All 120 entries share one second, so the whole
// window empties at once.
TEST(RequestAuth, AllowRequestCountsExactly120) {
    RequestAuthenticator auth;
    for (int i = 0; i < 120; ++i) {
        ASSERT_TRUE(auth.allowRequest("p", kNow));
    }
    // An entry aged 59 seconds still counts and one aged 60 does not.
    EXPECT_FALSE(auth.allowRequest("p", kNow + 59));
    EXPECT_TRUE(auth.allowRequest("p", kNow + 60));
}

// Surrounding spaces, a sign and leading zeros are accepted, but the whole remaining text must be
// decimal digits.
TEST(ParseTimestamp, AcceptsDecimalIntegersOnly) {
    EXPECT_EQ(parseTimestamp("1700000000"), 1700000000);
    EXPECT_EQ(parseTimestamp("0001700000000"), 1700000000);
    EXPECT_EQ(parseTimestamp(" 42 "), 42);
    EXPECT_EQ(parseTimestamp("+42"), 42);
    EXPECT_EQ(parseTimestamp("-42"), -42);
    // The twenty nines exceed the 64-bit range, whose maximum is about 9.2 * 10^18, and must give
    // no value instead of a wrapped number.
    for (const char* bad : {"", "-", "4 2", "0x10", "1.5", "99999999999999999999", "abc"}) {
        EXPECT_EQ(parseTimestamp(bad), std::nullopt) << bad;
    }
}

TEST(KnownRoutes, MatchTheRouteList) {
    // Pairs at a boundary fix the strict form: three delay digits pass and four do not, a
    // ten-digit task id passes and an eleven-digit one does not, a pairing id has 32 characters
    // and an approval code needs six digits. Matching is case-sensitive and allows no trailing
    // slash after a plain name. Some prefixes accept an empty or free remainder, as "open-url/"
    // does, while "end-app/" needs data.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"status", true},
        {"diagnostics", true},
        {"logs", true},
        {"catalog", true},
        {"running-apps", true},
        {"discover", true},
        {"modes", true},
        {"pairing-pending", true},
        {"lock", true},
        {"sleep", true},
        {"cancel", true},
        {"shutdown", true},
        {"restart/0", true},
        {"shutdown/999", true},
        {"shutdown/1000", false},
        {"shutdown/", false},
        {"reboot", false},
        {"Status", false},
        {"", false},
        {"status/", false},
        {"end-task/42", true},
        {"end-task/0", false},
        {"end-task/12345678901", false},
        {"end-task/1234567890", true},
        {"end-task/42/!!", false},
        {"end-task/42/bm90ZXBhZA", true},
        {"end-task/42/a", false},
        {"end-app/U3RlYW0", true},
        {"end-app/", false},
        {"pairing-approve/" + std::string(32, 'A') + "/123456", true},
        {"pairing-deny/" + std::string(32, '_'), true},
        {"pairing-deny/" + std::string(31, 'a'), false},
        {"pairing-approve/" + std::string(32, 'a') + "/12345", false},
        {"open-url/", true},
        {"mode-upsert/anything at all", true},
        {"mode-delete/x", true},
        {"launch/abc", true},
        {"launch-selected/a,b", true},
        {"launcher", false},
    };
    for (const auto& [route, known] : cases) {
        EXPECT_EQ(isKnownRoute(route), known) << route;
    }
}

// The registry hands each handler its parameters already split; an optional part that is absent
// is empty. The first matching route in dispatch order wins.
TEST(KnownRoutes, TheRegistrySplitsEachRouteOnce) {
    const std::string id(32, 'A');
    // The pairing and power routes put their action word first, so one handler can serve both
    // actions. A later slash does not split free data: "mode-delete/x/y" yields the single part
    // "x/y".
    const std::vector<std::pair<std::string, RouteParts>> cases = {
        {"status", {}},
        {"end-task/42", {"42"}},
        {"end-task/42/bmFtZQ", {"42", "bmFtZQ"}},
        {"end-app/U3RlYW0", {"U3RlYW0"}},
        {"pairing-deny/" + id, {"deny", id, ""}},
        {"pairing-approve/" + id + "/123456", {"approve", id, "123456"}},
        {"mode-delete/x/y", {"x/y"}},
        {"launch/abc", {"abc"}},
        {"launch-selected/a,b", {"a,b"}},
        {"shutdown", {"shutdown", ""}},
        {"restart/045", {"restart", "045"}},
    };
    for (const auto& [route, expected] : cases) {
        // Starts with a stale value, so the comparison fails if find adds to the vector instead of
        // replacing its content.
        RouteParts parts{"left over"};
        const SignedRoute* found = signedRoutes().find(route, parts);
        ASSERT_NE(found, nullptr) << route;
        EXPECT_EQ(parts, expected) << route;
    }
    // A miss must clear the parts as well, or a caller could read values of an earlier route.
    RouteParts parts{"left over"};
    EXPECT_EQ(signedRoutes().find("end-task/0", parts), nullptr);
    EXPECT_TRUE(parts.empty());
    // Loosely, data of the wrong shape after a known prefix still reaches its handler.
    const SignedRoute* loose = signedRoutes().find("end-task/42/!", parts, /*loose=*/true);
    ASSERT_NE(loose, nullptr);
    // Compares addresses: the loose match returns the very entry that the strict form finds, not a
    // separate one.
    EXPECT_EQ(loose, signedRoutes().find("end-task/42", parts));
    // Loose matching relaxes the data, not the prefix; "launcher" merely begins with the same
    // letters as "launch/".
    EXPECT_EQ(signedRoutes().find("launcher", parts, /*loose=*/true), nullptr);
}

// The matcher reports what the route says. A missing delay stays nullopt, distinct from 0, so a
// default can be chosen elsewhere.
TEST(KnownRoutes, PowerRouteCarriesActionAndDelay) {
    const auto plain = matchPowerRoute("shutdown");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->restart);
    EXPECT_EQ(plain->delaySeconds, std::nullopt);
    const auto delayed = matchPowerRoute("restart/045");
    ASSERT_TRUE(delayed);
    EXPECT_TRUE(delayed->restart);
    // Read as decimal despite the leading zero, so "045" is 45 and not octal 37.
    EXPECT_EQ(delayed->delaySeconds, 45);
    EXPECT_FALSE(matchPowerRoute("lock"));
}

}  // namespace
}  // namespace tessaran::agent
