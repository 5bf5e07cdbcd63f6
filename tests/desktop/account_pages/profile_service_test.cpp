// The profile page's controller against the reference product service, with the signed-in user
// from the Firebase Authentication emulator, on a core thread of its own as in the window.
#include "app/account/account_security.hpp"
#include "app/account/firebase_auth.hpp"
#include "app/account/firebase_user_session.hpp"
#include "app/core/build_settings.hpp"
#include "app/desktop/account_pages/account_profile_state.hpp"
#include "app/desktop/shell/core_bridge.hpp"
#include "app/desktop/shell/core_thread.hpp"
#include "app/desktop/shell/gate_services.hpp"
#include "app/desktop/shell/power_app.hpp"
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

#include <future>

namespace tessaran::test {
namespace {

using desktop::Preferences;

// Overrides nothing, so questions about the system's theme get the base class's own answers.
class SystemLight final : public desktop::SystemTheme {};

// One window's app-wide values over a preferences file of its own.
struct Window {
    explicit Window(const std::filesystem::path& file)
        : preferences(QString::fromStdString(file.string())), app(preferences, systemTheme) {
        app.loadThemePreference();
    }
    // The order matters: members are built as declared, and app is constructed from the two before
    // it, so they must exist first and go last.
    Preferences preferences;
    SystemLight systemTheme;
    desktop::PowerApp app;
};

class ProfileServiceTest : public EmulatorSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(emulator_) << "The Firebase emulator is needed: " << startError_;
        // The tests sign up with fixed addresses, and an account left from an earlier run would
        // make the sign-up fail.
        emulator_->clearAccounts();
        // Set before the start, so the service works with the emulator's project from its first
        // request.
        service.service().options().projectId = FirebaseEmulator::kProject;
        service.start();
        serviceBase = service.service().baseUrl();
        ::setenv(build::kDevServiceBaseUrlVariable, serviceBase.c_str(), 1);
        // These two settings belong to the whole process, not to an object. They are in place
        // before the core thread starts, and TearDown clears them so that no later test reaches
        // this fixture's objects.
        account::AccountSecurity::setSecureStore(secureStore);
        account::AccountSecurity::setUserSession(
            std::make_shared<account::FirebaseUserSession>(auth));
        core.start();
        // Waits for the result, so a test can sign up as soon as SetUp returns.
        onCore(auth.initialise(account::firebaseSettingsOfBuild()));
    }

    void TearDown() override {
        // The core thread stops first, because work still running there could use the session and
        // the store that are withdrawn next.
        core.stop();
        ::unsetenv(build::kDevServiceBaseUrlVariable);
        account::AccountSecurity::setUserSession(nullptr);
        account::AccountSecurity::setSecureStore(nullptr);
    }

    // Runs the work on the core thread and waits for it.
    template <typename T>
    T onCore(boost::asio::awaitable<T> work) {
        // The handler refers to this local promise, which is sound because get() does not return
        // before the handler has set it. Calling this from the core thread would block the thread
        // that has to do the work, and never end.
        std::promise<T> done;
        boost::asio::co_spawn(core.executor(), std::move(work),
                              [&](std::exception_ptr error, auto... value) {
                                  if (error) {
                                      // An exception from the work is thrown again by get(), on
                                      // the test's thread.
                                      done.set_exception(error);
                                  } else if constexpr (sizeof...(value) == 0) {
                                      // Work that returns void completes with the error alone, so
                                      // the pack is empty.
                                      done.set_value();
                                  } else {
                                      done.set_value(std::move(value)...);
                                  }
                              });
        return done.get_future().get();
    }

    // A new account, signed in, with two-step verification set up by this sign-in.
    void signUp(const std::string& email) {
        onCore(auth.createUserWithEmailAndPassword(email, "correct horse 1"));
        const auto setup = onCore(account::AccountSecurity::beginSetup());
        // Works out the code from the secret just issued and the current time, as an authenticator
        // app would; a fixed code would be refused.
        onCore(account::AccountSecurity::enable(service::totpCode(setup.secret, unixNow())));
    }

    std::unique_ptr<desktop::AccountProfileState> loadedPage(Window& window) {
        desktop::DesktopContext context;
        context.bridge = &bridge;
        // The page receives a pointer to the window's app, so the Window must outlive it; the
        // tests declare the window first for that reason.
        context.app = &window.app;
        auto page = std::make_unique<desktop::AccountProfileState>(
            context, desktop::profileServiceOf(gates));
        page->load();
        // load() returns before the result is there. qWaitFor keeps Qt's event loop running
        // meanwhile, which a plain sleep would not.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 10000));
        return page;
    }

    // Asks the service directly, past the page and its cached values, to show what was really
    // stored.
    Json serviceProfile() { return onCore(account::AccountSecurity::getProfile()); }

    // Members are built in this order and destroyed in reverse, and later ones lean on earlier
    // ones: the secure store needs the folder and the protector, auth needs the core thread and
    // the store, and the gates need auth and the runner.
    TempDir dir;
    ServiceThread service;
    desktop::CoreThread core;
    PlainProtector protector;
    std::shared_ptr<platform::SecureStore> secureStore =
        std::make_shared<platform::SecureStore>(dir / "secure-store.json", protector);
    account::FirebaseAuth auth{core.executor(), *secureStore};
    FakeProcessRunner runner;
    std::string serviceBase;
    // Built before SetUp has filled in serviceBase, so the address is passed as a function that
    // reads it when called, not as a copy of the still empty text.
    desktop::GateServices gates{
        .auth = auth,
        .serviceBaseUrl = [this] { return serviceBase; },
        .runner = runner,
        .updateCheckLimits = {},
        .endWindow = nullptr,
    };
    desktop::CoreBridge bridge{core.executor()};
};

