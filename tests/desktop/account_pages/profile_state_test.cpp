// The profile page's controller on a core thread of its own, with a stand-in for the account
// service: what it loads, saves, applies to the window and caches.
#include "app/account/security_api_exception.hpp"
#include "app/desktop/account_pages/account_profile_state.hpp"
#include "app/desktop/shell/core_bridge.hpp"
#include "app/desktop/shell/core_thread.hpp"
#include "app/desktop/shell/power_app.hpp"
#include "desktop/page_fixture.hpp"
#include "support/temp_dir.hpp"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <mutex>

namespace tessaran::test {
namespace {

using desktop::Preferences;

account::FirebaseUser signedInUser(std::string email, std::string displayName = {}) {
    account::FirebaseUser user;
    user.uid = "u1";
    user.email = std::move(email);
    user.displayName = std::move(displayName);
    return user;
}

// One saveProfile call as its three arguments. The field order is that of the brace lists in the
// tests, so {"north star", 5, "dark"} reads as name, colour, theme. The defaulted == lets a test
// compare a whole list of calls at once, their number and order included.
struct SavedProfile {
    std::string displayName;
    int avatarColor;
    std::string theme;
    bool operator==(const SavedProfile&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of SavedProfile. A failed comparison then prints the fields instead of raw bytes.
void PrintTo(const SavedProfile& p, std::ostream* out) {
    *out << '{' << p.displayName << ", " << p.avatarColor << ", " << p.theme << '}';
}

// The account service as the test sets it up; every saveProfile is recorded.
struct FakeAccount {
    // The two service coroutines take this lock after their last co_await, so it is not held while
    // one of them is suspended. Keep that order in new code: a coroutine suspended with the lock
    // held would block the test thread in savedProfiles().
    std::mutex mutex;
    std::optional<account::FirebaseUser> user;
    // An empty Json object is a different case from nothing: getProfile then succeeds, but the
    // answer has no field in it.
    std::optional<Json> profile;  // nothing: getProfile fails
    bool saveFails = false;
    // Read when pause() sets up its timer, so a change affects later calls and not one that is
    // already waiting.
    std::chrono::milliseconds delay{0};
    std::vector<SavedProfile> saved;
    // Counts the fetches that got past the delay and the hold, failed ones included. fetchesAsked
    // rises on entry, so fetchesAsked at 1 with fetches at 0 means that one request is still
    // waiting.
    std::atomic<int> fetches = 0;
    std::string baseUrl = "https://service.example";
    // While held, the answers wait until the test releases them.
    std::atomic<bool> holdFetches = false;
    std::atomic<bool> holdSaves = false;
    std::atomic<int> fetchesAsked = 0;
    std::atomic<int> savesAsked = 0;

    // Returns a copy made under the lock, so the test thread can compare it while the core thread
    // appends further saves.
    std::vector<SavedProfile> savedProfiles() {
        std::lock_guard lock(mutex);
        return saved;
    }

    // The functions capture this object by pointer, so it has to outlive every page and each
    // coroutine still running. The fixture sees to that by stopping the core thread before its
    // members are destroyed.
    desktop::ProfileService service() {
        return desktop::ProfileService{
            .signedInUser =
                [this] {
                    std::lock_guard lock(mutex);
                    return user;
                },
            .getProfile = [this]() -> boost::asio::awaitable<Json> {
                ++fetchesAsked;
                co_await pause();
                co_await waitWhile(holdFetches);
                std::lock_guard lock(mutex);
                // Counted before the failure check, so loadedPage(), which waits for this number
                // to rise, also returns for a fetch that throws.
                ++fetches;
                if (!profile) {
                    throw account::SecurityApiException(500, "internal", "The service failed.");
                }
                co_return *profile;
            },
            .saveProfile = [this](std::string name, int color,
                                  std::string theme) -> boost::asio::awaitable<Json> {
                ++savesAsked;
                co_await pause();
                co_await waitWhile(holdSaves);
                std::lock_guard lock(mutex);
                // Recorded before saveFails is looked at, so a refused save is in the list too.
                // The tests with a failing service can still check what was sent.
                saved.push_back({name, color, theme});
                if (saveFails) {
                    throw account::SecurityApiException(400, "bad_request",
                                                        "The displayName is too long.");
                }
                co_return Json{{"displayName", name}, {"avatarColor", color}, {"theme", theme}};
            },
            .serviceBaseUrl = [this] { return baseUrl; },
        };
    }

    // Polls with a 2 ms timer instead of blocking, so the core thread stays free for other
    // coroutines, such as a second save that arrives while the first is held. The flag is taken by
    // reference and read again on each pass, so it has to outlive the coroutine.
    boost::asio::awaitable<void> waitWhile(const std::atomic<bool>& held) {
        while (held) {
            boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor,
                                            std::chrono::milliseconds(2));
            co_await timer.async_wait(boost::asio::use_awaitable);
        }
    }

    // The coroutine suspends here even with a delay of zero, so an answer does not come back
    // within the call that asked for it.
    boost::asio::awaitable<void> pause() {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, delay);
        co_await timer.async_wait(boost::asio::use_awaitable);
    }
};

class ProfileStateTest : public ::testing::Test {
protected:
    void SetUp() override { core.start(); }
    // A destructor body runs before the members are destroyed, so the core thread is stopped while
    // the account, the window state and the preferences it may use still exist.
    ~ProfileStateTest() override { core.stop(); }

