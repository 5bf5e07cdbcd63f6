// The local account service of scripts/local-service.sh (the reference service with the Firebase
// Authentication emulator behind it, as scripts/run.sh starts them), killed with SIGKILL in the
// middle of its calls: after a restart an account or a profile is there whole, or the call that
// made it had failed. A lock held on the database keeps a call in the middle, after the emulator
// has made the account and before the service has written it, for as long as the test needs.
// Uses the service's fixed loopback ports, so it runs in a network of its own.
#include "support/local_service.hpp"
#include "app/core/http/https_client.hpp"
#include "support/child_process.hpp"
#include "tools/tessaran_service/sqlite_database.hpp"
#include "tools/tessaran_service/totp.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace tessaran::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kPassword = "correct horse 1";

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

Json bodyOf(const http::ClientResponse& answer) {
    Json value = Json::parse(answer.body, nullptr, false);
    return value.is_object() ? value : Json::object();
}

http::ClientResponse signUp(const std::string& email) {
    return LocalService::accounts(
        "accounts:signUp",
        {{"email", email}, {"password", kPassword}, {"returnSecureToken", true}});
}

http::ClientResponse signIn(const std::string& email) {
    return LocalService::accounts(
        "accounts:signInWithPassword",
        {{"email", email}, {"password", kPassword}, {"returnSecureToken", true}});
}

// A call of the product service as the window makes it, trusting the service's own certificate
// as a build for the local service does.
http::ClientResponse serviceCall(const std::string& path, const Json& body,
                                 const std::string& idToken) {
    boost::asio::io_context io;
    http::ClientRequest request{
        .method = "POST",
        .target = path,
        .headers = {{"content-type", "application/json"}, {"authorization", "Bearer " + idToken}},
        .body = body.dump()};
    try {
        return runUntilDone(io, http::fetchHttps("127.0.0.1", build::kLocalServicePort, request),
                            30s);
    } catch (const http::ClientError&) {
        return {};
    }
}

class LocalServiceKilled : public ::testing::Test {
protected:
    // One home for the whole run: the process trusts the certificate made there at its first
    // HTTPS request.
    static void SetUpTestSuite() { home_.emplace(); }
    static void TearDownTestSuite() { home_.reset(); }

    void SetUp() override {
        if (std::getenv("TESSARAN_TEST_OWN_NETWORK") == nullptr) {
            GTEST_SKIP() << "the local service's fixed ports need a network of its own "
                            "(tests/desktop/own_network.sh, as root)";
        }
        ::setenv(build::kLocalServiceDirVariable, folder().c_str(), 1);
    }
    void TearDown() override { killAll(); }

    static fs::path home() { return home_->path() / "home"; }
    static fs::path folder() { return LocalService::folder(home()); }

    // The script as scripts/run.sh runs it, with a command that waits in place of the window;
    // returns once the emulator behind the service holds the kept accounts.
    void start() {
        const std::string output = "run" + std::to_string(++runs_) + ".out";
        const char* path = std::getenv("PATH");
        run_ = std::make_unique<ChildProcess>(
            "/bin/bash",
            std::vector<std::string>{TESSARAN_SOURCE_DIR "/scripts/local-service.sh",
                                     TESSARAN_BUILD_DIR, "--", "sleep", "3600"},
            std::vector<std::string>{"HOME=" + home().string(),
                                     std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
                                     "LSAN_OPTIONS=" TESSARAN_LSAN_OPTIONS},
            home_->path() / output, true);
        const auto deadline = std::chrono::steady_clock::now() + 180s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (LocalService::call("GET", "/", Json(), build::kLocalAccountsPort, 150s, {})
                    .status == 200) {
                return;
            }
            ASSERT_FALSE(run_->waitForExit(200ms))
                << readFile(home_->path() / output) << readFile(home_->path() / (output + ".err"))
                << readFile(folder() / "logs" / "service.log");
        }
        // The emulator's own debug log says why it stopped when its output only says that it did.
        FAIL() << "the local account service did not come up: "
               << readFile(folder() / "logs" / "emulator.log")
               << readFile(folder() / "emulator" / "firebase-debug.log");
    }

    // As a crash would: the script, the service and the emulator end at once.
    void killAll() {
        LocalService::kill(folder());
        if (run_) {
            run_->signal(SIGKILL);
            run_->waitForExit(10s);
            run_.reset();
        }
    }

    void restart() {
        killAll();
        start();
    }

    // Holds the database's write lock, as a slow disk would, so a call stops in the middle.
    std::unique_ptr<service::SqliteDatabase> lockDatabase() {
        auto database =
            std::make_unique<service::SqliteDatabase>((folder() / "service.db").string());
        database->exec("BEGIN IMMEDIATE");
        return database;
    }

    static inline std::optional<TempDir> home_;
    std::unique_ptr<ChildProcess> run_;
    int runs_ = 0;
};

