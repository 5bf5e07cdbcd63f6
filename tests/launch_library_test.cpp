/*
 * Checks the stored library of launch items: its JSON form, the keys and ids that identify items,
 * the merge of new discoveries into it, and its reading and saving through the config file. Names
 * are reduced to a key, the merge matches discovered and stored items by that key, and the result
 * is written back under "launchItems" beside the other settings. The early tests call these steps
 * directly; the last ones run them together on a ConfigStore in a temporary folder, with a fake
 * discovery that returns fixed items.
 */
#include "app/library/launch_library.hpp"
#include "app/core/errors.hpp"
#include "support/async.hpp"
#include "support/fake_launch_discovery.hpp"
#include "support/launch_items.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace tessaran::actions {
namespace {

using test::launchItem;
using test::namesOf;

// Builds an item as a discovery returns it. The path is copied and not moved, because the order in
// which arguments are evaluated is unspecified and a move could empty it before it is hashed.
LaunchItem found(std::string name, std::string path, bool minimized = true) {
    return launchItem(discoveredItemId(path), std::move(name), {path}, minimized, "discovered");
}

// Only id and name are required. The other fields fall back to their defaults when they are
// missing or null, and an absent icon is not written out as a key.
TEST(LaunchItem, ReadsDefaultsAndWritesThemBackInKeyOrder) {
    const auto read = LaunchItem::fromJson(Json::parse(R"({"name":"Steam","id":"0123456789ab"})"));
    EXPECT_EQ(read.id, "0123456789ab");
    EXPECT_EQ(read.name, "Steam");
    EXPECT_TRUE(read.paths.empty());
    EXPECT_TRUE(read.minimized);
    EXPECT_EQ(read.source, "manual");
    EXPECT_FALSE(read.iconPngBase64.has_value());
    EXPECT_EQ(read.toJson().dump(),
              R"({"id":"0123456789ab","name":"Steam","paths":[],"minimized":true,)"
              R"("source":"manual"})");

    const auto nulls = LaunchItem::fromJson(Json::parse(
        R"({"id":"a","name":"b","paths":null,"minimized":null,"source":null,"iconPngBase64":null})"));
    EXPECT_EQ(nulls, launchItem("a", "b"));
}

// An empty icon differs from no icon: "" is written as a key, an unset value is not.
TEST(LaunchItem, IconIsWrittenLastAndOnlyWhenPresent) {
    const auto plain = launchItem("a", "Zoom", {"C:\\Zoom.lnk"}, false, "discovered");
    EXPECT_EQ(plain.toJson().dump(),
              R"({"id":"a","name":"Zoom","paths":["C:\\Zoom.lnk"],"minimized":false,)"
              R"("source":"discovered"})");
    EXPECT_EQ(plain.withIcon("").toJson().dump(),
              R"({"id":"a","name":"Zoom","paths":["C:\\Zoom.lnk"],"minimized":false,)"
              R"("source":"discovered","iconPngBase64":""})");
    EXPECT_EQ(LaunchItem::fromJson(plain.withIcon("iVBOR").toJson()), plain.withIcon("iVBOR"));
    EXPECT_FALSE(plain.iconPngBase64.has_value()) << "withIcon changes a copy";
}

// Null is accepted for the optional fields but not for name, and one bad element in paths fails
// the whole item. Nothing is converted, so "yes" is not read as a boolean.
TEST(LaunchItem, WrongTypesFailTheRead) {
    const std::vector<std::string> stored = {
        R"({"name":"x"})",
        R"({"id":"a"})",
        R"({"id":7,"name":"x"})",
        R"({"id":"a","name":null})",
        R"({"id":"a","name":"x","paths":["ok",3]})",
        R"({"id":"a","name":"x","paths":"C:\\a.lnk"})",
        R"({"id":"a","name":"x","minimized":"yes"})",
        R"({"id":"a","name":"x","source":1})",
        R"({"id":"a","name":"x","iconPngBase64":false})",
        R"(["a","x"])",
    };
    for (const auto& text : stored) {
        EXPECT_THROW(LaunchItem::fromJson(Json::parse(text)), StoredTypeError) << text;
    }
}

// The key decides whether two names mean the same program. Spaces, punctuation and letters of
// other scripts are dropped, so a name such as "日本語ゲーム" has an empty key.
TEST(ItemKey, LowerCasesAndKeepsLatinDigitsAndArabic) {
    // Lower-casing follows Unicode and comes before the filter, which is why the Kelvin sign
    // survives as "k". Accented letters are dropped and not reduced to their base: "Café Crème"
    // loses two letters and gives "cafcrme". Some literals are split after a hex escape because a
    // following "a" or "e" would be read as one more hex digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Google Chrome", "googlechrome"},
        {"google-chrome", "googlechrome"},
        {"  Half-Life 2: Episode One ", "halflife2episodeone"},
        {"متصفح Web", "متصفحweb"},
        {"\xd9\xa3 Arabic-Indic three",
         "\xd9\xa3"
         "arabicindicthree"},
        {"!!! ---", ""},
        {"", ""},
        {"Ελληνικά", ""},
        {"日本語ゲーム", ""},
        {"ＡＢＣ", ""},            // full-width letters are not a-z
        {"İSTANBUL", "istanbul"},  // dotted capital I lower-cases to i and a combining dot
        {"ılık", "lk"},            // dotless i stays a non-Latin letter
        {"Straße", "strae"},
        {"STRASSE", "strasse"},
        {"\xe2\x84\xaa"
         "elvin",
         "kelvin"},  // the Kelvin sign lower-cases to k
        {"Café Crème", "cafcrme"},
        {"🎮 Game", "game"},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(itemKey(name), key) << name;
    }
}

