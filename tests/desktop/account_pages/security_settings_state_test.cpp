// The security page's controller on a core thread of its own, against the Firebase
// Authentication emulator and the reference product service, as the window runs it.
#include "app/desktop/account_pages/security_settings_state.hpp"
#include "app/account/account_security.hpp"
#include "app/account/firebase_auth.hpp"
#include "app/account/firebase_user_session.hpp"
#include "app/account/relay_id.hpp"
#include "app/core/build_settings.hpp"
#include "app/desktop/gates/account_gate_state.hpp"
#include "app/desktop/gates/mfa_gate_state.hpp"
#include "app/desktop/shell/core_bridge.hpp"
#include "app/desktop/shell/core_thread.hpp"
#include "app/desktop/shell/gate_services.hpp"
#include "app/store/secure_store.hpp"
#include "desktop/emulator_suite.hpp"
#include "support/fake_process_runner.hpp"
#include "support/plain_protector.hpp"
#include "support/service_thread.hpp"
#include "support/temp_dir.hpp"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <stdexcept>
#include <thread>

namespace tessaran::test {
namespace {

using namespace std::chrono_literals;
using account::AccountSecurity;
using desktop::SecuritySettingsState;

constexpr const char* kAccountPassword = "correct horse 1";
constexpr const char* kEmail = "ada@example.com";
// The fields are the PC's secret, its name and its admin key. phoneConnects() derives the relay id
// from the same secret, which is how a phone and the linked PC come to belong together. The key is
// a single text of 64 hex digits, as adjacent literals are joined.
const account::PcAdminContext kThisPc{"pairing secret of this pc", "Desk PC",
                                      "6a1f0c9e3b7d4a25e8c1f0b9d3a7e6c4"
                                      "5b2d8f1e0a9c7b3d6e4f2a1c8b0d9e7f"};

// Runs the pages against real sign-in and service calls. AccountSecurity keeps its store, session
// and admin context in static state, so SetUp installs them for each test and TearDown takes them
// out again.
class SecuritySettingsStateTest : public EmulatorSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(emulator_) << "The Firebase emulator is needed: " << startError_;
        // Each test creates the same email address anew, which needs an emulator without accounts
        // from the test before.
        emulator_->clearAccounts();
        // The project has to be set before the service starts, and the address is read after the
        // start.
        service.service().options().projectId = FirebaseEmulator::kProject;
        service.start();
        serviceBase = service.service().baseUrl();
        ::setenv(build::kDevServiceBaseUrlVariable, serviceBase.c_str(), 1);
        AccountSecurity::setSecureStore(secureStore);
        AccountSecurity::setUserSession(session);
        // The sign-in initialisation is handed over before core.start() and after the address,
        // store and session are in place, so the core thread finds all of them when it begins.
        bridge.post([this] {
            boost::asio::co_spawn(core.executor(),
                                  auth.initialise(account::firebaseSettingsOfBuild()),
                                  boost::asio::detached);
        });
        core.start();
    }

    void TearDown() override {
        // The core thread stops first, so no coroutine is using the static hooks while they are
        // cleared. They must be cleared because they outlive the fixture, whose store and session
        // are built on its members.
        core.stop();
        ::unsetenv(build::kDevServiceBaseUrlVariable);
        AccountSecurity::setAdminContextProvider({});
        AccountSecurity::setUserSession(nullptr);
        AccountSecurity::setSecureStore(nullptr);
    }

    desktop::DesktopContext context() {
        desktop::DesktopContext context;
        context.bridge = &bridge;
        context.gates = &gates;
        return context;
    }

