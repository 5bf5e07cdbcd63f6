// The gates' controllers on a core thread of their own, against the Firebase Authentication
// emulator and the reference product service, as the window runs them.
#include "app/account/account_security.hpp"
#include "app/account/firebase_auth.hpp"
#include "app/account/firebase_user_session.hpp"
#include "app/core/build_settings.hpp"
#include "app/core/crypto.hpp"
#include "app/desktop/gates/account_gate_state.hpp"
#include "app/desktop/gates/mfa_gate_state.hpp"
#include "app/desktop/gates/update_gate_state.hpp"
#include "app/desktop/shell/core_bridge.hpp"
#include "app/desktop/shell/core_thread.hpp"
#include "app/desktop/shell/gate_services.hpp"
#include "app/store/secure_store.hpp"
#include "desktop/emulator_suite.hpp"
#include "support/fake_process_runner.hpp"
#include "support/file_writes_fail.hpp"
#include "support/plain_protector.hpp"
#include "support/service_thread.hpp"
#include "support/temp_dir.hpp"
#include "support/test_https_service.hpp"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <boost/asio/executor_work_guard.hpp>

#include <fstream>
#include <future>
#include <thread>

namespace tessaran::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "correct horse 1";

// Runs real gate controllers on the test's thread while the account code runs on the core's. Tests
// call a gate, then wait for its signal or step, because the answer comes back later through this
// thread's Qt event loop. A test that needs the product service calls startService() before it
// makes a gate.
class GateStatesTest : public EmulatorSuite {
protected:
    void SetUp() override {
        // A fatal failure here skips the rest of SetUp and the test body, but gtest still calls
        // TearDown, so TearDown also has to work with a core that was never started.
        ASSERT_TRUE(emulator_) << "The Firebase emulator is needed: " << startError_;
        // The emulator keeps its accounts between tests. An address left from an earlier run would
        // make createAccount answer that the account already exists.
        emulator_->clearAccounts();
        service.service().options().projectId = FirebaseEmulator::kProject;
        // The store and the session are static settings of AccountSecurity, shared by the whole
        // process. They are set before the core starts and taken back in TearDown, so the next
        // test does not meet objects of this one.
        account::AccountSecurity::setSecureStore(secureStore);
        account::AccountSecurity::setUserSession(
            std::make_shared<account::FirebaseUserSession>(auth));
        // The window's own settings: a development build takes the emulator from the
        // environment.
        bridge.post([this] {
            boost::asio::co_spawn(core.executor(),
                                  auth.initialise(account::firebaseSettingsOfBuild()),
                                  boost::asio::detached);
        });
        // Started last: the store, the session and the posted initialisation are in place before
        // the core thread runs anything.
        core.start();
    }

    void TearDown() override {
        // The core stops before the environment variable and the static settings are cleared, so
        // that work on its thread does not see them change midway.
        core.stop();
        ::unsetenv(build::kDevServiceBaseUrlVariable);
        account::AccountSecurity::setUserSession(nullptr);
        account::AccountSecurity::setSecureStore(nullptr);
    }

    // The gates and the account client both ask the service of a development build.
    void startService() {
        // Must run before a gate is made: an MfaGateState built while no service is configured is
        // "open" from the start, not "loading". The release options are also filled in before this
        // call.
        service.start();
        serviceBase = service.service().baseUrl();
        ::setenv(build::kDevServiceBaseUrlVariable, serviceBase.c_str(), 1);
    }

    // The context holds plain pointers to fixture members. Gates made from it are locals of the
    // test body, so they are gone before the fixture is.
    desktop::DesktopContext context() {
        desktop::DesktopContext context;
        context.bridge = &bridge;
        context.gates = &gates;
        return context;
    }

    // Waits for the next emission of a signal and yields its arguments.
    static QList<QVariant> next(QSignalSpy& spy, int timeoutMs = 15000) {
        // An emission that came before this call counts too, which is why tests make the spy
        // before they trigger the action. On a timeout the test is marked as failed but goes on
        // with an empty list; value(0) of that is an invalid QVariant whose text is "", the same
        // as a success message, so the recorded failure is what shows the problem.
        if (spy.isEmpty() && !spy.wait(timeoutMs)) {
            ADD_FAILURE() << "no " << spy.signal().toStdString();
            return {};
        }
        // Taking the emission out lets one spy serve a whole series of actions: the following call
        // yields the next emission, not this one again.
        return spy.takeFirst();
    }

