// The Firebase Authentication client against the real Authentication emulator of the pinned
// Firebase tools. The emulator starts once for these tests; a missing one fails them.
#include "app/account/firebase_auth.hpp"
#include "app/account/firebase_user_session.hpp"
#include "app/core/base64.hpp"
#include "support/async.hpp"
#include "support/file_writes_fail.hpp"
#include "support/firebase_emulator.hpp"
#include "support/held_protector.hpp"
#include "support/plain_protector.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace tessaran::account {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

constexpr const char* kPassword = "secret-pass-1";

class FirebaseAuthEmulatorTest : public ::testing::Test {
protected:
    // An exception from the start is kept as text instead of escaping, so that SetUp can fail each
    // test with the reason. The variable must be set before the first makeClient, which reads the
    // emulator's address through the build's settings.
    static void SetUpTestSuite() {
        try {
            emulator_ = std::make_unique<test::FirebaseEmulator>(TESSARAN_FIREBASE_TOOLS_DIR);
            ::setenv("FIREBASE_AUTH_EMULATOR_HOST", emulator_->hostPort().c_str(), 1);
        } catch (const std::exception& error) {
            startError_ = error.what();
        }
    }
    static void TearDownTestSuite() {
        ::unsetenv("FIREBASE_AUTH_EMULATOR_HOST");
        // The emulator is released when the suite ends and not left to the destruction of statics
        // at process exit.
        emulator_.reset();
    }

    void SetUp() override {
        // A fatal assertion in SetUp also skips the test body, so no test goes on to use a null
        // emulator.
        ASSERT_TRUE(emulator_) << "The Firebase emulator is needed: " << startError_;
        emulator_->clearAccounts();
    }

    // A client on the shared store whose clock the test may set; the build's settings take the
    // emulator address from the environment, as a development build does.
    std::unique_ptr<FirebaseAuth> makeClient() { return makeClient(store); }
    // The listener is registered before initialise runs, so notifications also holds the starting
    // state: the first entry is the restored user, or an empty optional for nobody. Clients made
    // later in the same test add to the same vector, which is why restart tests clear it first.
    std::unique_ptr<FirebaseAuth> makeClient(platform::SecureStore& on) {
        auto auth = std::make_unique<FirebaseAuth>(io.get_executor(), on);
        auto settings = firebaseSettingsOfBuild();
        EXPECT_EQ(settings.emulatorHost, emulator_->hostPort());
        settings.apiKey = "demo-api-key";
        settings.projectId = test::FirebaseEmulator::kProject;
        // The lambda shares the pointer, not the time behind it, so a test can move the clock of a
        // client that already exists. While the optional is empty the client follows real time.
        settings.clock = [fixed = fixedNow] { return *fixed ? **fixed : Clock::now(); };
        auto* heard = &notifications;
        auth->onUserChanged(
            [heard](const std::optional<FirebaseUser>& user) { heard->push_back(user); });
        test::runUntilDone(io, auth->initialise(std::move(settings)));
        return auth;
    }

    template <typename T>
    T run(boost::asio::awaitable<T> work) {
        return test::runUntilDone(io, std::move(work));
    }

    // Gives the code of a refusal, or "no error" when the work succeeds. Exceptions of other types
    // are not caught and fail the test, so they cannot pass for a refusal.
    template <typename T>
    std::string codeOf(boost::asio::awaitable<T> work) {
        try {
            run(std::move(work));
        } catch (const FirebaseAuthError& error) {
            return error.code();
        }
        return "no error";
    }

    // Lets posted notifications arrive.
    void settle() {
        // Twenty rounds of 5 ms, about 100 ms in all. A fixed wait is needed because tests also
        // check that no further notification comes, and no event marks that.
        for (int i = 0; i < 20; ++i) {
            test::pump(io, 5ms);
        }
    }

    std::optional<Json> stored() { return stored(store); }
    // Reads what the client left in the store under its key, as the next start would find it. A
    // missing entry gives nullopt; text that is not JSON throws from parse.
    std::optional<Json> stored(platform::SecureStore& in) {
        const auto text = run(in.read(kFirebaseUserKey));
        if (!text) {
            return std::nullopt;
        }
        return Json::parse(*text);
    }