    // Runs a coroutine on the core thread and waits for its result.
    template <typename F>
    auto onCore(F operation) {
        // co_spawn keeps the function object alive as long as its coroutine runs, so lambdas with
        // captures can be passed. Call this from the test thread: on the core thread it would wait
        // for work that this same thread has to do. Qt's event loop does not run during the wait,
        // so pages receive nothing queued meanwhile.
        auto result =
            boost::asio::co_spawn(core.executor(), std::move(operation), boost::asio::use_future);
        // Turns a coroutine that hangs into a failed test. An exception thrown in the coroutine
        // itself comes out of get() below.
        if (result.wait_for(20s) != std::future_status::ready) {
            throw std::runtime_error("the core operation did not finish");
        }
        return result.get();
    }

    // Runs Qt's event loop while it waits, which the pages need to receive results from the core
    // thread. It reports a timeout through its return value, so callers have to check it.
    static bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 15000);
    }

    void signIn(desktop::AccountGateState& gate) {
        // The spy exists before the call so that no signal is missed. An empty text in the signal
        // stands for success. ASSERT leaves only this function, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        QSignalSpy finished(&gate, &desktop::AccountGateState::accountActionFinished);
        gate.signIn(kEmail, kAccountPassword);
        ASSERT_TRUE(finished.wait(15000));
        ASSERT_EQ(finished.takeFirst().value(0).toString(), "");
        ASSERT_TRUE(waitFor([&] { return gate.step() == "passed"; }));
    }

    // A verified account with two-step verification on, signed in through the sign-in gate.
    // Yields the recovery codes.
    std::vector<std::string> signInWithTwoStep(desktop::AccountGateState& gate) {
        QSignalSpy finished(&gate, &desktop::AccountGateState::accountActionFinished);
        gate.createAccount(kEmail, kAccountPassword);
        EXPECT_TRUE(finished.wait(15000));
        // Opens the link of the verification mail as the user would. Other kinds of code in the
        // emulator's list are passed over.
        for (const auto& entry : emulator_->oobCodes()) {
            if (entry.value("requestType", "") == "VERIFY_EMAIL") {
                EXPECT_EQ(emulator_->visit(entry.value("oobLink", "")), 200);
            }
        }
        // Opening the link does not move the gate by itself: it stays at "unverified" until
        // checkVerification() asks again.
        EXPECT_TRUE(waitFor([&] { return gate.step() == "unverified"; }));
        gate.checkVerification();
        EXPECT_TRUE(waitFor([&] { return gate.step() == "passed"; }));
        // The setup yields the secret from which the code is computed, as an authenticator app
        // would. The code depends on the current time, so it is made right before enable(), whose
        // result is the list of recovery codes.
        const auto setup = onCore([]() { return AccountSecurity::beginSetup(); });
        return onCore([code = service::totpCode(setup.secret, unixNow())]() {
            return AccountSecurity::enable(code);
        });
    }

    // With this provider the page gets the admin view and may ask for the phones. It is static
    // state and stays until another is set or TearDown clears it.
    static void useThisPc() {
        AccountSecurity::setAdminContextProvider(
            []() -> boost::asio::awaitable<std::optional<account::PcAdminContext>> {
                co_return kThisPc;
            });
    }

    // A phone connecting to this PC through the relay, as the phone app asks for its session.
    void phoneConnects(const std::string& clientId, const std::string& name,
                       const std::string& platform) {
        // The token comes from the session on the core thread, while the request runs on the test
        // thread with an io_context of its own, apart from the page's connections. A refusal
        // surfaces as std::runtime_error, which the removal test relies on.
        const std::string token = onCore([this]() { return session->idToken(); });
        boost::asio::io_context io;
        ServiceClient client(io, service.service().port());
        client.ok("/v1/relay/controller-session",
                  {{"relayId", account::relayIdFor(kThisPc.secret)},
                   {"clientId", clientId},
                   {"name", name},
                   {"platform", platform},
                   {"model", "Model " + name},
                   {"osVersion", "15"},
                   {"appVersion", "2.7.26"}},
                  token);
    }

    // Refreshes and waits for the last step of it.
    static void refreshed(SecuritySettingsState& state, bool admin = true) {
        // The spies are created before refresh() so that they count its signals alone. A refresh
        // asks for the PCs first and the phones last, so in the admin view a phone signal, change
        // or error, marks the end.
        QSignalSpy pcs(&state, &SecuritySettingsState::pcsChanged);
        QSignalSpy pcsErrors(&state, &SecuritySettingsState::pcsErrorChanged);
        QSignalSpy phones(&state, &SecuritySettingsState::phonesChanged);
        QSignalSpy phonesErrors(&state, &SecuritySettingsState::phonesErrorChanged);
        state.refresh();
        if (admin) {
            ASSERT_TRUE(waitFor([&] { return phones.count() + phonesErrors.count() > 0; }));
        } else {
            ASSERT_TRUE(waitFor([&] { return pcs.count() + pcsErrors.count() > 0; }));
            // Outside the admin view the PC list is the last step. The extra time lets an unwanted
            // phone request show itself before the test checks that there was none.
            QTest::qWait(300);
        }
    }

    // Keeps the order of the list, so comparing names also checks how the page sorts its entries.
    static QStringList names(const QVariantList& list) {
        QStringList result;
        for (const auto& item : list) {
            result.append(item.toMap().value("name").toString());
        }
        return result;
    }

    // Later members are built from earlier ones: the store from dir and protector, auth from core
    // and the store, the session from auth. Keep this order, as construction follows it and
    // destruction reverses it.
    TempDir dir;
    ServiceThread service;
    desktop::CoreThread core;
    PlainProtector protector;
    std::shared_ptr<platform::SecureStore> secureStore =
        std::make_shared<platform::SecureStore>(dir / "secure-store.json", protector);
    account::FirebaseAuth auth{core.executor(), *secureStore};
    std::shared_ptr<account::FirebaseUserSession> session =
        std::make_shared<account::FirebaseUserSession>(auth);
    FakeProcessRunner runner;
    std::string serviceBase;
    // The address is read through a function at the time of use, because serviceBase gets its
    // value in SetUp, after this member has been built.
    desktop::GateServices gates{
        .auth = auth,
        .serviceBaseUrl = [this] { return serviceBase; },
        .runner = runner,
        .updateCheckLimits = {},
        .endWindow = [](int) {},
    };
    desktop::CoreBridge bridge{core.executor()};
};

