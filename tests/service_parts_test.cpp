#include "app/core/base64.hpp"
#include "app/core/crypto.hpp"
#include "support/temp_dir.hpp"
#include "support/test_https_service.hpp"
#include "tools/tessaran_service/account_store.hpp"
#include "tools/tessaran_service/api_error.hpp"
#include "tools/tessaran_service/capabilities.hpp"
#include "tools/tessaran_service/command_line.hpp"
#include "tools/tessaran_service/id_token_verifier.hpp"
#include "tools/tessaran_service/relay_hub.hpp"
#include "tools/tessaran_service/totp.hpp"
#include "tools/tessaran_service/update_feed.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <limits>
#include <tuple>

namespace tessaran::service {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;
constexpr const char* kPartsProject = "demo-quillarno";

std::string unpaddedUrl(std::string text) {
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    return text;
}

std::string part(const Json& json) {
    return unpaddedUrl(base64::encodeUrl(json.dump()));
}

Json claims(const std::string& uid, std::int64_t authTime = kNow - 100) {
    return {{"iss", std::string("https://securetoken.google.com/") + kPartsProject},
            {"aud", kPartsProject},
            {"auth_time", authTime},
            {"sub", uid},
            {"iat", kNow - 10},
            {"exp", kNow + 3600},
            {"email", uid + "@example.com"}};
}

std::string emulatorToken(const Json& body) {
    return part({{"alg", "none"}, {"typ", "JWT"}}) + "." + part(body) + ".";
}

// Expects the call to fail with ApiError of that status and code.
void expectRefused(const std::function<void()>& call, int status, const std::string& code) {
    try {
        call();
        ADD_FAILURE() << "expected " << code;
    } catch (const ApiError& e) {
        EXPECT_EQ(e.status(), status);
        EXPECT_EQ(e.code(), code);
    }
}

// ---- Authenticator codes

TEST(Totp, MatchesTheReferenceVectors) {
    // The SHA-1 seed of RFC 6238's appendix B; its 8-digit codes end in these 6 digits.
    const std::string secret = base32Encode("12345678901234567890");
    EXPECT_EQ(secret, "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    const std::pair<std::int64_t, const char*> cases[] = {
        {59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
        {1234567890, "005924"}, {2000000000, "279037"}, {20000000000, "353130"},
    };
    for (const auto& [time, code] : cases) {
        EXPECT_EQ(totpCode(secret, time), code) << time;
    }
}

TEST(Totp, Base32FollowsTheStandardAlphabetWithoutPadding) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "MY"},
        {"fo", "MZXQ"},
        {"foo", "MZXW6"},
        {"foob", "MZXW6YQ"},
        {"fooba", "MZXW6YTB"},
        {"foobar", "MZXW6YTBOI"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base32Encode(bytes), text);
        EXPECT_EQ(base32Decode(text), bytes);
    }
    EXPECT_EQ(base32Decode("mzxw6ytboi"), "foobar");
    EXPECT_EQ(base32Decode("MZXW6==="), "foo");
    EXPECT_EQ(base32Decode("MZXW1"), std::nullopt);
    EXPECT_EQ(base32Decode("MZ XW"), std::nullopt);
}

TEST(Totp, NewSecretsAreTwentyRandomBytes) {
    const std::string a = newTotpSecret();
    EXPECT_EQ(base32Decode(a)->size(), 20u);
    EXPECT_NE(a, newTotpSecret());
}