    // Handles Qt events between looks at the step, so results from the core can arrive. It returns
    // at once if the step already matches, so it proves a change only when the step was different
    // before.
    static bool waitForStep(const std::function<QString()>& step, const QString& expected) {
        return QTest::qWaitFor([&] { return step() == expected; }, 15000);
    }

    // Yields the first verification link listed for the address, or an empty string if there is
    // none. Codes of other kinds, such as a password reset for the same address, are passed over.
    std::string verificationLink(const std::string& email) {
        for (const auto& entry : emulator_->oobCodes()) {
            if (entry.value("email", "") == email &&
                entry.value("requestType", "") == "VERIFY_EMAIL") {
                return entry.value("oobLink", "");
            }
        }
        return {};
    }

    // A verified account, signed in through the gate.
    void signInVerified(desktop::AccountGateState& gate, const std::string& email) {
        // The address must be new to the emulator. The ASSERTs here leave only this helper, so
        // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        QSignalSpy finished(&gate, &desktop::AccountGateState::accountActionFinished);
        gate.createAccount(QString::fromStdString(email), kPassword);
        ASSERT_EQ(next(finished).value(0).toString(), "");
        // Opening the link changes the account at the emulator only. The gate stays at
        // "unverified" until checkVerification asks again.
        ASSERT_EQ(emulator_->visit(verificationLink(email)), 200);
        QSignalSpy checked(&gate, &desktop::AccountGateState::verificationChecked);
        ASSERT_TRUE(waitForStep([&] { return gate.step(); }, "unverified"));
        gate.checkVerification();
        ASSERT_EQ(next(checked).value(0).toString(), "");
        ASSERT_TRUE(waitForStep([&] { return gate.step(); }, "passed"));
    }

    // Gives the same user a new authentication time. The offline proof is kept as user id and
    // authentication time, so two sign-ins within the same second would look alike to it; the
    // pause of 1.1 seconds makes sure that the second has changed.
    void signOutAndIn(desktop::AccountGateState& gate, const std::string& email) {
        gate.signOut();
        ASSERT_TRUE(waitForStep([&] { return gate.step(); }, "signedOut"));
        // A new sign-in has a new authentication time, in whole seconds.
        std::this_thread::sleep_for(1100ms);
        QSignalSpy finished(&gate, &desktop::AccountGateState::accountActionFinished);
        gate.signIn(QString::fromStdString(email), kPassword);
        ASSERT_EQ(next(finished).value(0).toString(), "");
        ASSERT_TRUE(waitForStep([&] { return gate.step(); }, "passed"));
    }

    // The order of the members matters. The store needs the folder and the protector, the account
    // object needs the core and the store, and the gate services refer to the members above them.
    // Destruction runs the other way, so users go before what they use.
    TempDir dir;
    ServiceThread service;
    desktop::CoreThread core;
    PlainProtector protector;
    std::shared_ptr<platform::SecureStore> secureStore =
        std::make_shared<platform::SecureStore>(dir / "secure-store.json", protector);
    account::FirebaseAuth auth{core.executor(), *secureStore};
    FakeProcessRunner runner;
    std::string serviceBase;
    // Exit codes with which a gate asked to end the window. Empty means no gate asked, which the
    // failed download test relies on.
    std::vector<int> endedWith;
    // The service address is a function, not a value, so an address set by startService() after
    // this member was built still reaches the gates.
    desktop::GateServices gates{
        .auth = auth,
        .serviceBaseUrl = [this] { return serviceBase; },
        .runner = runner,
        .updateCheckLimits = {},
        .endWindow = [this](int code) { endedWith.push_back(code); },
    };
    desktop::CoreBridge bridge{core.executor()};
};

