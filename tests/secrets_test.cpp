/*
 * Tests how the pairing secret and the admin key are created, kept in the config in protected form
 * and read back, and then how the PowerShell and key-file protectors work. A read first tries the
 * protected entry, then a clear secret left in the config, and otherwise generates a new value,
 * protects it and stores it. The SecretsTest cases use a protector with readable output so that
 * whole configs can be compared. The PowerShell tests look at the recorded process calls, and the
 * last test works with real key files in a temporary directory.
 */
#include "app/store/secrets.hpp"
#include "support/async.hpp"
#include "support/fake_process_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

namespace tessaran::agent {
namespace {

bool isSecretText(const std::string& text) {
    // regex_match has to cover the whole text, so a longer value or a trailing newline fails as
    // well.
    return std::regex_match(text, std::regex("[0-9a-f]{64}"));
}

// A protector whose protected form is readable, so tests can see what was stored.
class RecordingProtector final : public platform::SecretProtector {
public:
    // The text is taken by value because the coroutine body starts only when awaited, by which
    // time a reference might no longer be valid.
    boost::asio::awaitable<std::string> protect(std::string clear) override {
        if (failProtect) {
            // Thrown inside the coroutine, so it reaches the code that awaits the result.
            throw std::runtime_error("Could not protect the pairing key: refused");
        }
        co_return "P(" + clear + ")";
    }
    boost::asio::awaitable<std::optional<std::string>> unprotect(std::string form) override {
        ++unprotectCalls;
        if (form.starts_with("P(") && form.ends_with(")")) {
            // Removes the "P(" and ")" around the text: "P(short)" has 8 characters, so substr(2,
            // 5) gives "short". The two checks above need at least three characters, so the
            // subtraction cannot wrap around.
            co_return form.substr(2, form.size() - 3);
        }
        // An unreadable form is an ordinary result here, not an exception, which lets the caller
        // go on to another source.
        co_return std::nullopt;
    }
    bool failProtect = false;
    int unprotectCalls = 0;
};

struct SecretsTest : ::testing::Test {
    test::TempDir dir;
    ConfigStore store{dir / "Tessaran"};
    RecordingProtector protector;
    // Uses the store and the protector, so both have to be declared above it.
    Secrets secrets{store, protector};
    boost::asio::io_context io;