TEST(Totp, AcceptsOneStepEitherSideAndNeverTheSameStepTwice) {
    const std::string secret = newTotpSecret();
    const std::int64_t step = kNow / 30;
    constexpr auto kNone = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(matchTotp(secret, totpCode(secret, kNow), kNow, kNone), step);
    EXPECT_EQ(matchTotp(secret, totpCode(secret, kNow - 30), kNow, kNone), step - 1);
    EXPECT_EQ(matchTotp(secret, totpCode(secret, kNow + 30), kNow, kNone), step + 1);
    EXPECT_EQ(matchTotp(secret, totpCode(secret, kNow - 60), kNow, kNone), std::nullopt);
    EXPECT_EQ(matchTotp(secret, totpCode(secret, kNow + 60), kNow, kNone), std::nullopt);
    // Already used: that step and every earlier one.
    EXPECT_EQ(matchTotp(secret, totpCode(secret, kNow), kNow, step), std::nullopt);
    EXPECT_EQ(matchTotp(secret, totpCode(secret, kNow + 30), kNow, step), step + 1);
    for (const char* malformed : {"", "12345", "1234567", "12a456", " 12345"}) {
        EXPECT_EQ(matchTotp(secret, malformed, kNow, kNone), std::nullopt) << malformed;
    }
}

// ---- ID tokens

TEST(IdTokenVerifier, AcceptsAnEmulatorTokenOnlyWhenAllowed) {
    const IdTokenVerifier dev(kPartsProject, true, "");
    const SignIn signIn = dev.verify(emulatorToken(claims("alice", kNow - 100)), kNow);
    EXPECT_EQ(signIn.uid, "alice");
    EXPECT_EQ(signIn.authTime, kNow - 100);
    EXPECT_EQ(signIn.email, "alice@example.com");

    const IdTokenVerifier production(kPartsProject, false, "");
    expectRefused([&] { production.verify(emulatorToken(claims("alice")), kNow); }, 401,
                  "invalid_token");
}

TEST(IdTokenVerifier, RefusesTokensWithWrongClaimsOrShape) {
    const IdTokenVerifier verifier(kPartsProject, true, "");
    struct Case {
        const char* name;
        std::function<std::string()> token;
        const char* code;
    };
    const auto with = [](const char* key, Json value) {
        Json body = claims("alice");
        body[key] = std::move(value);
        return emulatorToken(body);
    };
    const auto without = [](const char* key) {
        Json body = claims("alice");
        body.erase(key);
        return emulatorToken(body);
    };
    const Case cases[] = {
        {"other audience", [&] { return with("aud", "other-project"); }, "invalid_token"},
        {"other issuer", [&] { return with("iss", "https://securetoken.google.com/other"); },
         "invalid_token"},
        {"empty subject", [&] { return with("sub", ""); }, "invalid_token"},
        {"no subject", [&] { return without("sub"); }, "invalid_token"},
        {"no auth_time", [&] { return without("auth_time"); }, "invalid_token"},
        {"issued in the future", [&] { return with("iat", kNow + 3600); }, "invalid_token"},
        {"expired", [&] { return with("exp", kNow); }, "token_expired"},
        {"text expiry", [&] { return with("exp", "never"); }, "invalid_token"},
        {"signature on alg none", [&] { return emulatorToken(claims("alice")) + "c2lnbmF0dXJl"; },
         "invalid_token"},
        {"HS256",
         [&] {
             return part({{"alg", "HS256"}}) + "." + part(claims("alice")) + ".c2lnbmF0dXJl";
         },
         "invalid_token"},
        {"two parts",
         [&] {
             return part({{"alg", "none"}}) + "." + part(claims("alice"));
         },
         "invalid_token"},
        {"payload not JSON",
         [&] {
             return part({{"alg", "none"}}) + ".bm90IGpzb24.";
         },
         "invalid_token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused([&] { verifier.verify(c.token(), kNow); }, 401, c.code);
    }
}

TEST(IdTokenVerifier, BearerHeaderIsRequired) {
    const IdTokenVerifier verifier(kPartsProject, true, "");
    for (const char* header : {"", "Bearer ", "Basic abc", "bearer x"}) {
        expectRefused([&] { verifier.verifyBearer(header, kNow); }, 401, "sign_in");
    }
    EXPECT_EQ(verifier.verifyBearer("Bearer " + emulatorToken(claims("bob")), kNow).uid, "bob");
}

// A Google-like signing key with its certificate.
struct RsaSigner {
    RsaSigner() : key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t{2048})) {
        auto cert =
            test::tls_detail::newCertificate(key.get(), "securetoken", nullptr, key.get(), {});
        certificatePem = test::tls_detail::pemOf(cert.get());
    }
    std::string sign(const std::string& kid, const Json& body) const {
        const std::string signedPart =
            part({{"alg", "RS256"}, {"kid", kid}, {"typ", "JWT"}}) + "." + part(body);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        &EVP_MD_CTX_free);
        std::size_t size = 0;
        const auto* data = reinterpret_cast<const unsigned char*>(signedPart.data());
        EXPECT_EQ(EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()), 1);
        EXPECT_EQ(EVP_DigestSign(context.get(), nullptr, &size, data, signedPart.size()), 1);
        std::string signature(size, '\0');
        EXPECT_EQ(EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()),
                                 &size, data, signedPart.size()),
                  1);
        signature.resize(size);
        return signedPart + "." + unpaddedUrl(base64::encodeUrl(signature));
    }
    test::tls_detail::Key key;
    std::string certificatePem;
};