    // Runs the loop until the condition holds; false when it does not within 10 seconds.
    bool pumpUntil(const std::function<bool()>& condition) {
        // The steady clock keeps the limit at 10 seconds even if the system time is adjusted
        // meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            test::pump(io, 10ms);
        }
        return true;
    }

    static void waitForNextSecond() {
        const auto now = Clock::now();
        // Sleeps until 50 ms past the next whole second: called at 3.400 s it wakes at 4.050 s. A
        // token issued afterwards then carries a later second than one issued before.
        std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) + 50ms);
    }

    // Static because one emulator serves the whole suite, while the members below are made anew
    // for each test.
    static std::unique_ptr<test::FirebaseEmulator> emulator_;
    static std::string startError_;

    boost::asio::io_context io;
    test::TempDir dir;
    test::PlainProtector protector;
    // Declared after dir and protector because it is built from both, and members are initialised
    // in the order of their declaration.
    platform::SecureStore store{dir / "secure-store.json", protector};
    std::shared_ptr<std::optional<Clock::time_point>> fixedNow =
        std::make_shared<std::optional<Clock::time_point>>();
    std::vector<std::optional<FirebaseUser>> notifications;
};

std::unique_ptr<test::FirebaseEmulator> FirebaseAuthEmulatorTest::emulator_;
std::string FirebaseAuthEmulatorTest::startError_;

TEST_F(FirebaseAuthEmulatorTest, CreatesAUserOnceAndSignsItIn) {
    auto auth = makeClient();
    run(auth->createUserWithEmailAndPassword("ann@example.com", kPassword));
    const auto user = auth->currentUser();
    ASSERT_TRUE(user.has_value());
    EXPECT_FALSE(user->uid.empty());
    EXPECT_EQ(user->email, "ann@example.com");
    EXPECT_FALSE(user->emailVerified);
    ASSERT_EQ(user->providerData.size(), 1u);
    EXPECT_EQ(user->providerData[0].providerId, "password");

    settle();
    // Two notifications: nobody, from initialise on an empty store, and then the new user.
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_FALSE(notifications[0].has_value());
    EXPECT_EQ(notifications[1], user);

    EXPECT_EQ(codeOf(auth->createUserWithEmailAndPassword("ann@example.com", kPassword)),
              "email-already-in-use");
    // A refused creation must not disturb the sign-in that was there before it.
    EXPECT_EQ(auth->currentUser(), user);

    run(auth->signOut());
    run(auth->signInWithEmailAndPassword("ann@example.com", kPassword));
    ASSERT_TRUE(auth->currentUser().has_value());
    // The same uid shows that the sign-in reached the existing account and did not make another.
    EXPECT_EQ(auth->currentUser()->uid, user->uid);
    const auto record = stored();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ((*record)["uid"], user->uid);
    EXPECT_FALSE((*record)["refreshToken"].get<std::string>().empty());
}

TEST_F(FirebaseAuthEmulatorTest, RefusedRequestsCarryTheirCodes) {
    auto auth = makeClient();
    // The account must exist for the wrong-password case to differ from the unknown address, and
    // the sign-out lets each case check that a refusal signs nobody in.
    run(auth->createUserWithEmailAndPassword("ann@example.com", kPassword));
    run(auth->signOut());

    // The emulator names a wrong password INVALID_PASSWORD (the service with e-mail enumeration
    // protection says INVALID_LOGIN_CREDENTIALS, which gives invalid-credential).
    struct Case {
        const char* what;
        // A function that makes the awaitable, not the awaitable itself: a coroutine can be
        // awaited only once, and this way it is created when its case runs.
        std::function<boost::asio::awaitable<void>()> action;
        const char* code;
    };
    const std::vector<Case> cases{
        {"weak password",
         [&] { return auth->createUserWithEmailAndPassword("bob@example.com", "12345"); },
         "weak-password"},
        {"wrong password",
         [&] { return auth->signInWithEmailAndPassword("ann@example.com", "not-the-one"); },
         "wrong-password"},
        {"unknown address",
         [&] { return auth->signInWithEmailAndPassword("nobody@example.com", kPassword); },
         "user-not-found"},
        {"address ending at the @",
         [&] { return auth->createUserWithEmailAndPassword("carl@", kPassword); }, "invalid-email"},
        {"empty password", [&] { return auth->signInWithEmailAndPassword("ann@example.com", ""); },
         "missing-password"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf(c.action()), c.code) << c.what;
        EXPECT_FALSE(auth->currentUser().has_value()) << c.what;
    }
    // The sign-out emptied the store, and none of the refused requests may have written to it
    // since.
    EXPECT_FALSE(stored().has_value());
}