    std::string secret() { return test::runUntilDone(io, secrets.readOrCreateSecret()); }
    std::string adminKey() { return test::runUntilDone(io, secrets.readOrCreateAdminKey()); }
};

TEST(GenerateSecret, Is64LowercaseHexCharactersAndNew) {
    const auto a = generateSecret();
    EXPECT_TRUE(isSecretText(a)) << a;
    // 64 hex digits hold 256 bits, so two random values will not be equal by chance in practice.
    EXPECT_NE(a, generateSecret());
}

TEST_F(SecretsTest, CreatesStoresAndThenReusesTheSecret) {
    const auto created = secret();
    EXPECT_TRUE(isSecretText(created));
    // Comparing the whole config also shows that no clear copy was stored beside the protected
    // one.
    EXPECT_EQ(store.readConfig(), Json({{"secretProtected", "P(" + created + ")"}}));
    // The raw file is compared as well, so a second read may not even change its layout.
    const auto before = test::readFile(store.configFile());
    EXPECT_EQ(secret(), created);
    EXPECT_EQ(test::readFile(store.configFile()), before);
}

TEST_F(SecretsTest, MovesAClearSecretIntoProtectedForm) {
    const std::string clear(64, 'a');
    store.writeConfig(Json::parse(R"({"secret":")" + clear + R"(","modes":[]})"));
    // The value itself must survive. Only its storage changes: the clear entry goes, the protected
    // one is added and modes stays as it was.
    EXPECT_EQ(secret(), clear);
    EXPECT_EQ(store.readConfig(),
              Json({{"modes", Json::array()}, {"secretProtected", "P(" + clear + ")"}}));
}

TEST_F(SecretsTest, ReplacesAnUndecodableSecretAndKeepsEverythingElse) {
    // "garbage" lacks the P(...) shape, so unprotect returns nothing and a new secret is made. The
    // raw string needs the delimiter j because the text contains )" after "P(k", which would end a
    // plain raw string early.
    const auto original = Json::parse(R"j({"secretProtected":"garbage","launchItems":[{"id":"a"}],
        "modes":[{"id":"m"}],"logs":[{"message":"x"}],"pairingSettings":{"k":1},"adminKeyProtected":"P(k)"})j");
    store.writeConfig(original);
    const auto created = secret();
    EXPECT_TRUE(isSecretText(created));
    // Starts from a copy of the original, so a change to any other entry makes the comparison
    // fail.
    auto expected = original;
    expected["secretProtected"] = "P(" + created + ")";
    EXPECT_EQ(store.readConfig(), expected);
}

TEST_F(SecretsTest, AClearSecretOf31CharactersIsNotUsed) {
    // A clear secret that is too short is dropped from the config when the new one is stored, not
    // kept beside it.
    store.writeConfig(Json::parse(R"({"secret":")" + std::string(31, 'b') + R"("})"));
    const auto created = secret();
    EXPECT_TRUE(isSecretText(created));
    EXPECT_EQ(store.readConfig(), Json({{"secretProtected", "P(" + created + ")"}}));
}

TEST_F(SecretsTest, ADecodedSecretShorterThan32IsUnusable) {
    // "P(short)" decodes to five characters, which counts as no secret, so the read goes on to the
    // clear entry. That one is accepted with 40 characters, so it need not have the 64 of a
    // generated secret.
    store.writeConfig(Json({{"secretProtected", "P(short)"}, {"secret", std::string(40, 'c')}}));
    EXPECT_EQ(secret(), std::string(40, 'c'));
}

TEST_F(SecretsTest, AdminKeyIsAddedBesideTheSecret) {
    const auto pairing = secret();
    const auto key = adminKey();
    EXPECT_TRUE(isSecretText(key));
    EXPECT_NE(key, pairing);
    const auto config = store.readConfig();
    EXPECT_EQ(config["secretProtected"], "P(" + pairing + ")");
    EXPECT_EQ(config["adminKeyProtected"], "P(" + key + ")");
    // The second read must return the stored key; a new one would make the first useless.
    EXPECT_EQ(adminKey(), key);
}

TEST_F(SecretsTest, FailuresWriteNothing) {
    // Entries of the wrong JSON type are errors, not missing values. Treating them as missing
    // would overwrite them with new secrets.
    store.writeConfig(Json::parse(R"({"secretProtected":5,"adminKeyProtected":["x"]})"));
    const auto before = test::readFile(store.configFile());
    EXPECT_THROW(secret(), std::runtime_error);
    EXPECT_THROW(adminKey(), std::runtime_error);
    EXPECT_EQ(test::readFile(store.configFile()), before);

    store.writeConfig(Json::parse(R"({"modes":[]})"));
    // Now protecting fails after the config was read. The new secret must not be stored in any
    // form, so the config has to stay as written.
    protector.failProtect = true;
    try {
        secret();
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not protect the pairing key: refused");
    }
    EXPECT_EQ(store.readConfig(), Json::parse(R"({"modes":[]})"));
}

// The clear text travels as base64 of its UTF-8 bytes both ways, on standard input only; the
// stored form is the secure-string export PowerShell prints.
TEST(PowerShellProtector, SendsTheSecretOnStandardInputOnly) {
    test::FakeProcessRunner runner;
    auto protector = platform::makePowerShellSecretProtector(runner);
    boost::asio::io_context io;
    const std::string secret(64, 'e');
    // The 64 bytes make 21 groups of three, each giving "ZWVl", and one byte left over, giving
    // "ZQ==": 88 characters in all.
    const std::string secretBase64 =
        "ZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVl"
        "ZQ==";

    // The spaces and the line end around the output must not become part of the stored form.
    runner.willReturn({0, "  01000000d08c9ddf0115d1118c7a00c04fc297eb\r\n", ""});
    EXPECT_EQ(test::runUntilDone(io, protector->protect(secret)),
              "01000000d08c9ddf0115d1118c7a00c04fc297eb");
    runner.willReturn({0, secretBase64 + "\r\n", ""});
    EXPECT_EQ(test::runUntilDone(io, protector->unprotect("0100 \n")), secret);

    ASSERT_EQ(runner.calls.size(), 2u);
    const auto& protect = runner.calls[0];
    EXPECT_EQ(protect.program, "powershell.exe");
    EXPECT_EQ(protect.args,
              (std::vector<std::string>{
                  "-NoProfile", "-NonInteractive", "-Command",
                  "$encoded = [Console]::In.ReadToEnd()\n"
                  "$plain = [Text.Encoding]::UTF8.GetString("
                  "[Convert]::FromBase64String($encoded.Trim()))\n"
                  "$secure = ConvertTo-SecureString -String $plain -AsPlainText -Force\n"
                  "ConvertFrom-SecureString -SecureString $secure"}));
    // The script reads to the end of the input, so the text is sent without a line end.
    EXPECT_EQ(protect.standardInput, secretBase64);
    EXPECT_TRUE(protect.env.empty());

    const auto& unprotect = runner.calls[1];
    EXPECT_EQ(unprotect.program, "powershell.exe");
    EXPECT_EQ(unprotect.args,
              (std::vector<std::string>{
                  "-NoProfile", "-NonInteractive", "-Command",
                  "$encrypted = [Console]::In.ReadToEnd()\n"
                  "try {\n"
                  "  $secure = ConvertTo-SecureString -String $encrypted.Trim()\n"
                  "  $ptr = [Runtime.InteropServices.Marshal]::SecureStringToBSTR($secure)\n"
                  "  try { $plain = [Runtime.InteropServices.Marshal]::PtrToStringBSTR($ptr) }\n"
                  "  finally { [Runtime.InteropServices.Marshal]::ZeroFreeBSTR($ptr) }\n"
                  "  [Convert]::ToBase64String([Text.Encoding]::UTF8.GetBytes($plain))\n"
                  "} catch { exit 1 }"}));
    // The stored form is passed on untouched, trailing space and newline included, because the
    // script trims it itself.
    EXPECT_EQ(unprotect.standardInput, "0100 \n");
    // Command lines can be visible to other processes, so the clear text must not appear in an
    // argument.
    for (const auto& call : runner.calls) {
        for (const auto& arg : call.args) {
            EXPECT_EQ(arg.find(secret), std::string::npos);
        }
    }
}

// Text beyond ASCII (a display name, an e-mail address) reaches PowerShell and comes back as the
// same UTF-8 bytes: only base64 crosses the pipes, whatever the console's code page.
TEST(PowerShellProtector, NonAsciiTextCrossesAsBase64OfUtf8) {
    // The accented letter takes two bytes in UTF-8, so the first name has five bytes and gives
    // eight base64 characters, the last one padding. A conversion to a one-byte code page would
    // give a different text.
    const std::pair<std::string, std::string> cases[] = {
        {"Jos\xc3\xa9", "Sm9zw6k="},
        {"zo\xc3\xab.m\xc3\xbcller@ex\xc3\xa4mple.de", "em/Dqy5tw7xsbGVyQGV4w6RtcGxlLmRl"},
        {"J\xc3\xbcrgen Gro\xc3\x9f \xe5\x90\x8d\xe5\x89\x8d", "SsO8cmdlbiBHcm/DnyDlkI3liY0="},
    };
    for (const auto& [text, encoded] : cases) {
        SCOPED_TRACE(encoded);
        // A new runner for each case keeps the count of two calls below valid.
        test::FakeProcessRunner runner;
        auto protector = platform::makePowerShellSecretProtector(runner);
        boost::asio::io_context io;
        runner.willReturn({0, "01000000d08c9ddf\r\n", ""});
        EXPECT_EQ(test::runUntilDone(io, protector->protect(text)), "01000000d08c9ddf");
        runner.willReturn({0, encoded + "\r\n", ""});
        EXPECT_EQ(test::runUntilDone(io, protector->unprotect("01000000d08c9ddf")), text);
        ASSERT_EQ(runner.calls.size(), 2u);
        EXPECT_EQ(runner.calls[0].standardInput, encoded);
        EXPECT_EQ(runner.calls[1].standardInput, "01000000d08c9ddf");
    }
}

TEST(PowerShellProtector, ReportsFailures) {
    test::FakeProcessRunner runner;
    auto protector = platform::makePowerShellSecretProtector(runner);
    boost::asio::io_context io;

    // Two kinds of failure: a non-zero exit code despite some output, and exit code 0 with output
    // that is blank once trimmed. Both must throw with the script's error text, or an empty form
    // would be stored as the secret.
    for (const platform::ProcessResult& refusal :
         {platform::ProcessResult{1, "x", "Access denied."},
          platform::ProcessResult{0, "  \r\n", "Access denied."}}) {
        runner.willReturn(refusal);
        try {
            test::runUntilDone(io, protector->protect("s"));
            FAIL() << "expected a failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Could not protect the pairing key: Access denied.");
        }
    }
    // unprotect reports failure as an empty result, and output printed before a failing exit is
    // not used.
    runner.willReturn({1, "partial", "bad data"});
    EXPECT_EQ(test::runUntilDone(io, protector->unprotect("x")), std::nullopt);
    // Output that is not base64 is no clear text of ours.
    runner.willReturn({0, "Jos\xc3\xa9\r\n", ""});
    EXPECT_EQ(test::runUntilDone(io, protector->unprotect("x")), std::nullopt);
}