TEST(IdTokenVerifier, ChecksRs256SignaturesAgainstThePublishedCertificates) {
    const RsaSigner google;
    const RsaSigner stranger;
    const IdTokenVerifier verifier(kPartsProject, false,
                                   Json{{"key-1", google.certificatePem}}.dump());
    EXPECT_EQ(verifier.verify(google.sign("key-1", claims("carol")), kNow).uid, "carol");

    const std::string good = google.sign("key-1", claims("carol"));
    std::string tampered = good;
    const auto firstDot = tampered.find('.');
    const auto secondDot = tampered.find('.', firstDot + 1);
    tampered.replace(firstDot + 1, secondDot - firstDot - 1, part(claims("mallory")));
    const std::string refused[] = {
        google.sign("key-2", claims("carol")),    // unknown key id
        stranger.sign("key-1", claims("carol")),  // someone else's key
        tampered,
        emulatorToken(claims("carol")),
    };
    for (const auto& token : refused) {
        expectRefused([&] { verifier.verify(token, kNow); }, 401, "invalid_token");
    }
}

TEST(IdTokenVerifier, RefusesUnreadableCertificates) {
    for (const char* certs : {"[]", R"({"k": 5})", R"({"k": "not a certificate"})", "{"}) {
        EXPECT_THROW(IdTokenVerifier(kPartsProject, false, certs), std::runtime_error) << certs;
    }
    EXPECT_THROW(IdTokenVerifier("", true, ""), std::runtime_error);
}

// ---- Capabilities

TEST(Capabilities, VerifyOnlyTheirOwnUnexpiredTexts) {
    const CapabilitySigner signer;
    const Capability capability{"controller", std::string(64, 'a'), "alice", "phone-0001",
                                kNow + 300};
    const std::string text = signer.issue(capability);
    EXPECT_EQ(signer.verify(text, kNow), capability);
    EXPECT_EQ(signer.verify(text, kNow + 299), capability);
    EXPECT_EQ(signer.verify(text, kNow + 300), std::nullopt);
    EXPECT_EQ(CapabilitySigner().verify(text, kNow), std::nullopt);

    std::string changed = text;
    changed[3] = changed[3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(signer.verify(changed, kNow), std::nullopt);
    EXPECT_EQ(signer.verify(text.substr(0, text.find('.')), kNow), std::nullopt);
    // Usable as a WebSocket subprotocol token.
    EXPECT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_."),
        std::string::npos);
}

// ---- Account state

TEST(AccountStore, RecoveryCodesPassOnceInAnyCaseWithOrWithoutTheHyphen) {
    AccountStore store;
    const SignIn signIn{"alice", kNow - 100, ""};
    const MfaSetup setup = store.beginSetup(signIn);
    const auto codes = store.enable(signIn, totpCode(setup.secret, kNow), kNow);
    ASSERT_EQ(codes.size(), 10u);
    for (const auto& code : codes) {
        EXPECT_EQ(code.size(), 9u);
        EXPECT_EQ(code[4], '-');
    }
    const SignIn later{"alice", kNow + 5000, ""};
    std::string upper = codes[1];
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    std::string bare = codes[2];
    bare.erase(4, 1);
    for (const auto& code : {codes[0], upper, bare}) {
        store.verify(later, code, kNow);
        expectRefused([&] { store.verify(later, code, kNow); }, 400, "invalid_code");
    }
    EXPECT_TRUE(store.status(later).verified);
}