TEST_F(SecuritySettingsStateTest, PhonesListedRemovedAndRestored) {
    desktop::AccountGateState gate(context());
    // A new gate reaches "signedOut" only when the initialisation queued in SetUp has run, so no
    // account action starts before that.
    ASSERT_TRUE(waitFor([&] { return gate.step() == "signedOut"; }));
    signInWithTwoStep(gate);
    useThisPc();
    // Linked by hand so that the very first refresh already lists this PC. Without it the first
    // list would be empty, as the next test shows.
    onCore(
        [] { return AccountSecurity::linkDevice(kThisPc.secret, kThisPc.name, kThisPc.adminKey); });
    phoneConnects("pixel-0123456789abcdef", "Pixel", "android");
    phoneConnects("surface-fedcba9876543210", "Surface", "windows");

    SecuritySettingsState state(context());
    EXPECT_FALSE(state.pcsLoaded());
    EXPECT_FALSE(state.phonesLoaded());
    EXPECT_FALSE(state.adminView());
    // The account name arrives without a refresh, while both lists stay unloaded until one is
    // asked for.
    ASSERT_TRUE(waitFor([&] { return state.accountName() == kEmail; }));

    ASSERT_NO_FATAL_FAILURE(refreshed(state));
    EXPECT_EQ(state.pcsError(), "");
    EXPECT_EQ(state.phonesError(), "");
    ASSERT_EQ(state.pcs().size(), 1);
    const QVariantMap pc = state.pcs()[0].toMap();
    EXPECT_EQ(pc["name"], "Desk PC");
    EXPECT_EQ(pc["status"], "App closed - remote control unavailable");
    // The text ends in a date, so just its fixed beginning and the century are compared.
    EXPECT_TRUE(pc["linked"].toString().startsWith("Linked 20"));
    EXPECT_TRUE(state.adminView());
    EXPECT_EQ(names(state.activePhones()), (QStringList{"Pixel", "Surface"}));
    EXPECT_TRUE(state.removedPhones().isEmpty());
    const QVariantMap pixel = state.activePhones()[0].toMap();
    EXPECT_EQ(pixel["icon"], "phone");
    EXPECT_EQ(pixel["tone"], "plain");
    EXPECT_TRUE(pixel["subtitle"].toString().startsWith("Last seen 20"));
    EXPECT_EQ(state.activePhones()[1].toMap()["icon"], "laptop");
    const QVariantList rows = pixel["rows"].toList();
    ASSERT_EQ(rows.size(), 9) << "every row of a phone that sent all its details";
    // The rows are checked by position: row 2 joins platform and system version, row 7 is the
    // address the test connected from, and row 8 is the first eight characters of the client id,
    // "pixel-0123456789abcdef" cut to "pixel-01".
    EXPECT_EQ(rows[2].toMap()["value"], "android - 15");
    EXPECT_EQ(rows[7].toMap()["value"], "127.0.0.1");
    EXPECT_EQ(rows[8].toMap()["value"], "pixel-01");

    QSignalSpy phones(&state, &SecuritySettingsState::phonesChanged);
    // The change is followed by a reload, so the phone moves from one list to the other without
    // refresh() being called here.
    state.removeClient(pixel["id"].toString());
    ASSERT_TRUE(waitFor([&] { return state.removedPhones().size() == 1; }));
    EXPECT_EQ(names(state.activePhones()), QStringList{"Surface"});
    const QVariantMap removed = state.removedPhones()[0].toMap();
    EXPECT_EQ(removed["name"], "Pixel");
    EXPECT_EQ(removed["subtitle"], "Removed - remote control blocked");
    EXPECT_EQ(removed["tone"], "removed");
    EXPECT_THROW(phoneConnects("pixel-0123456789abcdef", "Pixel", "android"), std::runtime_error)
        << "the service refuses the removed phone";

    // The entry was copied before the removal, and its id still names the same phone afterwards.
    state.restoreClient(pixel["id"].toString());
    ASSERT_TRUE(waitFor([&] { return state.removedPhones().isEmpty(); }));
    EXPECT_EQ(names(state.activePhones()), (QStringList{"Pixel", "Surface"}));
    EXPECT_NO_THROW(phoneConnects("pixel-0123456789abcdef", "Pixel", "android"));

    // A failed change shows the service's sentence and leaves the list as it was.
    phones.clear();
    state.removeClient("no-such-phone-id");
    ASSERT_TRUE(waitFor([&] { return state.phonesError() != ""; }));
    EXPECT_EQ(state.phonesError().toStdString(), "This phone is not known for your account.");
    EXPECT_EQ(names(state.activePhones()), (QStringList{"Pixel", "Surface"}));
    state.restoreClient("no-such-phone-id");
    // The error is already set from the removal, so it cannot signal the end of this second
    // failure. A fixed wait takes its place before the reloads are counted.
    QTest::qWait(500);
    EXPECT_EQ(phones.count(), 0) << "a failed change does not reload";
}