    // Each page gets its own service functions, but all pages of a test share the same account,
    // window and preferences. A second page therefore starts from what the first one cached.
    std::unique_ptr<desktop::AccountProfileState> makePage() {
        desktop::DesktopContext context;
        context.bridge = &bridge;
        context.app = &app;
        return std::make_unique<desktop::AccountProfileState>(context, account.service());
    }

    // A page whose local load and (when a service is set) profile fetch have finished.
    std::unique_ptr<desktop::AccountProfileState> loadedPage() {
        auto page = makePage();
        // Taken before load(), because a second page in the same test starts with a count above
        // zero. Waiting for a fixed number would then end before the new fetch has answered. The
        // checks below are EXPECT, since ASSERT cannot be used in a function that returns a value.
        const int fetchesBefore = account.fetches;
        page->load();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 5000));
        if (!account.baseUrl.empty()) {
            // The counter rises on the core thread before the coroutine returns its answer, so
            // reaching the number does not yet mean that the page has changed.
            EXPECT_TRUE(QTest::qWaitFor([&] { return account.fetches > fetchesBefore; }, 5000));
            QTest::qWait(50);  // its answer reaches the page
        }
        return page;
    }

    // Nothing means that the name was not written at all, while an empty text means that an empty
    // name was stored. The tests rely on the difference.
    std::optional<QString> cachedName() const {
        return preferences.text(Preferences::kDisplayName);
    }
    std::optional<int> cachedColor() const {
        return preferences.integer(Preferences::kAvatarColor);
    }
    std::optional<QString> cachedTheme() const {
        return preferences.text(Preferences::kAppearanceMode);
    }

    // The order matters: the preferences file lies in dir, app is built from the preferences and
    // the system theme, and the bridge takes the executor of core. Members are destroyed in
    // reverse, so each goes before what it was built from.
    TempDir dir;
    Preferences preferences{QString::fromStdString((dir / "preferences.ini").string())};
    FixedSystemTheme systemTheme;
    desktop::PowerApp app{preferences, systemTheme};
    FakeAccount account;
    desktop::CoreThread core;
    desktop::CoreBridge bridge{core.executor()};
};

TEST_F(ProfileStateTest, StartsFromTheWindowsThemeAndLoading) {
    // Set before the page is built: the constructor takes the theme from the window, so it is
    // right before load() has run.
    app.saveThemePreference(desktop::ThemeMode::Dark);
    auto page = makePage();
    EXPECT_TRUE(page->loading());
    EXPECT_FALSE(page->saving());
    EXPECT_EQ(page->themeModeText(), "dark");
    EXPECT_EQ(page->avatarColor(), 0);
    EXPECT_EQ(page->name(), "");
}

