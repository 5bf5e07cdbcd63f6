// The page's own actions and the sidebar's profile identity.
#include "desktop/page_fixture.hpp"

namespace tessaran::test {
namespace {

// Builds an item as discovery would deliver it. The path follows from the id: "aaaaaaaaaaaa" gives
// "/usr/share/applications/aaaaaaaaaaaa.desktop", so two ids never share a path.
actions::LaunchItem item(const std::string& id, const std::string& name) {
    actions::LaunchItem launchItem;
    launchItem.id = id;
    launchItem.name = name;
    launchItem.paths = {"/usr/share/applications/" + id + ".desktop"};
    launchItem.source = "discovered";
    return launchItem;
}

TEST_F(PageTest, DiscoveryRunsOnceAtATimeAndReportsTheCount) {
    discovery.found = {item("aaaaaaaaaaaa", "Editor"), item("bbbbbbbbbbbb", "Game")};
    startPage(true);
    // Attached after start-up and before the first call, so it sees exactly one change to scanning
    // and one back: the count of 2 below.
    QSignalSpy scanning(page.get(), &desktop::WindowsAgentPageState::scanningChanged);
    page->discoverPrograms();
    EXPECT_TRUE(page->scanning());
    EXPECT_EQ(page->status(), "Discovering apps and games from the applications menu…");
    // Called while the first run is still going on. It must be ignored, which the single run and
    // the two scanning changes confirm.
    page->discoverPrograms();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->scanning(); }, 5000));
    EXPECT_EQ(discovery.runs, 1);
    EXPECT_EQ(scanning.count(), 2);
    EXPECT_EQ(page->status(), "Found 2 shortcuts. They are available in the phone app.");
    ASSERT_EQ(page->launchItems().size(), 2u);
    // QML receives a list of maps, so the fields are looked up by key and a renamed key would show
    // up here.
    const auto forQml = page->launchItemsForQml();
    ASSERT_EQ(forQml.size(), 2);
    EXPECT_EQ(forQml[0].toMap()["name"].toString(), "Editor");
    EXPECT_EQ(forQml[0].toMap()["source"].toString(), "discovered");
}

TEST_F(PageTest, AFailedDiscoveryIsReported) {
    startPage(true);
    // Written only after startPage, so that start-up does not meet the broken value. Discovery
    // itself still runs once; the failure comes from the stored apps it has to be combined with.
    config.writeConfig(Json{{"launchItems", "not a list"}});
    page->discoverPrograms();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->scanning(); }, 5000));
    EXPECT_EQ(page->status(), "Could not discover apps: The stored apps are not a list.");
    EXPECT_EQ(discovery.runs, 1);
}

TEST_F(PageTest, AutoStartFromTheSettingsPage) {
    startPage(true);
    page->enableAutoStart();
    // The result arrives later through the status line. The wait looks for a word that the
    // start-up text does not contain, so an old status cannot end it early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->status().contains("automatically"); }, 5000));
    EXPECT_EQ(page->status(), "The agent will start automatically when you sign in.");
    // Switched between the two calls, so the same action is seen succeeding and then being
    // refused.
    autoStart.refuse = true;
    page->enableAutoStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->status().startsWith("Could not"); }, 5000));
    EXPECT_EQ(page->status(), "Could not enable automatic startup: Access is denied.");
}

TEST_F(PageTest, ThePageIndexStaysWithinThePages) {
    startCore(true);
    // The page is not started, as the index does not depend on start-up.
    page = std::make_unique<desktop::WindowsAgentPageState>(context());
    QSignalSpy changes(page.get(), &desktop::WindowsAgentPageState::pageIndexChanged);
    // Values are clamped to 0 through 6: 7 becomes 6 and -1 becomes 0. The signal is sent only for
    // a real change, so 7 after 6 and 0 after -1 add nothing.
    for (const auto& [given, expected] :
         std::vector<std::pair<int, int>>{{3, 3}, {6, 6}, {7, 6}, {-1, 0}, {0, 0}}) {
        page->setPageIndex(given);
        EXPECT_EQ(page->pageIndex(), expected) << given;
    }
    EXPECT_EQ(changes.count(), 3);  // 3, 6, 0
}