// Walks one account from refused attempts through "unverified" to "passed", then signs out and in
// again. The first argument of accountActionFinished and verificationChecked is the message for
// the user; an empty one means success.
TEST_F(GateStatesTest, SignInGateFollowsTheUserThroughVerification) {
    desktop::AccountGateState gate(context());
    ASSERT_TRUE(waitForStep([&] { return gate.step(); }, "signedOut"));
    QSignalSpy finished(&gate, &desktop::AccountGateState::accountActionFinished);
    QSignalSpy checked(&gate, &desktop::AccountGateState::verificationChecked);

    // An unknown address gets the same text as a wrong password for a known one further down, so
    // the message does not tell whether an account exists.
    gate.signIn("nobody@example.com", kPassword);
    EXPECT_EQ(next(finished).value(0).toString(), "Email or password is incorrect.");
    gate.createAccount("ada@", kPassword);
    EXPECT_EQ(next(finished).value(0).toString(), "That email address is not valid.");

    gate.createAccount("ada@example.com", kPassword);
    EXPECT_EQ(next(finished).value(0).toString(), "");
    ASSERT_TRUE(waitForStep([&] { return gate.step(); }, "unverified"));
    EXPECT_EQ(gate.email(), "ada@example.com");
    // Fetched before the resend below and opened after it: the first link still works once a
    // second e-mail has been sent.
    const std::string link = verificationLink("ada@example.com");
    ASSERT_FALSE(link.empty()) << "creating the account sends the verification e-mail";

    gate.checkVerification();
    EXPECT_EQ(next(checked).value(0).toString(),
              "Firebase still shows this email as unverified. Open the verification link, then "
              "return to the app.");
    EXPECT_EQ(gate.step(), "unverified");

    QSignalSpy sent(&gate, &desktop::AccountGateState::verificationSent);
    gate.resendVerification();
    EXPECT_EQ(next(sent).value(0).toString(), "Verification email sent.");

    ASSERT_EQ(emulator_->visit(link), 200);
    gate.checkVerification();
    EXPECT_EQ(next(checked).value(0).toString(), "");
    ASSERT_TRUE(waitForStep([&] { return gate.step(); }, "passed"));
    const QString uid = gate.uid();
    EXPECT_FALSE(uid.isEmpty());

    // The same verified user notified again keeps the screens inside the gate.
    QSignalSpy stepChanges(&gate, &desktop::AccountGateState::stepChanged);
    // Both spies start after the gate has passed, so any count above zero would mean that a
    // repeated notification of the same user had signalled a change.
    QSignalSpy uidChanges(&gate, &desktop::AccountGateState::uidChanged);
    gate.userChanged(auth.currentUser());
    gate.checkVerification();
    next(checked);
    // Absence of a signal cannot be waited for, so late ones get 200 ms to arrive before the
    // counts are read.
    QTest::qWait(200);
    EXPECT_EQ(stepChanges.count(), 0);
    EXPECT_EQ(uidChanges.count(), 0);

    gate.signOut();
    ASSERT_TRUE(waitForStep([&] { return gate.step(); }, "signedOut"));
    gate.signIn("ada@example.com", "wrong password");
    EXPECT_EQ(next(finished).value(0).toString(), "Email or password is incorrect.");
    gate.createAccount("ada@example.com", kPassword);
    EXPECT_EQ(next(finished).value(0).toString(), "An account already exists for this email.");
    // Asking for a reset does not change the password by itself: nobody opens the link, and the
    // old password signs in right after.
    gate.sendPasswordReset("ada@example.com");
    EXPECT_EQ(next(finished).value(0).toString(), "");
    gate.signIn("ada@example.com", kPassword);
    EXPECT_EQ(next(finished).value(0).toString(), "");
    ASSERT_TRUE(waitForStep([&] { return gate.step(); }, "passed"))
        << "a verified user passes at once";
    EXPECT_EQ(gate.uid(), uid);
}