TEST_F(ProfileStateTest, LocalLoadFallsBackFromTheCacheToTheEmail) {
    // Without a service address loadedPage() waits for the local load alone, which shows the
    // fallback without a fetched profile.
    account.baseUrl = "";
    account.user = signedInUser("x@example.com");
    auto page = loadedPage();
    EXPECT_EQ(page->name(), "x");
    EXPECT_EQ(page->email(), "x@example.com");
    EXPECT_EQ(app.displayName(), "x");
    EXPECT_FALSE(cachedName()) << "loading writes nothing when no profile was fetched";

    // A cached empty name is used unchanged; the sidebar shows the product name.
    preferences.setText(Preferences::kDisplayName, "");
    preferences.setInteger(Preferences::kAvatarColor, 4);
    preferences.setText(Preferences::kAppearanceMode, "light");
    page = loadedPage();
    EXPECT_EQ(page->name(), "");
    EXPECT_EQ(page->initials(), "?");
    EXPECT_EQ(app.displayName(), "quillarno");
    EXPECT_EQ(page->avatarColor(), 4);
    EXPECT_EQ(app.avatarColor(), 4);
    EXPECT_EQ(page->themeModeText(), "light");
}

TEST_F(ProfileStateTest, TheServiceProfileReplacesTheCacheAndIsApplied) {
    preferences.setText(Preferences::kDisplayName, "Cached");
    preferences.setText(Preferences::kAppearanceMode, "dark");
    account.user = signedInUser("ada@example.com");
    // A colour beyond the palette and no theme.
    account.profile = Json{{"displayName", "  Ada Lovelace "}, {"avatarColor", 9.7}};
    auto page = makePage();
    page->load();
    // The cached name shows first, so waiting for the trimmed service name proves that the fetched
    // answer has been applied, and the checks below do not run too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->name() == "Ada Lovelace"; }, 5000));
    // The colour takes two forms: 9.7 loses its fraction, and the page and the cache keep 9, while
    // the shown colour and the window get 7.
    EXPECT_EQ(page->avatarColor(), 9) << "kept as given";
    EXPECT_EQ(page->shownAvatarColor(), 7);
    EXPECT_EQ(page->initials(), "AL");
    // A profile without a theme counts as "system" and replaces the cached "dark". That differs
    // from a blank name or an unusable colour, which leave the old value in place.
    EXPECT_EQ(page->themeModeText(), "system");
    EXPECT_EQ(app.themeModeText(), "system");
    EXPECT_EQ(cachedTheme(), "system");
    EXPECT_EQ(cachedName(), "Ada Lovelace");
    EXPECT_EQ(cachedColor(), 9);
    EXPECT_EQ(app.avatarColor(), 7);
    EXPECT_EQ(app.displayName(), "Ada Lovelace");
}

TEST_F(ProfileStateTest, AFailedOrBlankFetchKeepsTheCachedValues) {
    preferences.setText(Preferences::kDisplayName, "Cached");
    preferences.setInteger(Preferences::kAvatarColor, 2);
    preferences.setText(Preferences::kAppearanceMode, "dark");
    // Brings the window to the cached "dark" first, because a new page starts from the window's
    // theme.
    app.loadThemePreference();
    account.profile.reset();
    auto page = loadedPage();
    QTest::qWait(200);
    EXPECT_EQ(page->name(), "Cached");
    EXPECT_EQ(page->avatarColor(), 2);
    EXPECT_EQ(page->error(), "") << "fetch failures are silent";
    EXPECT_EQ(cachedTheme(), "dark");

    // A blank name and a colour that is not a number leave those two alone.
    account.profile = Json{{"displayName", "   "}, {"avatarColor", "3"}, {"theme", "light"}};
    page = makePage();
    page->load();
    // The theme is the one usable field of this answer, so its arrival shows that the answer was
    // processed. Only then does an unchanged name or colour mean anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->themeModeText() == "light"; }, 5000));
    EXPECT_EQ(page->name(), "Cached");
    EXPECT_EQ(page->avatarColor(), 2);
    EXPECT_EQ(cachedTheme(), "light");
}