// What is known about the user before start-up, followed by what the window must show and what the
// preferences must hold afterwards.
struct IdentityCase {
    const char* name;
    std::optional<QString> cachedName;
    // Kept as text because that is how the preferences are filled here; storedColor is the same
    // entry read back as a number.
    std::optional<QString> cachedColor;
    std::optional<std::string> email;
    std::optional<Json> profile;  // with a service; none: no service configured
    QString displayName;
    int avatarColor;
    // The raw preference, not the shown name: with " Ada L. " in the cache the window shows "Ada
    // L." while the stored text keeps its spaces.
    std::optional<QString> storedName;
    std::optional<int> storedColor;
};

class ProfileIdentity : public PageTest, public ::testing::WithParamInterface<IdentityCase> {};

// A name from the account's profile comes first, then the cached one, then the part of the email
// before the @, and finally "quillarno". A blank value at one step passes on to the next.
TEST_P(ProfileIdentity, ComesFromTheCacheTheSignInAndTheAccount) {
    const auto& c = GetParam();
    if (c.cachedName) {
        preferences.setText(desktop::Preferences::kDisplayName, *c.cachedName);
    }
    if (c.cachedColor) {
        preferences.setText(desktop::Preferences::kAvatarColor, *c.cachedColor);
    }
    email = c.email;
    if (c.profile) {
        serviceBase = "https://service.example";
        profile = *c.profile;
    }
    startPage(true);
    // Where a fetch is expected the test waits for it and then lets the answer reach the Qt
    // thread. Without a service there is nothing to wait for, so a fixed pause gives an unwanted
    // fetch the chance to show itself.
    if (c.profile) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                std::lock_guard lock(accountCalls.mutex);
                return accountCalls.profileFetches == 1;
            },
            5000));
        QTest::qWait(200);
    } else {
        QTest::qWait(100);
        std::lock_guard lock(accountCalls.mutex);
        EXPECT_EQ(accountCalls.profileFetches, 0);
    }
    EXPECT_EQ(app.displayName(), c.displayName);
    EXPECT_EQ(app.avatarColor(), c.avatarColor);
    // Both sides are optional, so a case without a value also demands that nothing was written to
    // the preferences.
    EXPECT_EQ(preferences.text(desktop::Preferences::kDisplayName), c.storedName);
    EXPECT_EQ(preferences.integer(desktop::Preferences::kAvatarColor), c.storedColor);
}

// A cached "12" is shown as 7 but stays 12 in the preferences, whereas a colour from the profile
// is corrected before it is cached: 4.9 becomes 4 and -3 becomes 0. A blank profile name is
// neither shown nor stored, and a colour given as the text "3" is ignored.
INSTANTIATE_TEST_SUITE_P(
    PageTest, ProfileIdentity,
    ::testing::Values(
        IdentityCase{"NothingKnown", {}, {}, {}, {}, "quillarno", 0, {}, {}},
        IdentityCase{"EmailLocalPart", {}, {}, "ada@example.com", {}, "ada", 0, {}, {}},
        IdentityCase{"CacheWinsOverEmail",
                     " Ada L. ",
                     "5",
                     "ada@example.com",
                     {},
                     "Ada L.",
                     5,
                     " Ada L. ",
                     5},
        IdentityCase{
            "BlankCacheFallsBack", "   ", {}, "@example.com", {}, "quillarno", 0, "   ", {}},
        IdentityCase{"ColourClamped", {}, "12", {}, {}, "quillarno", 7, {}, 12},
        IdentityCase{"ProfileReplacesAndIsCached",
                     "Old",
                     "1",
                     {},
                     Json{{"displayName", "  New Name "}, {"avatarColor", 4.9}},
                     "New Name",
                     4,
                     "New Name",
                     4},
        IdentityCase{"ProfileColourClamped",
                     {},
                     {},
                     "ada@example.com",
                     Json{{"displayName", " "}, {"avatarColor", -3}},
                     "ada",
                     0,
                     {},
                     0},
        IdentityCase{"ProfileWithoutValuesKeepsTheCache",
                     "Old",
                     "2",
                     {},
                     Json{{"avatarColor", "3"}},
                     "Old",
                     2,
                     "Old",
                     2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageTest, AProfileThatCannotBeFetchedIsIgnored) {
    preferences.setText(desktop::Preferences::kDisplayName, "Cached");
    serviceBase = "https://service.example";  // profile stays unset: the fetch fails
    startPage(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(accountCalls.mutex);
            return accountCalls.profileFetches == 1;
        },
        5000));
    // The failure needs time to arrive as well; only then does the unchanged name show that it was
    // ignored.
    QTest::qWait(200);
    EXPECT_EQ(app.displayName(), "Cached");
}

}  // namespace
}  // namespace tessaran::test