// Follows one user from setup by a code, through a recovery code after a new sign-in, to a stopped
// service. A new gate is made for each stage, so what it shows comes from the service or the saved
// proof and not from an earlier gate's state.
TEST_F(GateStatesTest, TwoStepVerificationFromSetupToTheOfflineProof) {
    startService();
    desktop::AccountGateState accountGate(context());
    ASSERT_TRUE(waitForStep([&] { return accountGate.step(); }, "signedOut"));
    ASSERT_NO_FATAL_FAILURE(signInVerified(accountGate, "grace@example.com"));

    auto gate = std::make_unique<desktop::MfaGateState>(context());
    EXPECT_EQ(gate->step(), "loading");
    gate->load();
    ASSERT_TRUE(waitForStep([&] { return gate->step(); }, "setup"))
        << gate->step().toStdString() << ": " << gate->message().toStdString();

    // setupLoaded carries the secret, the otpauth address for an authenticator app and the error
    // text, in this order.
    QSignalSpy loaded(gate.get(), &desktop::MfaGateState::setupLoaded);
    gate->beginSetup();
    const auto setup = next(loaded);
    ASSERT_EQ(setup.value(2).toString(), "");
    const std::string secret = setup.value(0).toString().toStdString();
    EXPECT_TRUE(setup.value(1).toString().startsWith("otpauth://totp/"));

    QSignalSpy enabled(gate.get(), &desktop::MfaGateState::enableFinished);
    // enableFinished carries the recovery codes first and the error text second. A refused code
    // does not end the setup: the same secret is accepted with a right code next.
    gate->enable("000000");
    EXPECT_FALSE(next(enabled).value(1).toString().isEmpty()) << "a wrong code is refused";
    // Computes the code from the secret and the current time, as an authenticator app would.
    gate->enable(QString::fromStdString(service::totpCode(secret, unixNow())));
    const auto answer = next(enabled);
    ASSERT_EQ(answer.value(1).toString(), "");
    const QStringList recoveryCodes = answer.value(0).toStringList();
    ASSERT_FALSE(recoveryCodes.isEmpty());
    gate->load();
    ASSERT_TRUE(waitForStep([&] { return gate->step(); }, "open"));

    // A new sign-in asks for a code; a recovery code passes once.
    ASSERT_NO_FATAL_FAILURE(signOutAndIn(accountGate, "grace@example.com"));
    // The old gate is destroyed here, so signals of the new one need a spy of their own.
    gate = std::make_unique<desktop::MfaGateState>(context());
    gate->load();
    ASSERT_TRUE(waitForStep([&] { return gate->step(); }, "challenge"));
    QSignalSpy verified(gate.get(), &desktop::MfaGateState::verifyFinished);
    gate->verify(recoveryCodes.first());
    ASSERT_EQ(next(verified).value(0).toString(), "");
    gate->verify(recoveryCodes.first());
    const QString refusal = next(verified).value(0).toString();
    EXPECT_FALSE(refusal.isEmpty()) << "a recovery code is used once";
    EXPECT_FALSE(refusal.startsWith("Something went wrong")) << "the service's own message";
    // The refused second use does not take back the pass from the first: a fresh load still ends
    // at "open".
    gate->load();
    ASSERT_TRUE(waitForStep([&] { return gate->step(); }, "open"));

    // The service out of reach: this sign-in passed, so the offline proof opens the gate...
    service.stop();
    // The service address stays set although the service is stopped, so the gate does try to reach
    // it. It opens through the saved proof, not for want of a configured service.
    gate = std::make_unique<desktop::MfaGateState>(context());
    gate->load();
    ASSERT_TRUE(waitForStep([&] { return gate->step(); }, "open"));

    // ...but not for a new sign-in.
    ASSERT_NO_FATAL_FAILURE(signOutAndIn(accountGate, "grace@example.com"));
    // Signing in still works because the emulator is running; only the product service is gone.
    // The proof names the earlier authentication time, so it does not fit this sign-in.
    gate = std::make_unique<desktop::MfaGateState>(context());
    gate->load();
    ASSERT_TRUE(waitForStep([&] { return gate->step(); }, "failed"));
    EXPECT_TRUE(
        gate->message().startsWith("Could not connect to the quillarno service (127.0.0.1)"))
        << gate->message().toStdString();
}