TEST(KeyFileProtector, RoundTripsUnderAPrivateKeyFile) {
    test::TempDir dir;
    // The test does not create the directory "keys", so the first protect has to make both it and
    // the key file.
    auto protector = platform::makeKeyFileSecretProtector(dir / "keys" / "user.key");
    boost::asio::io_context io;
    const std::string secret = generateSecret();

    const auto first = test::runUntilDone(io, protector->protect(secret));
    const auto second = test::runUntilDone(io, protector->protect(secret));
    // Protecting the same text twice gives different forms, so equal secrets cannot be recognised
    // from what is stored. Both forms must still decode with the one key.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find(secret), std::string::npos);
    EXPECT_EQ(first.find('\n'), std::string::npos);
    EXPECT_EQ(test::runUntilDone(io, protector->unprotect(first)), secret);
    EXPECT_EQ(test::runUntilDone(io, protector->unprotect(second)), secret);

    struct stat info {};
    ASSERT_EQ(::stat((dir / "keys" / "user.key").c_str(), &info), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits. 0600 lets the
    // owner read and write and gives others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);

    auto otherUser = platform::makeKeyFileSecretProtector(dir / "other.key");
    // Protecting something first makes this protector create its own key, so the failed decoding
    // below is due to a different key and not to a missing file.
    test::runUntilDone(io, otherUser->protect("x"));
    EXPECT_EQ(test::runUntilDone(io, otherUser->unprotect(first)), std::nullopt);
    // Covers an empty form, a prefix without data, characters outside base64, a form in the style
    // of the PowerShell protector and one cut short by four characters. The cut form must be
    // rejected as a whole and not give a shortened secret.
    for (const auto& damaged : std::vector<std::string>{"", "v1:", "v1:!!!!", "01000000d08c9ddf",
                                                        first.substr(0, first.size() - 4)}) {
        EXPECT_EQ(test::runUntilDone(io, protector->unprotect(damaged)), std::nullopt) << damaged;
    }
}

}  // namespace
}  // namespace tessaran::agent