TEST_F(FirebaseAuthEmulatorTest, ReloadShowsTheConfirmedAddress) {
    auto auth = makeClient();
    run(auth->createUserWithEmailAndPassword("dora@example.com", kPassword));
    run(auth->sendEmailVerification());

    std::string link;
    // The emulator sends no mail but lists the codes it would have sent. Both the address and the
    // request type are compared, and if several entries match, the last one is used.
    for (const auto& entry : emulator_->oobCodes()) {
        if (entry.value("email", "") == "dora@example.com" &&
            entry.value("requestType", "") == "VERIFY_EMAIL") {
            link = entry.value("oobLink", "");
        }
    }
    ASSERT_FALSE(link.empty());

    // Before the link is opened a reload changes nothing and nobody hears of it.
    run(auth->reload());
    settle();
    // Counted after settling, so that the starting state and the creation are already included and
    // only the effect of the second reload is measured below.
    const auto heardBefore = notifications.size();
    EXPECT_FALSE(auth->currentUser()->emailVerified);

    EXPECT_EQ(emulator_->visit(link), 200);
    // Opening the link changes the account at the service only. The client keeps its own copy of
    // the user until it reloads.
    EXPECT_FALSE(auth->currentUser()->emailVerified);
    run(auth->reload());
    EXPECT_TRUE(auth->currentUser()->emailVerified);
    settle();
    // The reload that changed the flag is heard exactly once, and the changed user is also written
    // to the store.
    ASSERT_EQ(notifications.size(), heardBefore + 1);
    ASSERT_TRUE(notifications.back().has_value());
    EXPECT_TRUE(notifications.back()->emailVerified);
    EXPECT_TRUE((*stored())["emailVerified"].get<bool>());
}

TEST_F(FirebaseAuthEmulatorTest, PasswordResetIsSent) {
    auto auth = makeClient();
    run(auth->createUserWithEmailAndPassword("erin@example.com", kPassword));
    run(auth->signOut());
    // Asked for after the sign-out, which shows that a reset needs only the address and no
    // signed-in user.
    run(auth->sendPasswordResetEmail("erin@example.com"));
    bool found = false;
    for (const auto& entry : emulator_->oobCodes()) {
        found = found || (entry.value("email", "") == "erin@example.com" &&
                          entry.value("requestType", "") == "PASSWORD_RESET");
    }
    EXPECT_TRUE(found);
}

TEST_F(FirebaseAuthEmulatorTest, ExpiredTokenIsRenewedWithTheSameAuthTime) {
    auto auth = makeClient();
    run(auth->createUserWithEmailAndPassword("finn@example.com", kPassword));
    const auto first = run(auth->idTokenResult());
    ASSERT_TRUE(first.authTime.has_value());
    EXPECT_EQ(first.signInProvider, "password");
    // The emulator stamps tokens in whole seconds: a renewal in the same second would be equal.
    waitForNextSecond();

    // The two clock settings lie one second on either side of the renewal limit. With a margin of
    // 300 s and an expiry at 10000, 9699 would still return the kept token and 9701 would fetch a
    // new one.
    const auto expiry = Clock::time_point(std::chrono::seconds(first.expirationTime));
    *fixedNow = expiry - kIdTokenRefreshMargin - 1s;
    EXPECT_EQ(run(auth->idToken()), first.token);

    *fixedNow = expiry - kIdTokenRefreshMargin + 1s;
    const auto renewed = run(auth->idTokenResult());
    EXPECT_NE(renewed.token, first.token);
    // Only the client's clock is moved. The emulator goes on stamping real time, so the later
    // expiry comes from the wait for the next second.
    EXPECT_GT(renewed.expirationTime, first.expirationTime);
    // The authentication time belongs to the sign-in, not to the token, and so survives a renewal.
    EXPECT_EQ(renewed.authTime, first.authTime);
    // The renewed token must reach the store too, or the next start would restore the old one.
    EXPECT_EQ((*stored())["idToken"], renewed.token);

    // The renewed token is good until its own expiry.
    EXPECT_EQ(run(auth->idToken()), renewed.token);
    settle();
    EXPECT_EQ(notifications.size(), 2u) << "a renewal is no change of the user";
}