// startService() is not called, so no address is configured. The two-step gate is open without
// load(), and the update gate finishes its check without requiring an update.
TEST_F(GateStatesTest, WithoutAServiceTheGatesOpenAtOnce) {
    desktop::MfaGateState mfa(context());
    EXPECT_EQ(mfa.step(), "open");
    desktop::UpdateGateState update(context());
    QSignalSpy notices(&update, &desktop::UpdateGateState::notice);
    update.checkForUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !update.checking(); }, 5000));
    EXPECT_FALSE(update.updateRequired());
    // With true, a check that cannot reach its service raises a notice, as the last update test
    // shows. Here there must be none even so.
    update.checkForUpdate(true);
    QTest::qWait(300);
    EXPECT_EQ(notices.count(), 0) << "nothing is shown when no service is configured";
}

// The installer stand-in and the release the reference service announces for it.
struct Release {
    // The service hands out this very file, so a test can change what is downloaded by writing to
    // it.
    std::filesystem::path installer;
    std::string sha256;
};

// Fills in the service's options, so it is called before startService(). The returned digest is
// that of the bytes as first written.
Release publishRelease(ServiceThread& service, const std::filesystem::path& folder) {
    Release release{folder / "quillarno-setup-2.7.27.exe", {}};
    // 300 * 1024 = 307200 bytes, which the gate later shows as "300 KB of 300 KB".
    std::string bytes(300 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Gives 0, 31, 62 and so on; index 8 gives 248 and index 9 gives 279 - 251 = 28. The
        // pattern repeats after 251 bytes, which does not line up with blocks of a power of two,
        // so a lost or swapped block changes the digest.
        bytes[i] = static_cast<char>(i * 31 % 251);
    }
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before the service reads it.
    std::ofstream(release.installer, std::ios::binary) << bytes;
    release.sha256 = crypto::toHex(crypto::sha256(bytes));
    auto& options = service.service().options();
    options.updateManifest = Json{{"requiredVersion", "2.7.27"}, {"releaseNotes", "Faster."}};
    options.installerFile = release.installer;
    return release;
}

// Takes the gate from its check through download and digest to the start of the installer, after
// which it asks the window to end with code 0. The fake runner records the start and runs nothing.
TEST_F(GateStatesTest, UpdateGateDownloadsVerifiesAndStartsTheInstaller) {
    const Release release = publishRelease(service, dir.path());
    startService();

    desktop::UpdateGateState gate(context());
    // A new gate counts as checking before checkForUpdate is called, so the window does not open
    // in the meantime.
    EXPECT_TRUE(gate.checking());
    EXPECT_EQ(gate.statusText(), "Connecting to the update service…");
    gate.checkForUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gate.checking(); }, 10000));
    ASSERT_TRUE(gate.updateRequired());
    EXPECT_EQ(gate.requiredVersion(), "2.7.27");
    EXPECT_EQ(gate.releaseNotes(), "Faster.");
    EXPECT_EQ(gate.sizeText(), "Starting secure download…");

    QSignalSpy progress(&gate, &desktop::UpdateGateState::progressChanged);
    gate.downloadAndInstall();
    EXPECT_TRUE(gate.busy());
    gate.downloadAndInstall();  // ignored while busy
    // Waits for either outcome, so a failure shows its error text in the next line instead of
    // running into the time limit.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !endedWith.empty() || !gate.errorText().isEmpty(); }, 15000));
    ASSERT_EQ(gate.errorText(), "");
    EXPECT_EQ(endedWith, std::vector<int>{0});
    EXPECT_GE(progress.count(), 2);
    EXPECT_TRUE(gate.hasProgress());
    EXPECT_DOUBLE_EQ(gate.progress(), 1.0);
    EXPECT_EQ(gate.sizeText(), "300 KB of 300 KB");
    EXPECT_EQ(gate.statusText(), "Verifying the download…");
    // One recorded start, like the single exit code above, shows that the second
    // downloadAndInstall did nothing.
    ASSERT_EQ(runner.detached.size(), 1u);
    const auto& started = runner.detached[0];
    // Inno Setup's switches for a run without wizard, message boxes or restart, which also closes
    // applications that hold files to be replaced.
    EXPECT_EQ(started.args, (std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES",
                                                      "/NORESTART", "/SP-", "/CLOSEAPPLICATIONS"}));
    // Reads back the file that was to be started, not the published one, so the comparison covers
    // what actually arrived.
    std::ifstream downloaded(started.program, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(downloaded), {}};
    EXPECT_EQ(crypto::toHex(crypto::sha256(bytes)), release.sha256);
    // The gate leaves the download in place for the installer it started, so the test has to
    // remove it.
    std::filesystem::remove(started.program);
}