TEST_F(SecuritySettingsStateTest, UnlinkingThisPcTheNextAdminCallLinksItAgain) {
    desktop::AccountGateState gate(context());
    ASSERT_TRUE(waitFor([&] { return gate.step() == "signedOut"; }));
    signInWithTwoStep(gate);
    useThisPc();

    SecuritySettingsState state(context());
    // The first load finds no PC: this one is linked by the phone list request that follows.
    ASSERT_NO_FATAL_FAILURE(refreshed(state));
    // The PCs are listed before the phone request that links this one, so the first refresh shows
    // none and the second shows "Desk PC".
    EXPECT_TRUE(state.pcsLoaded());
    EXPECT_TRUE(state.pcs().isEmpty());
    EXPECT_TRUE(state.phonesLoaded());
    EXPECT_TRUE(state.activePhones().isEmpty());
    ASSERT_NO_FATAL_FAILURE(refreshed(state));
    ASSERT_EQ(names(state.pcs()), QStringList{"Desk PC"});

    QSignalSpy phones(&state, &SecuritySettingsState::phonesChanged);
    state.unlink(state.pcs()[0].toMap()["id"].toString());
    // The unlink starts a refresh by itself, and the phone signal marks its end. That refresh
    // lists the PCs while none is linked, and its phone request then links this one again, which
    // the next refresh makes visible.
    ASSERT_TRUE(waitFor([&] { return phones.count() == 1; }));
    EXPECT_EQ(state.pcsError(), "");
    EXPECT_TRUE(state.pcs().isEmpty()) << "the refresh after the unlink lists the PCs first";

    ASSERT_NO_FATAL_FAILURE(refreshed(state));
    EXPECT_EQ(names(state.pcs()), QStringList{"Desk PC"}) << "linked again by the phone list call";

    QSignalSpy pcs(&state, &SecuritySettingsState::pcsChanged);
    state.unlink(QString(64, 'a'));  // a relay id no PC has
    ASSERT_TRUE(waitFor([&] { return state.pcsError() != ""; }));
    EXPECT_EQ(state.pcsError().toStdString(), "This PC is not linked to your account.");
    EXPECT_EQ(names(state.pcs()), QStringList{"Desk PC"});
    // A refused unlink sets the error but does not reload, so the list keeps its entry without a
    // change signal.
    EXPECT_EQ(pcs.count(), 0);
}