TEST_F(ProfileStateTest, SavingSendsAppliesCachesAndTellsTheUser) {
    account.profile = Json::object();
    auto page = loadedPage();
    QSignalSpy notices(page.get(), &desktop::AccountProfileState::notice);
    page->setName("  north star  ");
    page->chooseAvatarColor(5);
    EXPECT_EQ(app.avatarColor(), 0) << "a swatch is applied only by saving";
    page->setQuickTheme("dark");
    // A quick theme sends a save of its own. It has to be recorded and cleared first, or it would
    // appear in the list compared below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account.savedProfiles().empty(); }, 5000));
    account.saved.clear();

    page->save();
    EXPECT_TRUE(page->saving());
    page->save();  // ignored while saving
    ASSERT_TRUE(notices.wait(5000));
    EXPECT_EQ(notices.first().value(0).toString(), "Profile saved.");
    EXPECT_FALSE(page->saving());
    // One entry although save() was called twice, with the outer spaces of the name removed and
    // the theme from the quick switch included.
    EXPECT_EQ(account.savedProfiles(), (std::vector<SavedProfile>{{"north star", 5, "dark"}}));
    EXPECT_EQ(cachedName(), "north star");
    EXPECT_EQ(cachedColor(), 5);
    EXPECT_EQ(app.displayName(), "north star");
    EXPECT_EQ(app.avatarColor(), 5);
    EXPECT_EQ(page->initials(), "NS");

    // An empty name is saved as it is.
    page->setName("   ");
    page->save();
    ASSERT_TRUE(notices.wait(5000));
    // The list still holds the first save, so the newest entry is compared.
    EXPECT_EQ(account.savedProfiles().back(), (SavedProfile{"", 5, "dark"}));
    EXPECT_EQ(cachedName(), "");
    EXPECT_EQ(app.displayName(), "quillarno");
}

TEST_F(ProfileStateTest, TheNameLimitCountsCharactersAsTheUserSeesThem) {
    account.profile = Json::object();
    auto page = loadedPage();
    // One flag is two code points, each a surrogate pair, so it takes four QChars but is seen as
    // one character. The 32 flags below are 128 QChars and 64 code points and must still pass a
    // limit of 32; a check on QString::size() would refuse them.
    const QString flag = QString::fromUtf8("\U0001F1EB\U0001F1F7");
    QString flags;
    for (int i = 0; i < 32; ++i) {
        flags += flag;
    }
    QSignalSpy notices(page.get(), &desktop::AccountProfileState::notice);
    page->setName(flags);
    page->save();
    ASSERT_TRUE(notices.wait(5000)) << page->error().toStdString();
    EXPECT_EQ(page->error(), "");

    page->setName(flags + "x");
    page->save();
    // Read right after save() without running the event loop: the 33rd character is refused within
    // the call, before saving() turns true. The one recorded save is that of the 32 flags.
    EXPECT_EQ(page->error(), "Use 32 characters or fewer.");
    EXPECT_FALSE(page->saving());
    EXPECT_EQ(account.savedProfiles().size(), 1u) << "nothing is sent";
    EXPECT_EQ(cachedName(), flags);

    // Typing stops at the limit without splitting a character.
    QSignalSpy names(page.get(), &desktop::AccountProfileState::nameChanged);
    page->setName(flags);
    names.clear();
    // The name is the same before and after this call, yet the signal must come: the text field
    // holds 33 flags and is set back by the notification.
    page->editName(flags + flag);
    EXPECT_EQ(page->name(), flags);
    EXPECT_EQ(names.count(), 1) << "the field takes the cut text back";
}