TEST_F(GateStatesTest, UpdateGateShowsAFailedDownloadAndTriesAgain) {
    const Release release = publishRelease(service, dir.path());
    startService();
    desktop::UpdateGateState gate(context());
    gate.checkForUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gate.checking(); }, 10000));
    ASSERT_TRUE(gate.updateRequired());

    // The file changes after the service announced its digest.
    {
        // Opening for reading and writing keeps the content; writing alone would empty the file.
        // The length stays the same, so only the digest can tell the difference.
        std::fstream file(release.installer, std::ios::binary | std::ios::in | std::ios::out);
        // The byte at 1000 was 31000 % 251 = 127, and 'X' is 88, so the write really changes the
        // file.
        file.seekp(1000);
        file.put('X');
    }
    gate.downloadAndInstall();
    // busy() is already true when downloadAndInstall returns, so this cannot pass before the
    // download has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gate.busy(); }, 15000));
    EXPECT_EQ(gate.errorText(),
              "Update could not be installed: The update download failed its integrity check.");
    EXPECT_TRUE(endedWith.empty());
    EXPECT_TRUE(runner.detached.empty());

    QSignalSpy notices(&gate, &desktop::UpdateGateState::notice);
    service.stop();
    gate.checkForUpdate(true);
    ASSERT_TRUE(notices.wait(15000));
    EXPECT_EQ(notices.last().value(0).toString(),
              "Could not check for updates. Check your connection.");
    EXPECT_TRUE(gate.updateRequired()) << "a failed check keeps the update screen";
    EXPECT_FALSE(gate.checking());
}

// A window started with a sign-in kept from an earlier run (verified e-mail, signed in a day
// ago), whose ID token may have expired, while Firebase Authentication and the product service
// are out of reach: both on loopback ports where nothing listens, unless the test puts a service
// there.
class KeptSignInWindow {
public:
    // What the store holds as offline proof: nothing, one for the kept sign-in, or one for the
    // same user with a different authentication time.
    enum class Proof { None, ThisSignIn, AnotherSignIn };
    static constexpr const char* kUid = "uid-kept";

    // Prepares the store, the static settings and the account start-up, but does not start the
    // core. The test may still change the service address or add objects on the core loop before
    // start().
    KeptSignInWindow(std::chrono::hours clockAhead, Proof proof) {
        // The HTTPS client reads the trusted test authority once, at its first request.
        trustedTestCa();
        const std::int64_t now = unixNow();
        const std::int64_t authTime = now - 86400;
        const account::FirebaseSession session{.user = {.uid = kUid,
                                                        .email = "kept@example.com",
                                                        .displayName = "",
                                                        .emailVerified = true,
                                                        .providerData = {}},
                                               .refreshToken = "refresh-kept",
                                               .idToken = emulatorIdToken(kUid, authTime, now)};
        // Drives the probe loop on this thread until the write is done, so the saved sign-in
        // exists before the account object looks for it.
        runUntilDone(probe_, secureStore_->write(account::kFirebaseUserKey,
                                                 account::sessionToJson(session).dump()));
        if (proof != Proof::None) {
            // Another sign-in of the same user has another authentication time.
            const std::int64_t provenTime = proof == Proof::ThisSignIn ? authTime : authTime - 600;
            // The proof has the form "uid-kept:seconds". With the sign-in at now - 86400, the
            // proof of another one says now - 87000, so the user matches and the time does not.
            runUntilDone(probe_,
                         secureStore_->write(account::AccountSecurity::kOfflineProofKey,
                                             std::string(kUid) + ":" + std::to_string(provenTime)));
        }
        useServiceAt("https://127.0.0.1:" + std::to_string(closedLocalPort(probe_)));
        account::AccountSecurity::setSecureStore(secureStore_);
        account::AccountSecurity::setUserSession(
            std::make_shared<account::FirebaseUserSession>(auth_));

        account::FirebaseSettings settings;
        settings.apiKey = "kept-api-key";
        settings.emulatorHost = "127.0.0.1:" + std::to_string(closedLocalPort(probe_));
        // Firebase ID tokens last one hour, so a clock two hours ahead makes the kept token
        // expired, while zero hours leaves it fresh. The real clock and the token stay untouched.
        settings.clock = [clockAhead] { return std::chrono::system_clock::now() + clockAhead; };
        // Copies the settings, because the work may run after this constructor has returned and
        // its locals are gone.
        bridge_.post([this, settings] {
            boost::asio::co_spawn(core_.executor(), auth_.initialise(settings),
                                  boost::asio::detached);
        });
    }
    ~KeptSignInWindow() {
        // May be the second stop, since a test can call stop() itself. As in the fixture, the core
        // ends before the static settings are withdrawn; the limits go back too, so a shortened
        // timeout does not reach the next test.
        core_.stop();
        ::unsetenv(build::kDevServiceBaseUrlVariable);
        account::AccountSecurity::setUserSession(nullptr);
        account::AccountSecurity::setSecureStore(nullptr);
        account::AccountSecurity::setLimitsForTests(std::nullopt);
    }
    // Not copyable: the callbacks hold this, and the members refer to one another.
    KeptSignInWindow(const KeptSignInWindow&) = delete;
    KeptSignInWindow& operator=(const KeptSignInWindow&) = delete;