// Three runs, each ended by SIGKILL: answered calls are all there after the next start; the calls
// killed in the middle failed and left nothing half-written.
TEST_F(LocalServiceKilled, AnsweredCallsAreKeptAndCallsKilledHalfWayLeaveNothing) {
    start();
    ASSERT_EQ(signUp("kept@example.com").status, 200);
    const auto created = signUp("profile@example.com");
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string idToken = bodyOf(created).value("idToken", "");
    const auto setup = serviceCall("/v1/2fa/setup", Json::object(), idToken);
    ASSERT_EQ(setup.status, 200) << setup.body;
    const std::string secret = bodyOf(setup).value("secret", "");
    ASSERT_EQ(
        serviceCall("/v1/2fa/enable", {{"code", service::totpCode(secret, unixNow())}}, idToken)
            .status,
        200);
    const Json first = {{"displayName", "Ada"}, {"avatarColor", 1}, {"theme", "dark"}};
    const Json second = {{"displayName", "Grace"}, {"avatarColor", 2}, {"theme", "light"}};
    ASSERT_EQ(serviceCall("/v1/profile/save", first, idToken).status, 200);

    // A sign-up killed after the emulator made the account, before the service wrote it.
    auto lock = lockDatabase();
    auto lost = std::async(std::launch::async, [] { return signUp("lost@example.com"); });
    ASSERT_TRUE(
        waitFor([] { return LocalService::emulatorAccount("lost@example.com").is_object(); }, 60s))
        << "the sign-up never reached the emulator";
    killAll();
    EXPECT_NE(lost.get().status, 200);
    lock->exec("ROLLBACK");
    lock.reset();

    start();
    // An ID token from before the restart is still honoured, as the window's kept sign-in needs.
    const auto lookedUp = LocalService::accounts("accounts:lookup", {{"idToken", idToken}});
    EXPECT_EQ(lookedUp.status, 200) << lookedUp.body;
    EXPECT_EQ(signIn("kept@example.com").status, 200);
    const auto again = signIn("lost@example.com");
    EXPECT_EQ(again.status, 400) << again.body;
    EXPECT_NE(again.body.find("EMAIL_NOT_FOUND"), std::string::npos) << again.body;
    EXPECT_EQ(signUp("lost@example.com").status, 200) << "the address is taken by a half account";
    EXPECT_EQ(bodyOf(serviceCall("/v1/profile/get", Json::object(), idToken))["profile"], first);
    EXPECT_EQ(bodyOf(serviceCall("/v1/2fa/status", Json::object(), idToken)),
              (Json{{"enabled", true}, {"verified", true}}));

    // A profile save killed while it waits for the database.
    lock = lockDatabase();
    auto saving = std::async(std::launch::async,
                             [&] { return serviceCall("/v1/profile/save", second, idToken); });
    std::this_thread::sleep_for(1s);  // the call reaches the service and waits for the lock
    killAll();
    EXPECT_NE(saving.get().status, 200);
    lock->exec("ROLLBACK");
    lock.reset();

    start();
    EXPECT_EQ(bodyOf(serviceCall("/v1/profile/get", Json::object(), idToken))["profile"], first);
    EXPECT_EQ(signIn("lost@example.com").status, 200);
}

}  // namespace
}  // namespace tessaran::test