TEST(AccountStore, WrongCodesLockTheChecksForAMinute) {
    AccountStore store;
    const SignIn signIn{"alice", kNow - 100, ""};
    const MfaSetup setup = store.beginSetup(signIn);
    store.enable(signIn, totpCode(setup.secret, kNow), kNow);
    for (int i = 0; i < 5; ++i) {
        expectRefused([&] { store.verify(signIn, "000000", kNow); }, 400, "invalid_code");
    }
    const std::string good = totpCode(setup.secret, kNow + 30);
    expectRefused([&] { store.verify(signIn, good, kNow + 10); }, 429, "too_many_attempts");
    store.verify(signIn, totpCode(setup.secret, kNow + 60), kNow + 60);
}

TEST(AccountStore, VerifiedBelongsToOneSignIn) {
    AccountStore store;
    const SignIn first{"alice", kNow - 100, ""};
    EXPECT_FALSE(store.status(first).enabled);
    expectRefused([&] { store.requireVerified(first); }, 403, "mfa_required");
    const MfaSetup setup = store.beginSetup(first);
    expectRefused([&] { store.enable(first, "123456", kNow); }, 400, "invalid_code");
    store.enable(first, totpCode(setup.secret, kNow), kNow);
    EXPECT_TRUE(store.status(first).verified);
    expectRefused([&] { store.beginSetup(first); }, 409, "already_enabled");

    const SignIn second{"alice", kNow, ""};
    EXPECT_TRUE(store.status(second).enabled);
    EXPECT_FALSE(store.status(second).verified);
    store.verify(second, totpCode(setup.secret, kNow + 30), kNow + 30);
    EXPECT_TRUE(store.status(second).verified);
    EXPECT_FALSE(store.status(SignIn{"bob", kNow, ""}).enabled);
}

TEST(AccountStore, LinksBelongToOneAccountAndAdminKeysAreChecked) {
    AccountStore store;
    const std::string relayId(64, 'c');
    const std::string key(64, 'k');
    store.link("alice", relayId, "Desk", key, 1000);
    expectRefused([&] { store.link("bob", relayId, "Mine", key, 2000); }, 409, "owned_by_other");
    store.link("alice", relayId, "Study", key, 3000);
    const auto devices = store.devices("alice");
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].name, "Study");
    EXPECT_EQ(devices[0].linkedAtMs, 1000);
    EXPECT_EQ(devices[0].adminKeyHash, crypto::toHex(crypto::sha256(key)));

    store.requireAdmin("alice", relayId, key);
    expectRefused([&] { store.requireAdmin("alice", relayId, std::string(64, 'x')); }, 403,
                  "invalid_admin_key");
    expectRefused([&] { store.requireAdmin("bob", relayId, key); }, 403, "not_linked");
    expectRefused([&] { store.unlink("bob", relayId); }, 404, "not_found");
    store.unlink("alice", relayId);
    EXPECT_FALSE(store.device(relayId));
    store.link("bob", relayId, "Mine", key, 4000);
}

// ---- Relay hub

struct FakeLink : RelayLink {
    void send(std::string text) override { sent.push_back(std::move(text)); }
    void close() override { closed = true; }
    std::vector<std::string> sent;
    bool closed = false;
};