TEST_F(ProfileServiceTest, ASavedProfileIsLoadedAgainByANewWindow) {
    ASSERT_NO_FATAL_FAILURE(signUp("ada.king@example.com"));
    Window first(dir / "first.ini");
    // Starts from a stored dark theme, so the later change to system can only come from the
    // service's answer.
    first.preferences.setText(Preferences::kAppearanceMode, "dark");
    first.app.loadThemePreference();
    auto page = loadedPage(first);
    EXPECT_EQ(page->name(), "ada.king") << "the e-mail stands in for a name";
    EXPECT_EQ(page->email(), "ada.king@example.com");
    // The service has no profile yet, so no theme: the window follows the system.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.app.themeModeText() == "system"; }, 10000));
    EXPECT_EQ(first.preferences.text(Preferences::kAppearanceMode), "system");

    // Attached before the save, so a notice cannot slip by unseen.
    QSignalSpy notices(page.get(), &desktop::AccountProfileState::notice);
    page->setName("  Ada Lovelace ");
    page->chooseAvatarColor(5);
    page->setQuickTheme("light");
    page->save();
    ASSERT_TRUE(notices.wait(10000)) << page->error().toStdString();
    // The spaces around the typed name are gone in the stored profile.
    EXPECT_EQ(serviceProfile(),
              (Json{{"displayName", "Ada Lovelace"}, {"avatarColor", 5}, {"theme", "light"}}));
    EXPECT_EQ(first.app.displayName(), "Ada Lovelace");

    // Another window with nothing cached takes the profile from the service.
    Window second(dir / "second.ini");
    auto again = loadedPage(second);
    // The page can finish loading before the service's profile has arrived, so the name is awaited
    // on its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->name() == "Ada Lovelace"; }, 10000));
    EXPECT_EQ(again->avatarColor(), 5);
    EXPECT_EQ(again->themeModeText(), "light");
    EXPECT_EQ(second.app.displayName(), "Ada Lovelace");
    EXPECT_EQ(second.app.avatarColor(), 5);
    EXPECT_EQ(second.app.themeModeText(), "light");
    // The fetched values are also written to this window's preferences, not just shown.
    EXPECT_EQ(second.preferences.text(Preferences::kDisplayName), "Ada Lovelace");
    EXPECT_EQ(second.preferences.integer(Preferences::kAvatarColor), 5);
}

TEST_F(ProfileServiceTest, QuickThemeSendsTheCachedValuesNotTheEdits) {
    ASSERT_NO_FATAL_FAILURE(signUp("grace@example.com"));
    Window window(dir / "window.ini");
    // Stored before the page is made, these are the cached values that the theme change is
    // expected to send.
    window.preferences.setText(Preferences::kDisplayName, "Grace Hopper");
    window.preferences.setInteger(Preferences::kAvatarColor, 2);
    auto page = loadedPage(window);
    // Edited on the page but never saved; neither value may reach the service along with the
    // theme.
    page->setName("Unsaved edit");
    page->chooseAvatarColor(6);
    page->setQuickTheme("dark");
    // Checked without waiting: the theme applies locally at once, whatever the service does.
    EXPECT_TRUE(window.app.dark());
    EXPECT_EQ(window.preferences.text(Preferences::kAppearanceMode), "dark");
    Json profile;
    // The send runs in the background, so the service is asked repeatedly until the new theme
    // shows up.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            profile = serviceProfile();
            return profile.value("theme", "") == "dark";
        },
        10000));
    EXPECT_EQ(profile,
              (Json{{"displayName", "Grace Hopper"}, {"avatarColor", 2}, {"theme", "dark"}}));
}

TEST_F(ProfileServiceTest, WithTheServiceStoppedSavingFailsAndQuickThemeStillApplies) {
    ASSERT_NO_FATAL_FAILURE(signUp("lin@example.com"));
    Window window(dir / "window.ini");
    window.preferences.setText(Preferences::kDisplayName, "Lin");
    window.preferences.setInteger(Preferences::kAvatarColor, 1);
    auto page = loadedPage(window);
    QTest::qWait(300);  // the profile fetch
    // Stopped only after the page has loaded, so the failure hits the save and not the loading.
    service.stop();

    page->setName("Someone else");
    page->chooseAvatarColor(4);
    page->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->saving(); }, 20000));
    // Only the start and the end of the message are fixed; the text between them is left open.
    EXPECT_TRUE(
        page->error().startsWith("Could not connect to the quillarno service (127.0.0.1). "))
        << page->error().toStdString();
    EXPECT_TRUE(page->error().endsWith(" Then try again.")) << page->error().toStdString();
    // A failed save must leave the preferences and the window's values as they were, so nothing is
    // shown as saved that the service did not accept.
    EXPECT_EQ(window.preferences.text(Preferences::kDisplayName), "Lin");
    EXPECT_EQ(window.preferences.integer(Preferences::kAvatarColor), 1);
    EXPECT_EQ(window.app.displayName(), "Lin");
    EXPECT_EQ(window.app.avatarColor(), 1);

    page->setQuickTheme("dark");
    EXPECT_TRUE(window.app.dark());
    EXPECT_EQ(window.preferences.text(Preferences::kAppearanceMode), "dark");
    // A failed theme send gives no signal to wait for, so a fixed pause lets it run its course
    // before checking that the theme was not rolled back. The error still shown is the one from
    // the save.
    QTest::qWait(500);
    EXPECT_TRUE(window.app.dark()) << "the failed send changes nothing";
    EXPECT_TRUE(page->error().startsWith("Could not connect")) << "and reports nothing new";
}

}  // namespace
}  // namespace tessaran::test