TEST_F(SecuritySettingsStateTest, OutsideTheAdminViewNoPhoneIsAskedFor) {
    desktop::AccountGateState gate(context());
    ASSERT_TRUE(waitFor([&] { return gate.step() == "signedOut"; }));
    signInWithTwoStep(gate);

    // Three ways to be without an admin context: no provider, a provider that yields nothing, and
    // one that throws. The page must treat them alike: PCs listed, no admin view, no phone request
    // and no error.
    const struct {
        const char* provider;
        std::function<void()> install;
    } cases[] = {
        {"none", [] { AccountSecurity::setAdminContextProvider({}); }},
        {"no context",
         [] {
             AccountSecurity::setAdminContextProvider(
                 []() -> boost::asio::awaitable<std::optional<account::PcAdminContext>> {
                     co_return std::nullopt;
                 });
         }},
        {"failing",
         [] {
             AccountSecurity::setAdminContextProvider(
                 []() -> boost::asio::awaitable<std::optional<account::PcAdminContext>> {
                     throw std::runtime_error("the admin key could not be read");
                     // Not reached, but needed: this co_return makes the lambda a coroutine, so
                     // the exception appears when the result is awaited. Without it the throw
                     // would happen in the plain call.
                     co_return std::nullopt;
                 });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        // Installed before the page is built, and a new page is made for each case, so no state
        // carries over from the case before.
        c.install();
        SecuritySettingsState state(context());
        ASSERT_NO_FATAL_FAILURE(refreshed(state, false));
        EXPECT_TRUE(state.pcsLoaded());
        EXPECT_FALSE(state.adminView());
        EXPECT_FALSE(state.phonesLoaded());
        EXPECT_EQ(state.phonesError(), "") << "the pc_only refusal never shows";
    }
    // Nothing was linked: no phone list call went out.
    AccountSecurity::setAdminContextProvider({});
    SecuritySettingsState state(context());
    ASSERT_NO_FATAL_FAILURE(refreshed(state, false));
    EXPECT_TRUE(state.pcs().isEmpty());
}

TEST_F(SecuritySettingsStateTest, AFailedLoadKeepsTheOldList) {
    desktop::AccountGateState gate(context());
    ASSERT_TRUE(waitFor([&] { return gate.step() == "signedOut"; }));
    signInWithTwoStep(gate);
    useThisPc();
    SecuritySettingsState state(context());
    ASSERT_NO_FATAL_FAILURE(refreshed(state));
    // Two refreshes are needed to see this PC: the phone request of the first links it, and the
    // second lists it.
    ASSERT_NO_FATAL_FAILURE(refreshed(state));
    ASSERT_EQ(names(state.pcs()), QStringList{"Desk PC"});

    service.stop();
    // Still finishes with the service stopped, because a phone error counts as the last step just
    // as a new list does. The phones are asked for although the PC list has failed before them.
    ASSERT_NO_FATAL_FAILURE(refreshed(state));
    EXPECT_TRUE(
        state.pcsError().startsWith("Could not connect to the quillarno service (127.0.0.1)"))
        << state.pcsError().toStdString();
    EXPECT_TRUE(state.phonesError().startsWith("Could not connect")) << "the admin view holds";
    EXPECT_EQ(names(state.pcs()), QStringList{"Desk PC"});
    EXPECT_TRUE(state.adminView());
    EXPECT_TRUE(state.phonesLoaded()) << "the old, empty list stays";
}

TEST_F(SecuritySettingsStateTest, ResetWithARecoveryCodeThenSignInLeadsToSetup) {
    desktop::AccountGateState gate(context());
    ASSERT_TRUE(waitFor([&] { return gate.step() == "signedOut"; }));
    const auto recoveryCodes = signInWithTwoStep(gate);
    ASSERT_FALSE(recoveryCodes.empty());

    auto state = std::make_unique<SecuritySettingsState>(context());
    QSignalSpy finished(state.get(), &SecuritySettingsState::resetFinished);
    state->reset("0000-0000");
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_EQ(finished.takeFirst().value(0).toString(),
              "The code is not correct. Check it and try again.");
    // Asked on the core thread from the service itself: a wrong code must leave two-step
    // verification on.
    EXPECT_TRUE(onCore([] { return AccountSecurity::status(); }).enabled);

    // The spaces and the line break imitate a pasted code, which has to be accepted all the same.
    state->reset(QString::fromStdString("  " + recoveryCodes.front() + " \n"));
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_EQ(finished.takeFirst().value(0).toString(), "");
    EXPECT_FALSE(onCore([] { return AccountSecurity::status(); }).enabled);
    // The reset must also drop the proof kept for offline use, or this PC would go on passing as
    // verified by a setup that no longer exists.
    EXPECT_FALSE(onCore([] { return AccountSecurity::hasOfflineProof(); }));

    // The page is gone when the sign-out completes; the sign-in gate shows the sign-in page.
    state->signOutEverywhere();
    // Destroyed right after asking for the sign-out, so the work has to finish without the page.
    // The gate is a separate object and learns of it on its own.
    state.reset();
    ASSERT_TRUE(waitFor([&] { return gate.step() == "signedOut"; }));

    // Authentication times in the tokens count whole seconds, so waiting more than one second
    // gives the next sign-in a later time than the first.
    std::this_thread::sleep_for(1100ms);  // a new sign-in, a new authentication time
    ASSERT_NO_FATAL_FAILURE(signIn(gate));
    desktop::MfaGateState mfa(context());
    mfa.load();
    // Two-step verification was reset, so the gate has no code to ask for and leads the user to
    // set it up again.
    ASSERT_TRUE(waitFor([&] { return mfa.step() == "setup"; }))
        << mfa.step().toStdString() << ": " << mfa.message().toStdString();
}

}  // namespace
}  // namespace tessaran::test