TEST_F(FirebaseAuthEmulatorTest, EachSignInHasItsOwnAuthTime) {
    auto auth = makeClient();
    // The session is a view of the client: it is given no user of its own, and what it reports
    // follows each sign-in and sign-out made on auth.
    FirebaseUserSession session(*auth);
    EXPECT_FALSE(session.currentUid().has_value());
    EXPECT_FALSE(run(session.authTime()).has_value());

    run(auth->createUserWithEmailAndPassword("gus@example.com", kPassword));
    EXPECT_EQ(session.currentUid(), auth->currentUser()->uid);
    const auto first = run(session.authTime());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(run(session.idToken()), run(auth->idToken()));

    // Authentication times are whole seconds, so a second sign-in within the same second could not
    // be told from the first.
    waitForNextSecond();
    run(auth->signInWithEmailAndPassword("gus@example.com", kPassword));
    const auto second = run(session.authTime());
    ASSERT_TRUE(second.has_value());
    EXPECT_GT(*second, *first);

    run(session.signOut());
    EXPECT_FALSE(session.currentUid().has_value());
    EXPECT_FALSE(run(session.authTime()).has_value());
    // Without a user the uid and the time are simply empty, but asking for a token throws.
    EXPECT_THROW(run(session.idToken()), FirebaseAuthError);
}

TEST_F(FirebaseAuthEmulatorTest, SignInSurvivesARestart) {
    auto first = makeClient();
    run(first->createUserWithEmailAndPassword("hana@example.com", kPassword));
    const auto user = first->currentUser();
    const auto token = run(first->idToken());
    // Destroying the client and making another on the same store stands for a restart of the
    // program.
    first.reset();
    settle();
    notifications.clear();

    auto second = makeClient();
    EXPECT_EQ(second->currentUser(), user);
    settle();
    // One notification, not two: the restored user is itself the starting state, and nobody is
    // announced before it.
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0], user);
    // Restored with its token: nothing had to be fetched.
    EXPECT_EQ(run(second->idToken()), token);
}

TEST_F(FirebaseAuthEmulatorTest, SignOutNotifiesAndForgetsTheUser) {
    auto auth = makeClient();
    run(auth->createUserWithEmailAndPassword("ivan@example.com", kPassword));
    ASSERT_TRUE(stored().has_value());
    run(auth->signOut());
    EXPECT_FALSE(auth->currentUser().has_value());
    EXPECT_FALSE(stored().has_value());
    settle();
    ASSERT_FALSE(notifications.empty());
    EXPECT_FALSE(notifications.back().has_value());
    EXPECT_EQ(codeOf(auth->idToken()), "no-current-user");

    // Cleared so that the single entry expected below can come only from the restarted client.
    notifications.clear();
    auto restarted = makeClient();
    EXPECT_FALSE(restarted->currentUser().has_value());
    settle();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_FALSE(notifications[0].has_value());
}