TEST(RelayHub, ForwardsBetweenTheAgentAndTheControllersOfOneRelayId) {
    RelayHub hub;
    const std::string relay(64, 'a');
    const std::string otherRelay(64, 'b');
    auto agent = std::make_shared<FakeLink>();
    auto phone = std::make_shared<FakeLink>();
    auto tablet = std::make_shared<FakeLink>();
    auto stranger = std::make_shared<FakeLink>();
    hub.addController(relay, "alice", "phone-0001", phone);
    EXPECT_EQ(phone->sent, std::vector<std::string>{R"({"t":"presence","agent":false})"});
    hub.fromController(relay, "lost");  // no agent yet: dropped
    hub.addAgent(relay, agent);
    hub.addController(relay, "alice", "tablet-0001", tablet);
    hub.addController(otherRelay, "bob", "phone-0002", stranger);
    EXPECT_EQ(phone->sent.back(), R"({"t":"presence","agent":true})");
    EXPECT_EQ(tablet->sent.back(), R"({"t":"presence","agent":true})");

    hub.fromController(relay, "request");
    hub.fromAgent(relay, agent.get(), "answer");
    hub.fromAgent(otherRelay, agent.get(), "wrong room");
    EXPECT_EQ(agent->sent, std::vector<std::string>{"request"});
    EXPECT_EQ(phone->sent.back(), "answer");
    EXPECT_EQ(tablet->sent.back(), "answer");
    EXPECT_EQ(stranger->sent.size(), 1u);
    EXPECT_TRUE(hub.agentOnline(relay));
    EXPECT_TRUE(hub.clientOnline("alice", "tablet-0001"));
    EXPECT_FALSE(hub.clientOnline("bob", "tablet-0001"));

    hub.remove(agent.get());
    EXPECT_EQ(phone->sent.back(), R"({"t":"presence","agent":false})");
    EXPECT_FALSE(hub.agentOnline(relay));
    hub.remove(phone.get());
    EXPECT_FALSE(hub.clientOnline("alice", "phone-0001"));
}

TEST(RelayHub, ANewAgentReplacesTheOldOne) {
    RelayHub hub;
    const std::string relay(64, 'a');
    auto first = std::make_shared<FakeLink>();
    auto second = std::make_shared<FakeLink>();
    auto phone = std::make_shared<FakeLink>();
    hub.addController(relay, "", "", phone);
    hub.addAgent(relay, first);
    hub.addAgent(relay, second);
    EXPECT_TRUE(first->closed);
    EXPECT_FALSE(second->closed);
    // The old agent's late frames and its removal change nothing.
    hub.fromAgent(relay, first.get(), "stale");
    const auto heard = phone->sent.size();
    hub.remove(first.get());
    EXPECT_EQ(phone->sent.size(), heard);
    EXPECT_TRUE(hub.agentOnline(relay));
    hub.fromController(relay, "request");
    EXPECT_EQ(second->sent, std::vector<std::string>{"request"});
}

TEST(RelayHub, ClosesByRelayIdByClientAndAll) {
    RelayHub hub;
    const std::string relay(64, 'a');
    const std::string otherRelay(64, 'b');
    auto agent = std::make_shared<FakeLink>();
    auto phone = std::make_shared<FakeLink>();
    auto tablet = std::make_shared<FakeLink>();
    auto otherAgent = std::make_shared<FakeLink>();
    hub.addAgent(relay, agent);
    hub.addController(relay, "alice", "phone-0001", phone);
    hub.addController(otherRelay, "alice", "tablet-0001", tablet);
    hub.addAgent(otherRelay, otherAgent);

    hub.closeClient("alice", "phone-0001");
    EXPECT_TRUE(phone->closed);
    EXPECT_FALSE(agent->closed || tablet->closed);
    hub.closeRelay(relay);
    EXPECT_TRUE(agent->closed);
    EXPECT_FALSE(otherAgent->closed || tablet->closed);
    hub.closeAll();
    EXPECT_TRUE(otherAgent->closed && tablet->closed);
}

// ---- Update feed