TEST_F(ProfileStateTest, AFailedSaveShowsTheSentenceAndAppliesNothing) {
    preferences.setText(Preferences::kDisplayName, "Old");
    preferences.setInteger(Preferences::kAvatarColor, 1);
    account.profile = Json::object();
    auto page = loadedPage();
    app.setDisplayName("Old");
    account.saveFails = true;
    page->setName("New");
    page->chooseAvatarColor(6);
    page->save();
    // Waits for the end of the save instead of a notice, since this save fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->saving(); }, 5000));
    EXPECT_EQ(page->error(), "The displayName is too long.");
    EXPECT_EQ(cachedName(), "Old");
    EXPECT_EQ(cachedColor(), 1);
    EXPECT_EQ(app.displayName(), "Old");
    EXPECT_EQ(app.avatarColor(), 1);

    // The next save clears the failure.
    account.saveFails = false;
    page->save();
    // Checked before the event loop runs again, so it is the start of a save that clears the old
    // error, not its success.
    EXPECT_EQ(page->error(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->saving(); }, 5000));
    EXPECT_EQ(cachedName(), "New");
}

TEST_F(ProfileStateTest, QuickThemeSwitchesAtOnceAndSendsTheCachedValues) {
    preferences.setText(Preferences::kDisplayName, "Cached Name");
    preferences.setInteger(Preferences::kAvatarColor, 3);
    account.profile = Json::object();
    auto page = loadedPage();
    page->setName("Unsaved edit");
    page->chooseAvatarColor(6);
    account.saved.clear();
    QSignalSpy dark(&app, &desktop::PowerApp::darkChanged);

    page->setQuickTheme("dark");
    // No event loop runs between the call and these checks, so the page, the window and the cache
    // have to change within setQuickTheme() itself.
    EXPECT_EQ(page->themeModeText(), "dark");
    EXPECT_TRUE(app.dark()) << "applied before the service answers";
    EXPECT_EQ(dark.count(), 1);
    EXPECT_EQ(cachedTheme(), "dark");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account.savedProfiles().empty(); }, 5000));
    // The write carries the cached name and colour 3, not the unsaved edit and colour 6. Otherwise
    // switching the theme would save edits that the user has not confirmed.
    EXPECT_EQ(account.savedProfiles(), (std::vector<SavedProfile>{{"Cached Name", 3, "dark"}}));
    EXPECT_EQ(page->name(), "Unsaved edit");
    EXPECT_EQ(cachedName(), "Cached Name");
}

// The service's writes arrive in the order the stand-in lets them through: the page has to keep
// the theme the user picked, and the last write has to carry it with the saved name.
TEST_F(ProfileStateTest, AThemePickedWhileASaveRunsStaysAndIsSentWithTheSavedName) {
    preferences.setText(Preferences::kDisplayName, "Old Name");
    account.profile = Json::object();
    auto page = loadedPage();
    ASSERT_EQ(app.themeModeText(), "system");
    page->setName("Saved Name");
    page->chooseAvatarColor(2);
    account.holdSaves = true;
    page->save();
    // The theme may change only once the save has reached the service, because its arguments,
    // "system" among them, are then fixed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return account.savesAsked == 1; }, 5000));
    page->setQuickTheme("dark");
    EXPECT_TRUE(app.dark());
    // Gives a second write the time to start while the first is still held, so that a page sending
    // both at once would be noticed.
    QTest::qWait(50);
    account.holdSaves = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->saving(); }, 5000));

    EXPECT_EQ(page->themeModeText(), "dark");
    EXPECT_EQ(app.themeModeText(), "dark") << "the save did not switch the theme back";
    EXPECT_EQ(cachedTheme(), "dark");
    EXPECT_EQ(cachedName(), "Saved Name");
    ASSERT_TRUE(QTest::qWaitFor([&] { return account.savedProfiles().size() >= 2; }, 5000));
    QTest::qWait(100);  // no later write
    const auto saved = account.savedProfiles();
    // The first write was asked for before the pick and carries "system". The second repeats the
    // newly saved name and colour with "dark", so neither the theme nor the old name is put back.
    EXPECT_EQ(saved.front(), (SavedProfile{"Saved Name", 2, "system"}));
    EXPECT_EQ(saved.back(), (SavedProfile{"Saved Name", 2, "dark"}));
    EXPECT_EQ(saved.size(), 2u);
}