// Fragments match in any case and also inside a word, as "Tipsy Game" shows. The ideographic space
// U+3000 counts as blank.
TEST(UsefulAppName, BlankOrExcludedFragmentIsNotUseful) {
    // Pins the size and both ends of the list, so adding or removing a fragment means updating
    // this test.
    EXPECT_EQ(excludedNameFragments().size(), 23u);
    EXPECT_EQ(excludedNameFragments().front(), "uninstall");
    EXPECT_EQ(excludedNameFragments().back(), "onedrive setup");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Steam", true},           {"", false},
        {" \t\u3000", false},      {"Uninstall Foo", false},
        {"Steam Settings", false}, {"Notepad++", false},
        {"HELP DESK", false},      {"Windows Terminal", false},
        {"Tipsy Game", false},     {"OneDrive", true},
        {"OneDrive Setup", false}, {"Windows Media Player", true},
    };
    for (const auto& [name, useful] : cases) {
        EXPECT_EQ(isUsefulAppName(name), useful) << name;
    }
}

// Other tests compute their expected ids with this same function and would agree with any result,
// so a known digest is needed here. A change would also give discovered items new ids.
TEST(DiscoveredItemId, FirstTwelveHexDigitsOfTheSha256) {
    // SHA-256("abc") = ba7816bf8f01cfea...
    EXPECT_EQ(discoveredItemId("abc"), "ba7816bf8f01");
    EXPECT_EQ(discoveredItemId("steam://rungameid/570").size(), 12u);
}

// One row of the merge table: two inputs, the library they should give, and the reported count.
struct MergeCase {
    std::string what;
    std::vector<LaunchItem> discovered;
    std::vector<LaunchItem> stored;
    std::vector<LaunchItem> library;
    // The number of discovered items, not the size of the library: kept manual items are left out,
    // so the sorting case has four items and a count of 3.
    std::size_t count;
};

// For an item found again, name, paths and source come from the discovery, while id and minimized
// come from the stored item with the same key. Stored items that were not found again stay only if
// they are manual and have a useful name.
TEST(MergeDiscovery, Table) {
    const auto steamShortcut = found("Steam", "C:\\Users\\Ann\\Desktop\\Steam.lnk");
    const auto myGame = found("My Game", "steam://rungameid/10", false);
    // In the first case the stored icon is not carried over. In the second, both stored names have
    // the key "mygame", so the later one gives its id and its minimized value, true, although the
    // discovery says false. The source is compared exactly: "Odd" with "Manual" is dropped. In the
    // last case the keys differ but the ids are equal, and only the merged item remains, so an id
    // stays unique.
    const std::vector<MergeCase> cases = {
        {"a stored item with a discovered name keeps its id and minimized choice",
         {steamShortcut},
         {launchItem("aaaaaaaaaaaa", "Steam", {"D:\\old.exe"}, false, "manual", "iVBOR")},
         {launchItem("aaaaaaaaaaaa", "Steam", steamShortcut.paths, false, "discovered")},
         1},
        {"two stored items with one key: the later id wins",
         {myGame},
         {launchItem("111111111111", "My Game"),
          launchItem("222222222222", "my-game", {}, true, "discovered")},
         {launchItem("222222222222", "My Game", myGame.paths, true, "discovered")},
         1},
        {"useless manual items are dropped, useful ones kept, old discoveries removed",
         {},
         {launchItem("1", "Uninstall Tool"), launchItem("2", "  "), launchItem("3", "Help Desk"),
          launchItem("4", "My Tool"), launchItem("5", "Zoom", {}, true, "discovered"),
          launchItem("6", "Odd", {}, true, "Manual")},
         {launchItem("4", "My Tool")},
         0},
        {"a manual item whose key is discovered turns into the discovered one",
         {found("Google Chrome", "C:\\chrome.lnk")},
         {launchItem("777777777777", "google-chrome", {"C:\\x.exe"}, false)},
         {launchItem("777777777777", "Google Chrome", {"C:\\chrome.lnk"}, false, "discovered")},
         1},
        {"sorted by code units whatever the discovery order",
         {found("discord", "C:\\d.lnk"), found("Zoom", "C:\\z.lnk"), found("Éclair", "C:\\e.lnk")},
         {launchItem("9", "apple")},
         {found("Zoom", "C:\\z.lnk"), launchItem("9", "apple"), found("discord", "C:\\d.lnk"),
          found("Éclair", "C:\\e.lnk")},
         3},
        {"a merged item replaces a kept manual item with the same id",
         {launchItem("cccccccccccc", "New Name", {"C:\\n.lnk"}, true, "discovered")},
         {launchItem("cccccccccccc", "Old Name", {"C:\\o.exe"})},
         {launchItem("cccccccccccc", "New Name", {"C:\\n.lnk"}, true, "discovered")},
         1},
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so a merge that does not set the count fails
        // even where 0 is right.
        std::size_t count = 99;
        const auto library = mergeDiscovery(c.discovered, c.stored, &count);
        EXPECT_EQ(namesOf(library), namesOf(c.library)) << c.what;
        EXPECT_EQ(library, c.library) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
    }
}