    // The gates and the account client both ask the service of a development build.
    void useServiceAt(std::string base) {
        // Replaces the closed port chosen by the constructor. Call it before start(), as the
        // environment should not change while the core thread may read it.
        serviceBase_ = std::move(base);
        ::setenv(build::kDevServiceBaseUrlVariable, serviceBase_.c_str(), 1);
    }

    // Objects that live on the core loop are made before start and dropped after stop.
    void start() { core_.start(); }
    void stop() { core_.stop(); }
    boost::asio::io_context& coreLoop() { return core_.context(); }

    desktop::DesktopContext context() {
        desktop::DesktopContext context;
        context.bridge = &bridge_;
        context.gates = &gates_;
        return context;
    }

private:
    boost::asio::io_context probe_;
    std::string serviceBase_;
    TempDir dir_;
    desktop::CoreThread core_;
    PlainProtector protector_;
    std::shared_ptr<platform::SecureStore> secureStore_ =
        std::make_shared<platform::SecureStore>(dir_ / "secure-store.json", protector_);
    account::FirebaseAuth auth_{core_.executor(), *secureStore_};
    FakeProcessRunner runner_;
    desktop::GateServices gates_{
        .auth = auth_,
        .serviceBaseUrl = [this] { return serviceBase_; },
        .runner = runner_,
        .updateCheckLimits = {},
        .endWindow = [](int) {},
    };
    desktop::CoreBridge bridge_{core_.executor()};
};

bool reachesStep(const std::function<QString()>& step, const QString& expected) {
    return QTest::qWaitFor([&] { return step() == expected; }, 15000);
}

// The sign-in gate passes the kept, verified sign-in without the network.
void expectSignedIn(desktop::AccountGateState& gate) {
    ASSERT_TRUE(reachesStep([&] { return gate.step(); }, "passed")) << gate.step().toStdString();
}

