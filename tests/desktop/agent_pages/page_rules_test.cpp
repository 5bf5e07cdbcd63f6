// The rules behind the agent pages: pairable MAC addresses, summaries, the library's search, the
// add dialog's paths and the collection editor's records.
#include "app/desktop/agent_pages/page_rules.hpp"

#include <gtest/gtest.h>

namespace tessaran::test {
namespace {

using desktop::CollectionEdit;
using desktop::LaunchItem;
using desktop::LaunchProfile;

LaunchItem ruleItem(std::string id, std::string name, std::string source = "discovered") {
    LaunchItem launchItem;
    launchItem.id = std::move(id);
    launchItem.name = std::move(name);
    launchItem.paths = {"/bin/true"};
    launchItem.source = std::move(source);
    return launchItem;
}

const std::vector<LaunchItem> kLibrary{ruleItem("aaaaaaaaaaaa", "Steam"),
                                       ruleItem("bbbbbbbbbbbb", "Editor"),
                                       ruleItem("cccccccccccc", "Notes", "manual")};

TEST(PageRules, PairableMacAddresses) {
    const struct {
        const char* mac;
        bool pairable;
    } cases[] = {
        {"AA:BB:CC:DD:EE:FF", true},   {"aa-bb-cc-dd-ee-ff", true},
        {"aabbccddeeff", true},  // twelve digits without separators
        {"00:1A:2b:3C:4d:5E", true},   {"AA:BB:CC-DD:EE:FF", true},
        {":AA:BB:CC:DD:EE:FF-", true},  // separators anywhere are removed
        {" AA:BB:CC:DD:EE:FF", false},  // a leading space
        {"AA:BB:CC:DD:EE:FF ", false}, {"AA BB CC DD EE FF", false},
        {"AA:BB:CC:DD:EE", false},     {"AA:BB:CC:DD:EE:FF:00", false},
        {"GG:BB:CC:DD:EE:FF", false},  {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop::isPairableMac(c.mac), c.pairable) << '"' << c.mac << '"';
    }
}

TEST(PageRules, TheSettingsDialogStoresTheColonForm) {
    const struct {
        const char* entered;
        std::optional<std::string> stored;
    } cases[] = {
        {"00-1A-2b-3C-4d-5E", "00:1A:2b:3C:4d:5E"},  // letter case kept
        {"AA:BB:CC:DD:EE:FF", "AA:BB:CC:DD:EE:FF"},
        {"AA-BB:CC-DD:EE-FF", "AA:BB:CC:DD:EE:FF"},
        {"aabbccddeeff", std::nullopt},  // pairable on the page, refused by the dialog
        {"", std::nullopt},
        {"AA:BB:CC:DD:EE:F", std::nullopt},
        {"AA:BB:CC:DD:EE:FG", std::nullopt},
        {"AAA:BB:CC:DD:EE:F", std::nullopt},
        {"AA::BB:CC:DD:EE:F", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop::colonMac(c.entered), c.stored) << '"' << c.entered << '"';
    }
}

TEST(PageRules, Summaries) {
    LaunchProfile evening;
    evening.description = "Evening";
    evening.itemIds = {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc"};
    evening.favorite = true;
    evening.scheduleEnabled = true;
    evening.scheduleTime = "18:30";
    EXPECT_EQ(desktop::collectionSummary(evening, kLibrary, "Starts with Windows"),
              "Evening\n3 apps  ·  Favorite  ·  Scheduled 18:30");
    EXPECT_EQ(desktop::overviewSummary(evening, kLibrary), "3 apps  ·  Favorite");

    LaunchProfile plain;
    plain.itemIds = {"aaaaaaaaaaaa"};
    plain.launchWithWindows = true;
    plain.scheduleTime = "07:00";  // not enabled
    EXPECT_EQ(desktop::collectionSummary(plain, kLibrary, "Starts with Windows"),
              "1 apps  ·  Starts with Windows");
    EXPECT_EQ(desktop::overviewSummary(plain, kLibrary), "1 apps");
}

TEST(PageRules, StaleIdsAreNotCounted) {
    LaunchProfile stale;
    stale.itemIds = {"dddddddddddd", "aaaaaaaaaaaa", "eeeeeeeeeeee"};
    EXPECT_EQ(desktop::presentItemCount(stale, kLibrary), 1);
    stale.itemIds = {"dddddddddddd"};
    EXPECT_EQ(desktop::overviewSummary(stale, kLibrary), "0 apps");
    EXPECT_EQ(desktop::collectionSummary(stale, {}, "x"), "0 apps");
}

TEST(PageRules, TheSearchFindsNamesAndSourceWords) {
    const struct {
        const char* query;
        std::vector<std::string> found;
    } cases[] = {
        {"", {"Steam", "Editor", "Notes"}},
        {"   ", {"Steam", "Editor", "Notes"}},
        {"  STEAM ", {"Steam"}},
        {"manual", {"Notes"}},
        {"discovered", {"Steam", "Editor"}},
        {"dit", {"Editor"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> found;
        for (const auto& launchItem : kLibrary) {
            if (desktop::matchesAppQuery(launchItem, c.query)) {
                found.push_back(launchItem.name);
            }
        }
        EXPECT_EQ(found, c.found) << '"' << c.query << '"';
    }
}

TEST(PageRules, PathsOneALine) {
    EXPECT_EQ(desktop::launchPaths("C:\\a.exe\r\n\r\n  D:\\b.exe  \r\n"),
              (std::vector<std::string>{"C:\\a.exe", "D:\\b.exe"}));
    EXPECT_EQ(desktop::launchPaths("/usr/bin/a\n/usr/bin/b"),
              (std::vector<std::string>{"/usr/bin/a", "/usr/bin/b"}));
    EXPECT_TRUE(desktop::launchPaths(" \r\n\n\t").empty());
}

TEST(PageRules, AManualItemNeedsANameAndAPath) {
    const auto added = desktop::manualItem("  Racing  ", "C:\\race.exe\r\n", false, "0123456789ab");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->id, "0123456789ab");
    EXPECT_EQ(added->name, "Racing");
    EXPECT_EQ(added->paths, std::vector<std::string>{"C:\\race.exe"});
    EXPECT_FALSE(added->minimized);
    EXPECT_EQ(added->source, "manual");
    EXPECT_FALSE(added->iconPngBase64);
    EXPECT_FALSE(desktop::manualItem("   ", "C:\\race.exe", true, "0123456789ab"));
    EXPECT_FALSE(desktop::manualItem("Racing", "\r\n  \n", true, "0123456789ab"));
}

TEST(PageRules, AnEditWithABlankNameKeepsTheOldNameAndDropsTheIcon) {
    LaunchItem steam = ruleItem("aaaaaaaaaaaa", "Steam");
    steam.iconPngBase64 = "iVBORw0KGgo=";
    steam.minimized = true;
    const auto edited = desktop::editedItem(steam, "   ", false);
    EXPECT_EQ(edited.name, "Steam");
    EXPECT_FALSE(edited.minimized);
    EXPECT_FALSE(edited.iconPngBase64);
    EXPECT_EQ(edited.paths, steam.paths);
    EXPECT_EQ(edited.source, steam.source);
    EXPECT_EQ(desktop::editedItem(steam, " Big Picture ", true).name, "Big Picture");
}

TEST(PageRules, SelectAllKeepsTheOrderAndStaleIds) {
    const std::vector<std::string> selection{"cccccccccccc", "dddddddddddd", "cccccccccccc"};
    EXPECT_EQ(
        desktop::selectAll(selection, kLibrary),
        (std::vector<std::string>{"cccccccccccc", "dddddddddddd", "aaaaaaaaaaaa", "bbbbbbbbbbbb"}));
}

TEST(PageRules, AnEditNeedsANameAndAnApp) {
    EXPECT_TRUE(desktop::isCompleteEdit({"Work", "", {"aaaaaaaaaaaa"}, false}));
    EXPECT_FALSE(desktop::isCompleteEdit({"   ", "", {"aaaaaaaaaaaa"}, false}));
    EXPECT_FALSE(desktop::isCompleteEdit({"Work", "", {}, false}));
    // A stale id is still a selection; the store decides about it.
    EXPECT_TRUE(desktop::isCompleteEdit({"Work", "", {"dddddddddddd"}, false}));
}

TEST(PageRules, ANewCollectionHasTheDefaults) {
    const auto created = desktop::editedCollection(
        std::nullopt, {" Work ", " Daytime ", {"bbbbbbbbbbbb", "aaaaaaaaaaaa"}, true},
        "0123456789ab");
    EXPECT_EQ(created.id, "0123456789ab");
    EXPECT_EQ(created.name, "Work");
    EXPECT_EQ(created.description, "Daytime");
    EXPECT_EQ(created.itemIds, (std::vector<std::string>{"bbbbbbbbbbbb", "aaaaaaaaaaaa"}));
    EXPECT_TRUE(created.launchWithWindows);
    EXPECT_TRUE(created.actions.empty());
    EXPECT_FALSE(created.favorite);
    EXPECT_EQ(created.startupDelaySeconds, 2);
    EXPECT_EQ(created.iconKey, "rocket");
    EXPECT_EQ(created.colorIndex, 0);
    EXPECT_FALSE(created.scheduleEnabled);
    EXPECT_EQ(created.scheduleTime, "18:00");
    EXPECT_TRUE(created.scheduleDays.empty());
}

TEST(PageRules, RenamingKeepsEverythingTheEditorDoesNotShow) {
    LaunchProfile gaming;
    gaming.id = "0123456789ab";
    gaming.name = "Gaming";
    gaming.itemIds = {"aaaaaaaaaaaa"};
    gaming.actions = {{"111111111111", "wait", "5", true}};
    gaming.favorite = true;
    gaming.startupDelaySeconds = 9;
    gaming.iconKey = "gaming";
    gaming.colorIndex = 3;
    gaming.scheduleEnabled = true;
    gaming.scheduleTime = "18:30";
    gaming.scheduleDays = {5, 6};
    const auto renamed =
        desktop::editedCollection(gaming, {"Play", "", {"aaaaaaaaaaaa"}, false}, "ffffffffffff");
    LaunchProfile expected = gaming;
    expected.name = "Play";
    EXPECT_EQ(renamed, expected);
}

TEST(PageRules, ASavedCollectionReplacesItsIdInPlaceOrIsAppended) {
    LaunchProfile a;
    a.id = "aaaaaaaaaaaa";
    LaunchProfile b;
    b.id = "bbbbbbbbbbbb";
    LaunchProfile changed = a;
    changed.name = "Changed";
    const auto replaced = desktop::withCollection({a, b, a}, changed);
    ASSERT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced[0].name, "Changed");
    EXPECT_EQ(replaced[2].name, "Changed");
    LaunchProfile c;
    c.id = "cccccccccccc";
    const auto appended = desktop::withCollection({a, b}, c);
    ASSERT_EQ(appended.size(), 3u);
    EXPECT_EQ(appended.back().id, "cccccccccccc");
}

}  // namespace
}  // namespace tessaran::test