// A renewal and a sign-out overlap here. The renewal is stopped inside its write to the store, the
// sign-out is started, and only then is the write let go. If the renewal could store its session
// after the removal, the next start would bring the signed-out user back.
TEST_F(FirebaseAuthEmulatorTest, ASignOutDuringARenewalsWriteRemovesTheKeptUserAfterIt) {
    // The renewal's write waits for the protector, which then fails or succeeds; the sign-out
    // made meanwhile must have the last word either way.
    for (const bool writeFails : {true, false}) {
        SCOPED_TRACE(writeFails ? "the held write fails" : "the held write succeeds");
        test::TempDir folder;
        test::HeldProtector held(io.get_executor());
        platform::SecureStore heldStore{folder / "secure-store.json", held};
        *fixedNow = std::nullopt;
        // The clock has just been put back to real time, because the first pass leaves it beyond
        // the expiry of its own token.
        auto auth = makeClient(heldStore);
        run(auth->createUserWithEmailAndPassword(writeFails ? "kai@example.com" : "lea@example.com",
                                                 kPassword));
        ASSERT_TRUE(stored(heldStore).has_value());
        const auto token = run(auth->idTokenResult());
        *fixedNow = Clock::time_point(std::chrono::seconds(token.expirationTime)) + 1s;

        // Armed only now, after the creation has stored its session, so that the write being held
        // is the one made by the renewal.
        held.holdNext();
        bool renewed = false;
        // The outcome is ignored on purpose: the renewal may end with a token or an exception
        // depending on the pass, and only the fact that it ended matters.
        boost::asio::co_spawn(io, auth->idToken(),
                              [&](std::exception_ptr, std::string) { renewed = true; });
        ASSERT_TRUE(pumpUntil([&] { return held.holding(); })) << "the renewal writes the session";

        bool signedOut = false;
        std::exception_ptr signOutError;
        boost::asio::co_spawn(io, auth->signOut(), [&](std::exception_ptr error) {
            signedOut = true;
            signOutError = error;
        });
        // Gives the sign-out time to go as far as it can. Waiting for its end here could block the
        // test, since the renewal's write is still held.
        for (int i = 0; i < 10; ++i) {
            test::pump(io, 5ms);
        }
        // The user is gone from memory at once, although the store has not been settled yet.
        EXPECT_FALSE(auth->currentUser().has_value());
        held.release(writeFails);
        // Both handlers refer to locals of this pass, so both must have run before the pass ends.
        ASSERT_TRUE(pumpUntil([&] { return renewed && signedOut; }));
        EXPECT_FALSE(signOutError);
        EXPECT_FALSE(stored(heldStore).has_value()) << "the kept user is gone";
        // Even when the held write failed, the sign-out itself succeeded and has no problem to
        // report.
        EXPECT_FALSE(run(auth->takeSignOutProblem()).has_value());
        auth.reset();

        auto restarted = makeClient(heldStore);
        EXPECT_FALSE(restarted->currentUser().has_value()) << "the next start restores nobody";
    }
}

TEST_F(FirebaseAuthEmulatorTest, ASignInAfterASignOutThatLeftItsUserIsKeptAtTheNextStart) {
    auto auth = makeClient();
    run(auth->createUserWithEmailAndPassword("max@example.com", kPassword));
    {
        // Writes to files fail until this scope closes, so the sign-out throws and the old record
        // stays in the store. The sign-in that follows runs with working writes again.
        test::FileWritesFail full;
        EXPECT_THROW(run(auth->signOut()), std::exception);
    }
    ASSERT_TRUE(stored().has_value());
    run(auth->signInWithEmailAndPassword("max@example.com", kPassword));
    const auto user = auth->currentUser();
    ASSERT_TRUE(user.has_value());
    auth.reset();

    // The new sign-in replaced the old one in the store: nothing is left to remove at start.
    auto restarted = makeClient();
    // If the note of the unfinished sign-out had outlived the new sign-in, this start would remove
    // the wrong user.
    EXPECT_EQ(restarted->currentUser(), user);
}

TEST_F(FirebaseAuthEmulatorTest, ARefusedRenewalSignsTheUserOut) {
    auto auth = makeClient();
    run(auth->createUserWithEmailAndPassword("jo@example.com", kPassword));
    auth.reset();
    // The kept sign-in now carries a refresh token the service never issued.
    auto record = *stored();
    record["refreshToken"] = "forged";
    // Written while no client exists, so the next one reads the altered record as its kept
    // sign-in.
    run(store.write(kFirebaseUserKey, record.dump()));
    *fixedNow = Clock::now() + 2h;
    notifications.clear();

    auto restarted = makeClient();
    // Restoring does not ask the service, so the user is present at first. With the clock two
    // hours ahead the one-hour ID token has expired, and the request for a token is what sends the
    // refresh token and gets it refused.
    ASSERT_TRUE(restarted->currentUser().has_value());
    EXPECT_EQ(codeOf(restarted->idToken()), "invalid-user-token");
    EXPECT_FALSE(restarted->currentUser().has_value());
    EXPECT_FALSE(stored().has_value());
    settle();
    // First the restored user, then nobody: a refused renewal is announced like a sign-out.
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_TRUE(notifications[0].has_value());
    EXPECT_FALSE(notifications[1].has_value());
}

}  // namespace
}  // namespace tessaran::account