TEST(UpdateFeed, FillsInTheLinkDigestAndSizeFromTheInstaller) {
    test::TempDir dir;
    const auto installer = dir / "quillarno-setup.exe";
    std::ofstream(installer, std::ios::binary) << "MZ installer bytes";
    const UpdateFeed feed(Json{{"requiredVersion", "2.7.27"}, {"releaseNotes", "Fixes."}},
                          installer, "https://updates.example:8443");
    EXPECT_EQ(feed.current("windows"),
              (Json{{"requiredVersion", "2.7.27"},
                    {"downloadUrl",
                     "https://updates.example:8443/v1/updates/download/quillarno-setup.exe"},
                    {"sha256", crypto::toHex(crypto::sha256("MZ installer bytes"))},
                    {"sizeBytes", 18},
                    {"releaseNotes", "Fixes."}}));
    EXPECT_EQ(feed.installerAt("/v1/updates/download/quillarno-setup.exe"), installer);
    EXPECT_EQ(feed.installerAt("/v1/updates/download/other.exe"), std::nullopt);
    expectRefused([&] { feed.current("linux"); }, 404, "unknown_platform");
    expectRefused([&] { feed.current(""); }, 404, "unknown_platform");

    const UpdateFeed none;
    EXPECT_EQ(none.current("windows"), (Json{{"requiredVersion", ""}}));
    EXPECT_EQ(none.installerAt("/v1/updates/download/quillarno-setup.exe"), std::nullopt);
}

TEST(UpdateFeed, RefusesAManifestThatDoesNotFitTheInstaller) {
    test::TempDir dir;
    const auto installer = dir / "setup.exe";
    std::ofstream(installer, std::ios::binary) << "MZ";
    const auto zip = dir / "setup.zip";
    std::ofstream(zip, std::ios::binary) << "PK";
    const auto empty = dir / "empty.exe";
    std::ofstream(empty, std::ios::binary).flush();
    const std::string digest = crypto::toHex(crypto::sha256("MZ"));
    const std::tuple<const char*, Json, std::filesystem::path> cases[] = {
        {"no version", Json{{"sha256", digest}}, installer},
        {"empty version", Json{{"requiredVersion", " "}}, installer},
        {"wrong size", Json{{"requiredVersion", "3"}, {"sizeBytes", 3}}, installer},
        {"wrong digest", Json{{"requiredVersion", "3"}, {"sha256", std::string(64, '0')}},
         installer},
        {"not an exe", Json{{"requiredVersion", "3"}}, zip},
        {"empty file", Json{{"requiredVersion", "3"}}, empty},
        {"missing file", Json{{"requiredVersion", "3"}}, dir / "gone.exe"},
        {"notes not text", Json{{"requiredVersion", "3"}, {"releaseNotes", 1}}, installer},
    };
    for (const auto& [name, manifest, file] : cases) {
        EXPECT_THROW(UpdateFeed(manifest, file, "https://h"), std::runtime_error) << name;
    }
    std::string upper = digest;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_NO_THROW(UpdateFeed(Json{{"requiredVersion", "3"}, {"sha256", upper}, {"sizeBytes", 2}},
                               installer, "https://h"));
}

// ---- Command line

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir / "cert.pem") << "CERT";
        std::ofstream(dir / "key.pem") << "KEY";
        std::ofstream(dir / "manifest.json") << R"({"requiredVersion": "2.7.27"})";
        std::ofstream(dir / "certs.json") << "{}";
    }
    std::vector<std::string> base() const {
        return {"--cert",       (dir / "cert.pem").string(),
                "--key",        (dir / "key.pem").string(),
                "--project-id", "demo"};
    }
    std::vector<std::string> plus(std::vector<std::string> more) const {
        auto args = base();
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    test::TempDir dir;
};