using FixedDiscovery = test::FakeLaunchDiscovery;

// The first read happens before a config file is written, the second finds the key with a null
// value; neither is an error.
TEST(LaunchLibrary, MissingOrNullLibraryIsEmpty) {
    test::TempDir dir;
    agent::ConfigStore store(dir.path());
    EXPECT_TRUE(readLaunchItems(store).empty());
    test::writeFile(store.configFile(), R"({"launchItems":null})");
    EXPECT_TRUE(readLaunchItems(store).empty());
}

// The old list is replaced, not merged, and the new one is stored in the order given, Beta before
// Alpha. Sorting belongs to the merge.
TEST(LaunchLibrary, SaveReplacesTheListAndKeepsOtherKeys) {
    boost::asio::io_context io;
    test::TempDir dir;
    agent::ConfigStore store(dir.path());
    test::writeFile(store.configFile(),
                    R"({"modes":[{"id":"m"}],"launchItems":[{"id":"x","name":"Gone"}],"z":1})");

    test::runUntilDone(io,
                       saveLaunchItems(store, {launchItem("b", "Beta"), launchItem("a", "Alpha")}));

    // The exact text is compared, which also shows that "launchItems" keeps its place between
    // "modes" and "z".
    EXPECT_EQ(test::readFile(store.configFile()),
              R"({"modes":[{"id":"m"}],"launchItems":[)"
              R"({"id":"b","name":"Beta","paths":[],"minimized":true,"source":"manual"},)"
              R"({"id":"a","name":"Alpha","paths":[],"minimized":true,"source":"manual"}],"z":1})");
    EXPECT_EQ(namesOf(readLaunchItems(store)), (std::vector<std::string>{"Beta", "Alpha"}));
}

// Follows one discovery from stored items to saved file: "Steam" is matched by its key, "Uninstall
// Tool" is dropped, "Mine" is kept and "Alpha" is new.
TEST(LaunchLibrary, DiscoverAndSaveMergesKeepsOtherKeysAndCountsDiscoveries) {
    boost::asio::io_context io;
    test::TempDir dir;
    agent::ConfigStore store(dir.path());
    Json config = {{"pairing", {{"allowRemote", true}}}, {"log", Json::array({"entry"})}};
    putLaunchItems(
        config, {launchItem("aaaaaaaaaaaa", "Steam", {}, false),
                 launchItem("bbbbbbbbbbbb", "Uninstall Tool"), launchItem("cccccccccccc", "Mine")});
    store.writeConfig(config);

    FixedDiscovery discovery({found("Steam", "C:\\Steam.lnk"), found("Alpha", "C:\\Alpha.lnk")});
    const int count = test::runUntilDone(io, discoverAndSaveLaunchItems(store, discovery));

    // Two items were discovered, although three are saved.
    EXPECT_EQ(count, 2);
    const Json saved = store.readConfig();
    EXPECT_EQ(saved["pairing"], config["pairing"]);
    EXPECT_EQ(saved["log"], config["log"]);
    const auto library = readLaunchItems(store);
    EXPECT_EQ(namesOf(library), (std::vector<std::string>{"Alpha", "Mine", "Steam"}));
    // The stored id and the minimized choice survive, so a reference to the item by id still holds
    // after a new search.
    EXPECT_EQ(library[2].id, "aaaaaaaaaaaa");
    EXPECT_FALSE(library[2].minimized);
}

// One bad entry fails the whole read, and "Fine" is not returned on its own. The discovery must
// stop before it saves, or the stored list would be overwritten.
TEST(LaunchLibrary, AnEntryOfTheWrongTypeFailsAndTheFileIsKept) {
    boost::asio::io_context io;
    test::TempDir dir;
    agent::ConfigStore store(dir.path());
    const std::string content =
        R"({"launchItems":[{"id":"a","name":"Fine"},{"id":"b","name":5}],"modes":[]})";
    test::writeFile(store.configFile(), content);

    EXPECT_THROW(readLaunchItems(store), StoredTypeError);
    FixedDiscovery discovery({found("Alpha", "C:\\Alpha.lnk")});
    EXPECT_THROW(test::runUntilDone(io, discoverAndSaveLaunchItems(store, discovery)),
                 StoredTypeError);

    EXPECT_EQ(test::readFile(store.configFile()), content);
    // The text is valid JSON with a wrong type in it, so no file with "corrupt" in its name may
    // appear beside the config.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos)
            << "a type error is not a damaged file: " << entry.path();
    }
}

}  // namespace
}  // namespace tessaran::actions