TEST_F(ProfileStateTest, AThemePickedBeforeTheProfileArrivesStays) {
    preferences.setText(Preferences::kDisplayName, "Cached");
    account.profile = Json{{"displayName", "Ada"}, {"avatarColor", 4}, {"theme", "light"}};
    account.holdFetches = true;
    auto page = makePage();
    page->load();
    // loading() covers the local part alone: it ends while the fetch is still held, and that is
    // the moment in which the user can already pick a theme.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return account.fetchesAsked == 1 && !page->loading(); }, 5000));
    page->setQuickTheme("dark");
    ASSERT_TRUE(QTest::qWaitFor([&] { return account.savedProfiles().size() == 1; }, 5000));
    // The colour is 0 because none is cached yet, and the name is the cached one since the
    // service's answer is still held.
    EXPECT_EQ(account.savedProfiles().back(), (SavedProfile{"Cached", 0, "dark"}));
    account.holdFetches = false;
    // The late answer is applied in part: its name and colour 4 are taken, while its "light" gives
    // way to the theme picked meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->name() == "Ada"; }, 5000));

    EXPECT_EQ(page->themeModeText(), "dark");
    EXPECT_EQ(app.themeModeText(), "dark") << "the fetched profile did not switch the theme back";
    EXPECT_EQ(cachedTheme(), "dark");
    EXPECT_EQ(cachedName(), "Ada");
    EXPECT_EQ(cachedColor(), 4);

    // The next save sends the name with the theme picked.
    page->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->saving(); }, 5000));
    EXPECT_EQ(account.savedProfiles().back(), (SavedProfile{"Ada", 4, "dark"}));
    EXPECT_EQ(app.themeModeText(), "dark");

    // Without a pick meanwhile, the service's theme is taken.
    page = loadedPage();
    EXPECT_EQ(page->themeModeText(), "light");
    EXPECT_EQ(app.themeModeText(), "light");
}

TEST_F(ProfileStateTest, QuickThemeWithoutCacheSendsTheFirebaseName) {
    account.user = signedInUser("grace@example.com");
    account.profile = Json::object();
    account.saveFails = true;
    auto page = makePage();
    page->setQuickTheme("light");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account.savedProfiles().empty(); }, 5000));
    EXPECT_EQ(account.savedProfiles(), (std::vector<SavedProfile>{{"grace", 0, "light"}}));
    // The save is recorded before it throws, so the failure needs a moment to reach the page
    // before the empty error means anything.
    QTest::qWait(100);
    EXPECT_EQ(page->error(), "") << "a quick theme never reports a failure";
    EXPECT_EQ(app.themeModeText(), "light");
    EXPECT_EQ(cachedTheme(), "light");
}

TEST_F(ProfileStateTest, ResultsAfterThePageIsGone) {
    account.profile = Json{{"displayName", "From service"}, {"avatarColor", 2}, {"theme", "dark"}};
    account.delay = std::chrono::milliseconds(300);
    auto page = makePage();
    page->load();
    // The local load ends well before the 300 ms of the fetch, so the page is destroyed with its
    // request still open. The 600 ms wait then outlasts the answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 5000));
    page.reset();
    QTest::qWait(600);
    EXPECT_FALSE(cachedName()) << "a fetch that ends after the page is gone is dropped";
    EXPECT_EQ(app.displayName(), "quillarno");

    // An accepted save still reaches the window and the cache.
    account.delay = std::chrono::milliseconds(0);
    page = loadedPage();
    // Raised only after loading, so the load is quick but the save is still under way when the
    // page is destroyed.
    account.delay = std::chrono::milliseconds(300);
    page->setName("Left early");
    page->chooseAvatarColor(4);
    page->save();
    page.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.displayName() == "Left early"; }, 5000));
    EXPECT_EQ(cachedName(), "Left early");
    EXPECT_EQ(cachedColor(), 4);
}

}  // namespace
}  // namespace tessaran::test