// Token age must make no difference: for each kind of proof tried with both clocks the outcome is
// the same. What decides is whether the proof carries this sign-in's authentication time.
TEST(KeptSignInGates, OfflineTheProofOfThisSignInOpensTheTwoStepGateWhateverTheTokensAge) {
    using Proof = KeptSignInWindow::Proof;
    struct Row {
        const char* name;
        std::chrono::hours clockAhead;
        Proof proof;
        const char* step;
    };
    const Row rows[] = {
        {"fresh token, proof of this sign-in", std::chrono::hours(0), Proof::ThisSignIn, "open"},
        {"expired token, proof of this sign-in", std::chrono::hours(2), Proof::ThisSignIn, "open"},
        {"fresh token, proof of another sign-in", std::chrono::hours(0), Proof::AnotherSignIn,
         "failed"},
        {"expired token, proof of another sign-in", std::chrono::hours(2), Proof::AnotherSignIn,
         "failed"},
        {"expired token, no proof", std::chrono::hours(2), Proof::None, "failed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own window, with its own store and folder. Its destructor clears the
        // static settings before the next row sets them again.
        KeptSignInWindow window(row.clockAhead, row.proof);
        window.start();
        desktop::AccountGateState accountGate(window.context());
        ASSERT_NO_FATAL_FAILURE(expectSignedIn(accountGate));
        desktop::MfaGateState gate(window.context());
        gate.load();
        EXPECT_TRUE(reachesStep([&] { return gate.step(); }, row.step))
            << gate.step().toStdString() << ": " << gate.message().toStdString();
        // Compares two truths: the message must be empty when the row ends at "open" and filled
        // when it ends at "failed".
        EXPECT_EQ(gate.message().isEmpty(), QString(row.step) == "open");
    }
}

TEST(KeptSignInGates, AServiceThatStallsAfterItsHeadShowsTheFailureWithItsRetry) {
    // Without a proof the gate cannot open offline, so the timeout has to show as a failure.
    KeptSignInWindow window(std::chrono::hours(0), KeptSignInWindow::Proof::None);
    // The stalling service lives on the core loop, like the calls that reach it.
    TestHttpsService stalling(window.coreLoop(), trustedTestCa().issue("IP:127.0.0.1"));
    stalling.answerWith(TestHttpsService::headThenStall());
    stalling.setMode(TestHttpsService::Mode::Stall);
    window.useServiceAt(stalling.baseUrl());
    // Keeps the default limits except for the wait for the answer, cut to 500 ms so the test need
    // not sit out the normal time. Set before the core starts making calls.
    http::HttpsLimits limits = account::AccountSecurity::defaultLimits();
    limits.answerTimeout = std::chrono::milliseconds(500);
    account::AccountSecurity::setLimitsForTests(limits);
    window.start();

    desktop::AccountGateState accountGate(window.context());
    ASSERT_NO_FATAL_FAILURE(expectSignedIn(accountGate));
    desktop::MfaGateState gate(window.context());
    gate.load();
    ASSERT_TRUE(reachesStep([&] { return gate.step(); }, "failed")) << gate.step().toStdString();
    EXPECT_EQ(gate.message(),
              "The quillarno service did not respond in time. Check the internet connection, "
              "VPN, proxy, or firewall, then try again.");
    // "Try again" asks once more and ends the same way.
    gate.load();
    // load() goes back to "loading" at once, so the wait that follows cannot be satisfied by the
    // first failure.
    EXPECT_EQ(gate.step(), "loading");
    EXPECT_TRUE(reachesStep([&] { return gate.step(); }, "failed"));
    // The stalling service was declared after the window and is destroyed before it, so waiting
    // for the window's destructor to stop the core would be too late.
    window.stop();
}

// The sign-out starts in the two-step gate, but the sign-in gate reports the problem. The user is
// signed out in the window all the same; the message is about what stayed on disk.
TEST(KeptSignInGates, ASignOutThatCannotRemoveTheSavedSignInIsReportedBySignInGate) {
    KeptSignInWindow window(std::chrono::hours(0), KeptSignInWindow::Proof::None);
    window.start();
    desktop::AccountGateState accountGate(window.context());
    ASSERT_NO_FATAL_FAILURE(expectSignedIn(accountGate));
    QSignalSpy failed(&accountGate, &desktop::AccountGateState::signOutFailed);
    {
        // The two-step gate's "Sign out", while the store cannot be written.
        desktop::MfaGateState gate(window.context());
        // Lives until both waits are over, because the removal happens on the core thread some
        // time after signOutEverywhere has returned.
        FileWritesFail full;
        gate.signOutEverywhere();
        ASSERT_TRUE(reachesStep([&] { return accountGate.step(); }, "signedOut"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 15000));
    }
    // Built with the gate's own text function, so the test pins down the reported cause, the
    // system's message for EFBIG, and not the wording around it.
    EXPECT_EQ(failed.takeFirst().value(0).toString(),
              desktop::AccountGateState::signOutProblemText(account::SignOutProblem{
                  std::error_code(EFBIG, std::generic_category()).message(), true}));
}

}  // namespace
}  // namespace tessaran::test