TEST_F(CommandLineTest, RefusesIncompleteOrUnsafeSettings) {
    const std::string certs = (dir / "certs.json").string();
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"no way to check tokens", base()},
        {"no certificate",
         {"--key", (dir / "key.pem").string(), "--project-id", "demo",
          "--dev-accept-emulator-tokens"}},
        {"no project",
         {"--cert", (dir / "cert.pem").string(), "--key", (dir / "key.pem").string(),
          "--firebase-certs", certs}},
        {"unreadable certificate",
         {"--cert", (dir / "none.pem").string(), "--key", (dir / "key.pem").string(),
          "--project-id", "demo", "--firebase-certs", certs}},
        {"manifest alone",
         plus({"--firebase-certs", certs, "--update-manifest", (dir / "manifest.json").string()})},
        {"installer alone", plus({"--firebase-certs", certs, "--installer", "x.exe"})},
        {"bad port", plus({"--firebase-certs", certs, "--port", "70000"})},
        {"host name", plus({"--firebase-certs", certs, "--host", "localhost"})},
        {"public url with a path",
         plus({"--firebase-certs", certs, "--public-url", "https://h/x"})},
        {"unknown option", plus({"--firebase-certs", certs, "--verbose"})},
        {"accounts port alone", plus({"--firebase-certs", certs, "--accounts-port", "9099"})},
        {"emulator port alone", plus({"--firebase-certs", certs, "--auth-emulator-port", "9098"})},
        {"import without an emulator",
         plus({"--firebase-certs", certs, "--emulator-import", (dir / "import").string()})},
        {"confirming without an emulator",
         plus({"--firebase-certs", certs, "--confirm-email-links"})},
        {"accounts port zero",
         plus({"--firebase-certs", certs, "--auth-emulator-port", "9098", "--accounts-port", "0"})},
        {"missing value", plus({"--firebase-certs"})},
    };
    for (const auto& [name, args] : cases) {
        EXPECT_THROW(parseCommandLine(args), UsageError) << name;
    }
}

TEST_F(CommandLineTest, DevelopmentSwitchesAreExplicitAndWarnedAbout) {
    const auto production =
        parseCommandLine(plus({"--firebase-certs", (dir / "certs.json").string()}));
    EXPECT_FALSE(production.options.acceptEmulatorTokens);
    EXPECT_FALSE(production.options.openRelayControllers);
    EXPECT_TRUE(production.warnings.empty());
    EXPECT_EQ(production.options.certificatePem, "CERT");
    EXPECT_EQ(production.options.keyPem, "KEY");
    EXPECT_EQ(production.options.port, 0);

    const auto dev =
        parseCommandLine(plus({"--dev-accept-emulator-tokens", "--dev-open-relay-controllers",
                               "--port", "8443", "--host", "0.0.0.0", "--update-manifest",
                               (dir / "manifest.json").string(), "--installer", "setup.exe"}));
    EXPECT_TRUE(dev.options.acceptEmulatorTokens);
    EXPECT_TRUE(dev.options.openRelayControllers);
    EXPECT_EQ(dev.warnings.size(), 2u);
    EXPECT_EQ(dev.options.port, 8443);
    EXPECT_EQ(dev.options.host, "0.0.0.0");
    EXPECT_EQ(dev.options.updateManifest, (Json{{"requiredVersion", "2.7.27"}}));
    EXPECT_EQ(dev.options.installerFile, "setup.exe");
    EXPECT_TRUE(parseCommandLine({"--help"}).help);
}

TEST_F(CommandLineTest, TheLocalAccountServiceSettings) {
    const auto plain = parseCommandLine(plus({"--dev-accept-emulator-tokens"}));
    EXPECT_TRUE(plain.options.databaseFile.empty());
    EXPECT_EQ(plain.options.authEmulatorPort, 0);
    EXPECT_FALSE(plain.options.confirmEmailLinks);

    const auto local = parseCommandLine(
        plus({"--dev-accept-emulator-tokens", "--database", (dir / "service.db").string(),
              "--auth-emulator-port", "47832", "--accounts-port", "47831", "--emulator-import",
              (dir / "import").string(), "--confirm-email-links"}));
    EXPECT_EQ(local.options.databaseFile, dir / "service.db");
    EXPECT_EQ(local.options.authEmulatorPort, 47832);
    EXPECT_EQ(local.options.accountsPort, 47831);
    EXPECT_EQ(local.options.emulatorImport, dir / "import");
    EXPECT_TRUE(local.options.confirmEmailLinks);
}

}  // namespace
}  // namespace tessaran::service
