/*
 * Pins down how launch collections are read from JSON, checked, saved and deleted in a config
 * file, and how the mode route parses and answers them. Plain tests call the JSON conversions
 * directly, while the fixture tests put a config on disk, run a save or delete to its end on an
 * io_context, then look at the file again. Reading and saving follow different rules: reading
 * clamps or drops out-of-range numbers but throws on wrong types, whereas saving refuses a bad
 * collection with a message and leaves the file as it was. A successful save or delete also
 * rewrites the other stored collections in their normalised form.
 */
#include "app/library/collection_store.hpp"
#include "app/core/errors.hpp"
#include "app/library/launch_library.hpp"
#include "support/async.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace tessaran::actions {
namespace {

// Zero-pads to the twelve lower-case hexadecimal digits that ids need: 1 gives 000000000001 and 81
// gives 000000000051. An int needs at most eight hex digits, so the text and its terminator fit in
// the buffer.
std::string hexId(int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%012x", n);
    return buffer;
}

// Leaves every field it doesn't take at its default, so a test can compare the result with a
// collection read from sparse JSON.
LaunchProfile collection(std::string id, std::string name, std::vector<std::string> itemIds = {}) {
    LaunchProfile made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.itemIds = std::move(itemIds);
    return made;
}

// Builds an enabled action. Calls that give no id share the same well-formed one, so a refusal in
// the tests comes from the type or value under test.
ModeAction action(std::string type, std::string value = "", std::string id = "a0000000000a") {
    return ModeAction{std::move(id), std::move(type), std::move(value), true};
}

std::vector<std::string> idsOf(const std::vector<LaunchProfile>& modes) {
    std::vector<std::string> ids;
    for (const auto& mode : modes) {
        ids.push_back(mode.id);
    }
    return ids;
}

// Fixes the default of each optional field. Changing one alters what existing sparse config
// entries mean when they are next read and rewritten.
TEST(LaunchProfile, ObjectWithOnlyIdAndNameReadsWithDefaults) {
    const auto read =
        LaunchProfile::fromJson(Json::parse(R"({"id":"0123456789ab","name":"Evening"})"));
    EXPECT_EQ(read.id, "0123456789ab");
    EXPECT_EQ(read.name, "Evening");
    EXPECT_EQ(read.description, "");
    EXPECT_TRUE(read.itemIds.empty());
    EXPECT_TRUE(read.actions.empty());
    EXPECT_FALSE(read.favorite);
    EXPECT_FALSE(read.launchWithWindows);
    EXPECT_EQ(read.startupDelaySeconds, 2);
    EXPECT_EQ(read.iconKey, "rocket");
    EXPECT_EQ(read.colorIndex, 0);
    EXPECT_FALSE(read.scheduleEnabled);
    EXPECT_EQ(read.scheduleTime, "18:00");
    EXPECT_TRUE(read.scheduleDays.empty());

    // Comparing the dumped text also fixes the key order and shows that defaults are written out
    // rather than omitted.
    EXPECT_EQ(read.toJson().dump(),
              R"({"id":"0123456789ab","name":"Evening","description":"","favorite":false,)"
              R"("launchWithWindows":false,"startupDelaySeconds":2,"iconKey":"rocket",)"
              R"("colorIndex":0,"scheduleEnabled":false,"scheduleTime":"18:00",)"
              R"("scheduleDays":[],"itemIds":[],"actions":[]})");
}

// Each field differs from its default, so a key forgotten in either direction breaks the
// comparison. The numbers also stay within the reading limits; a delay above 30, for instance,
// would come back as 30 and not compare equal.
TEST(LaunchProfile, WritesEveryKeyInStoredOrderAndReadsItBack) {
    LaunchProfile full = collection("0123456789ab", "Work", {"aaaaaaaaaaaa", "bbbbbbbbbbbb"});
    full.description = "Morning set";
    full.actions = {ModeAction{"cccccccccccc", "wait", "5", false}, action("url", "https://x.io")};
    full.favorite = true;
    full.launchWithWindows = true;
    full.startupDelaySeconds = 12;
    full.iconKey = "work";
    full.colorIndex = 3;
    full.scheduleEnabled = true;
    full.scheduleTime = "07:30";
    full.scheduleDays = {1, 5};

    const Json written = full.toJson();
    EXPECT_EQ(written.dump(),
              R"({"id":"0123456789ab","name":"Work","description":"Morning set","favorite":true,)"
              R"("launchWithWindows":true,"startupDelaySeconds":12,"iconKey":"work",)"
              R"("colorIndex":3,"scheduleEnabled":true,"scheduleTime":"07:30",)"
              R"("scheduleDays":[1,5],"itemIds":["aaaaaaaaaaaa","bbbbbbbbbbbb"],)"
              R"("actions":[{"id":"cccccccccccc","type":"wait","value":"5","enabled":false},)"
              R"({"id":"a0000000000a","type":"url","value":"https://x.io","enabled":true}]})");
    EXPECT_EQ(LaunchProfile::fromJson(written), full);
}

// An action may leave out value and enabled, which become an empty string and true. Fields are
// found by key, so type may come before id.
TEST(ModeAction, ReadsDefaultsForValueAndEnabled) {
    const auto read = ModeAction::fromJson(Json::parse(R"({"type":"lock","id":"0123456789ab"})"));
    EXPECT_EQ(read, (ModeAction{"0123456789ab", "lock", "", true}));
}

TEST(LaunchProfile, ClampsAndTruncatesStoredNumbers) {
    struct Case {
        const char* key;
        Json stored;
        int read;
    };
    // Delays end up in 0 to 30 and colours in 0 to 4, with fractions cut off rather than rounded:
    // 2.9 becomes 2. The huge values need clamping before any narrowing to int.
    // 18446744073709551615 turned into a signed number first could become -1 and read as 0 instead
    // of 4.
    const std::vector<Case> cases = {
        {"startupDelaySeconds", 45, 30},
        {"startupDelaySeconds", 2.9, 2},
        {"startupDelaySeconds", -1, 0},
        {"startupDelaySeconds", 30.99, 30},
        {"startupDelaySeconds", 1e300, 30},
        {"colorIndex", 7, 4},
        {"colorIndex", -3, 0},
        {"colorIndex", 3.7, 3},
        {"colorIndex", 18446744073709551615u, 4},
    };
    for (const auto& c : cases) {
        Json stored = Json::parse(R"({"id":"0123456789ab","name":"n"})");
        stored[c.key] = c.stored;
        const auto read = LaunchProfile::fromJson(stored);
        // Any key other than colorIndex is looked up as the startup delay, so a case for a third
        // field needs its own branch here.
        const int value =
            std::string(c.key) == "colorIndex" ? read.colorIndex : read.startupDelaySeconds;
        EXPECT_EQ(value, c.read) << c.key << " " << c.stored.dump();
    }
}

// Unsuitable entries in the day list are dropped one by one instead of failing the read, unlike a
// scheduleDays value that isn't a list at all. Neither sorting nor removal of duplicates takes
// place.
TEST(LaunchProfile, KeepsOnlyNumericDaysOfTheWeekInOrder) {
    struct Case {
        const char* days;
        std::vector<int> read;
    };
    // In the first case 0 and 8 are out of range, "5" is a string, and 7.6 is cut to 7, which
    // leaves 3, 7, 3. In the second, 0.9 doesn't round up to 1, so the single 1 comes from the
    // literal entry.
    const std::vector<Case> cases = {
        {R"([0,3,"5",7.6,8,3])", {3, 7, 3}},
        {R"([true,null,-0.5,0.9,1,{"d":2},[3]])", {1}},
        {R"([7,6,5,4,3,2,1])", {7, 6, 5, 4, 3, 2, 1}},
        {R"([])", {}},
    };
    for (const auto& c : cases) {
        Json stored = Json::parse(R"({"id":"0123456789ab","name":"n"})");
        stored["scheduleDays"] = Json::parse(c.days);
        EXPECT_EQ(LaunchProfile::fromJson(stored).scheduleDays, c.read) << c.days;
    }
}

// A null takes the default instead of counting as a wrong type: the delay becomes 2, not 0, and
// the lists become empty.
TEST(LaunchProfile, NullReadsAsAbsent) {
    const auto read = LaunchProfile::fromJson(Json::parse(
        R"({"id":"0123456789ab","name":"n","description":null,"startupDelaySeconds":null,)"
        R"("scheduleDays":null,"itemIds":null,"actions":null,"favorite":null})"));
    EXPECT_EQ(read, collection("0123456789ab", "n"));
}

// GoogleTest builds a new fixture for each test, so no config carries over between tests. The
// directory must be declared before the store, which is built from its path and is destroyed
// before it.
struct CollectionStoreTest : ::testing::Test {
    test::TempDir dir;
    agent::ConfigStore store{dir / "Tessaran"};
    boost::asio::io_context io;

    void write(const Json& config) { store.writeConfig(config); }
    std::string fileText() const { return test::readFile(store.configFile()); }

    // A library holding the first `count` numbered ids.
    void writeLibrary(int count, Json modes = Json::array()) {
        // Numbering starts at 1, so hexId(count + 1) is the first id the library lacks, and a
        // count of 0 writes an empty launchItems list.
        Json items = Json::array();
        for (int i = 1; i <= count; ++i) {
            items.push_back(Json{{"id", hexId(i)}, {"name", "App " + std::to_string(i)}});
        }
        Json config = Json::object();
        config["launchItems"] = std::move(items);
        config["modes"] = std::move(modes);
        write(config);
    }

    // Drives the asynchronous save to completion before returning, so the file can be examined
    // straight afterwards. Errors thrown by the operation come out of this call, which the throw
    // checks depend on.
    void upsert(LaunchProfile profile) { test::runUntilDone(io, upsertMode(store, profile)); }
    void remove(std::string id) { test::runUntilDone(io, deleteMode(store, id)); }

    // Turns the outcome into text so that one table can hold both refusals and successes. Only
    // FormatError is translated; an exception outside that type escapes and fails the test.
    std::string upsertFailure(LaunchProfile profile) {
        try {
            upsert(std::move(profile));
        } catch (const FormatError& error) {
            return error.what();
        }
        return "saved";
    }
};

TEST_F(CollectionStoreTest, ReadModesOfMissingOrNullListIsEmpty) {
    // This first read happens before the test has written any config, so having nothing stored
    // must give an empty list and not an error.
    EXPECT_TRUE(readModes(store).empty());
    write(Json::parse(R"({"modes":null})"));
    EXPECT_TRUE(readModes(store).empty());
}

// The whole list is parsed before anything is changed. One badly typed entry therefore blocks
// saving and deleting too, even when that very entry is the one to be replaced or removed.
TEST_F(CollectionStoreTest, WrongStoredTypesFailEveryOperationAndKeepTheFile) {
    const std::vector<std::string> broken = {
        R"({"modes":{"id":"0123456789ab"}})",
        R"({"modes":[5]})",
        R"({"modes":[{"name":"n"}]})",
        R"({"modes":[{"id":12,"name":"n"}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","description":5}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","favorite":"yes"}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","launchWithWindows":1}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","startupDelaySeconds":"5"}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","colorIndex":true}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","iconKey":["work"]}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","scheduleTime":1800}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","scheduleDays":"1,2"}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","itemIds":[1]}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","itemIds":"aaaaaaaaaaaa"}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","actions":["lock"]}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","actions":[{"id":"a0000000000a"}]}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","actions":[{"id":"a0000000000a","type":"wait","value":5}]}]})",
        R"({"modes":[{"id":"0123456789ab","name":"n","actions":[{"id":"a0000000000a","type":"lock","enabled":"no"}]}]})",
    };
    for (const auto& config : broken) {
        // The text is written directly, not through the store, so the later comparison can show
        // that the file is unchanged down to the byte.
        test::writeFile(store.configFile(), config);
        EXPECT_THROW(readModes(store), StoredTypeError) << config;
        EXPECT_THROW(upsert(collection("0123456789ab", "New")), StoredTypeError) << config;
        EXPECT_THROW(remove("0123456789ab"), StoredTypeError) << config;
        EXPECT_EQ(fileText(), config);
    }
}

// The item id does match the library entry, so the failure comes from reading that entry, which
// has no name, and not from a missing app.
TEST_F(CollectionStoreTest, BrokenLibraryEntryFailsTheSave) {
    const std::string config = R"({"launchItems":[{"id":"000000000001"}],"modes":[]})";
    test::writeFile(store.configFile(), config);
    EXPECT_THROW(upsert(collection("0123456789ab", "New", {"000000000001"})), StoredTypeError);
    EXPECT_EQ(fileText(), config);
}

// Each case applies one change to a valid collection and names the exact outcome. Some change two
// things at once, to fix which check speaks first.
TEST_F(CollectionStoreTest, RefusesInvalidCollectionsWithTheFirstFailingMessage) {
    writeLibrary(80);
    const LaunchProfile valid = collection("0123456789ab", "Evening", {hexId(1), hexId(2)});
    using Change = std::function<void(LaunchProfile&)>;
    struct Case {
        const char* what;
        Change change;
        std::string message;
    };
    std::vector<std::string> eighty;
    for (int i = 1; i <= 80; ++i) {
        eighty.push_back(hexId(i));
    }
    // Limits are tested on both sides, such as 80 and 81 items or waits of 600 and 601. The action
    // cases repeat one id up to 30 times and still save, so action ids need not be unique. The id
    // "notanidatall" has the right length of twelve and fails on its characters alone. The huge
    // wait exceeds 64 bits and must give the ordinary duration message, not a conversion error.
    const std::vector<Case> cases = {
        {"80 items", [&](LaunchProfile& p) { p.itemIds = eighty; }, "saved"},
        {"81 items",
         [&](LaunchProfile& p) {
             // Repeats an id the library holds, so the library lookup has nothing to object to.
             p.itemIds = eighty;
             p.itemIds.push_back(hexId(1));
         },
         kInvalidCollectionData},
        {"30 actions", [](LaunchProfile& p) { p.actions.assign(30, action("lock")); }, "saved"},
        {"31 actions", [](LaunchProfile& p) { p.actions.assign(31, action("lock")); },
         kInvalidCollectionData},
        {"upper-case id", [](LaunchProfile& p) { p.id = "0123456789AB"; }, kInvalidCollectionData},
        {"short id", [](LaunchProfile& p) { p.id = "0123456789a"; }, kInvalidCollectionData},
        {"id with line break", [](LaunchProfile& p) { p.id = "0123456789ab\n"; },
         kInvalidCollectionData},
        {"blank name", [](LaunchProfile& p) { p.name = " \t "; }, kInvalidCollectionData},
        {"delay 300", [](LaunchProfile& p) { p.startupDelaySeconds = 300; }, "saved"},
        {"delay 301", [](LaunchProfile& p) { p.startupDelaySeconds = 301; },
         kInvalidCollectionData},
        {"delay -1", [](LaunchProfile& p) { p.startupDelaySeconds = -1; }, kInvalidCollectionData},
        {"colour 4", [](LaunchProfile& p) { p.colorIndex = 4; }, "saved"},
        {"colour 5", [](LaunchProfile& p) { p.colorIndex = 5; }, kInvalidCollectionData},
        {"colour -1", [](LaunchProfile& p) { p.colorIndex = -1; }, kInvalidCollectionData},
        {"icon media", [](LaunchProfile& p) { p.iconKey = "media"; }, "saved"},
        {"icon car", [](LaunchProfile& p) { p.iconKey = "car"; }, kInvalidCollectionData},
        {"schedule off at 25:99",
         [](LaunchProfile& p) {
             // With the schedule off, an impossible time is accepted and stored; the same time is
             // refused once scheduleEnabled is true.
             p.scheduleTime = "25:99";
             p.scheduleDays = {1};
         },
         "saved"},
        {"schedule on at 25:99",
         [](LaunchProfile& p) {
             p.scheduleEnabled = true;
             p.scheduleTime = "25:99";
             p.scheduleDays = {1};
         },
         kInvalidCollectionData},
        {"schedule on at 7:30",
         [](LaunchProfile& p) {
             // The hour needs two digits: 7:30 is refused, while 07:30 is the written form.
             p.scheduleEnabled = true;
             p.scheduleTime = "7:30";
             p.scheduleDays = {1};
         },
         kInvalidCollectionData},
        {"schedule on at 23:59",
         [](LaunchProfile& p) {
             p.scheduleEnabled = true;
             p.scheduleTime = "23:59";
             p.scheduleDays = {1, 7};
         },
         "saved"},
        {"schedule on without days",
         [](LaunchProfile& p) {
             p.scheduleEnabled = true;
             // The time keeps its valid default of 18:00, so the empty day list is what causes the
             // refusal.
             p.scheduleDays = {};
         },
         kInvalidCollectionData},
        {"schedule on with day 8",
         [](LaunchProfile& p) {
             p.scheduleEnabled = true;
             // Reading stored JSON would silently drop day 8, but saving a collection that holds
             // it is an error.
             p.scheduleDays = {1, 8};
         },
         kInvalidCollectionData},
        {"item id not hexadecimal", [](LaunchProfile& p) { p.itemIds.push_back("notanidatall"); },
         kInvalidCollectionData},
        {"action type jump", [](LaunchProfile& p) { p.actions = {action("jump")}; },
         kInvalidCollectionAction},
        {"disabled action with bad id",
         [](LaunchProfile& p) {
             // Being disabled does not exempt an action from the checks.
             p.actions = {ModeAction{"xyz", "lock", "", false}};
         },
         kInvalidCollectionAction},
        {"wait 600", [](LaunchProfile& p) { p.actions = {action("wait", "600")}; }, "saved"},
        {"wait 0", [](LaunchProfile& p) { p.actions = {action("wait", "0")}; }, "saved"},
        {"wait 601", [](LaunchProfile& p) { p.actions = {action("wait", "601")}; },
         kInvalidWaitDuration},
        {"wait -1", [](LaunchProfile& p) { p.actions = {action("wait", "-1")}; },
         kInvalidWaitDuration},
        {"wait abc", [](LaunchProfile& p) { p.actions = {action("wait", "abc")}; },
         kInvalidWaitDuration},
        {"wait empty", [](LaunchProfile& p) { p.actions = {action("wait", "")}; },
         kInvalidWaitDuration},
        {"wait 1.5", [](LaunchProfile& p) { p.actions = {action("wait", "1.5")}; },
         kInvalidWaitDuration},
        {"wait huge",
         [](LaunchProfile& p) { p.actions = {action("wait", "99999999999999999999")}; },
         kInvalidWaitDuration},
        {"url with a space",
         [](LaunchProfile& p) { p.actions = {action("url", "https://example.com/a b")}; },
         kInvalidLink},
        {"plain url", [](LaunchProfile& p) { p.actions = {action("url", "https://example.com/")}; },
         "saved"},
        {"lock ignores its value", [](LaunchProfile& p) { p.actions = {action("lock", "x y")}; },
         "saved"},
        {"data checked before actions",
         [](LaunchProfile& p) {
             // Both the colour and the action are bad. The data message wins, so the collection's
             // own fields are checked before its actions.
             p.colorIndex = 5;
             p.actions = {action("jump")};
         },
         kInvalidCollectionData},
        {"actions checked in order",
         [](LaunchProfile& p) {
             // Both actions are bad, and the message belongs to the first: 900 exceeds the limit
             // of 600, and the unknown type after it is not reached.
             p.actions = {action("wait", "900"), action("jump")};
         },
         kInvalidWaitDuration},
        {"missing library id", [](LaunchProfile& p) { p.itemIds.push_back(hexId(81)); },
         kAppNotInLibrary},
    };
    for (const auto& c : cases) {
        // Starts each case from a config with no modes. Otherwise a collection saved by an earlier
        // case would still be there, and the size and unchanged-file checks would depend on the
        // order of the table.
        writeLibrary(80);
        const std::string before = fileText();
        LaunchProfile profile = valid;
        c.change(profile);
        EXPECT_EQ(upsertFailure(profile), c.message) << c.what;
        if (c.message == "saved") {
            // Looks at the raw JSON because readModes would cap the accepted delay of 300 at 30,
            // and the result would no longer match the profile.
            const Json saved = Json::parse(fileText())["modes"];
            ASSERT_EQ(saved.size(), 1u) << c.what;
            EXPECT_EQ(saved[0], profile.toJson()) << c.what;
        } else {
            EXPECT_EQ(fileText(), before) << c.what;
        }
    }
}

// A save replaces each entry with the same id where it stands and appends only when there is none.
// Duplicates already in the file are all overwritten, not merged, so the final order is a, b, a,
// c.
TEST_F(CollectionStoreTest, ReplacesInPlaceAndAppendsNewIds) {
    writeLibrary(
        3, Json::parse(R"([{"id":"00000000000a","name":"A"},{"id":"00000000000b","name":"B"},)"
                       R"({"id":"00000000000a","name":"A again"}])"));
    // The surrounding spaces must survive the save: a name of blanks alone is refused, but other
    // names are stored untrimmed.
    upsert(collection("00000000000b", "  B renamed  ", {hexId(3)}));
    upsert(collection("00000000000c", "C"));
    upsert(collection("00000000000a", "A new"));

    const auto modes = readModes(store);
    EXPECT_EQ(idsOf(modes), (std::vector<std::string>{"00000000000a", "00000000000b",
                                                      "00000000000a", "00000000000c"}));
    EXPECT_EQ(modes[0].name, "A new");
    EXPECT_EQ(modes[1].name, "  B renamed  ");
    EXPECT_EQ(modes[1].itemIds, std::vector<std::string>{hexId(3)});
    EXPECT_EQ(modes[2].name, "A new");
}

// Saving one collection rewrites its neighbours through the same read and write steps, while
// top-level keys outside the modes list pass through untouched.
TEST_F(CollectionStoreTest, SavingNormalisesTheOtherCollectionsAndKeepsOtherKeys) {
    Json config = Json::parse(
        R"({"pairing":{"x":1},"launchItems":[],"modes":[{"name":"Old","id":"00000000000a",)"
        R"("startupDelaySeconds":45,"colorIndex":9.5,"scheduleDays":[0,"5",3],"extra":true}],)"
        R"("scheduledRuns":{"00000000000a":"2025-03-07@18:00"}})");
    write(config);
    upsert(collection("00000000000b", "New"));

    const Json saved = Json::parse(fileText());
    EXPECT_EQ(saved["pairing"], config["pairing"]);
    EXPECT_EQ(saved["scheduledRuns"], config["scheduledRuns"]);
    // The old entry shows each effect: the delay goes from 45 to 30, the colour from 9.5 to 4, the
    // days from [0,"5",3] to [3], the unknown key extra disappears, and id moves ahead of name.
    EXPECT_EQ(saved["modes"][0].dump(),
              R"({"id":"00000000000a","name":"Old","description":"","favorite":false,)"
              R"("launchWithWindows":false,"startupDelaySeconds":30,"iconKey":"rocket",)"
              R"("colorIndex":4,"scheduleEnabled":false,"scheduleTime":"18:00",)"
              R"("scheduleDays":[3],"itemIds":[],"actions":[]})");
    EXPECT_EQ(saved["modes"][1]["id"], "00000000000b");
}

TEST_F(CollectionStoreTest, DeleteRefusesMalformedIds) {
    writeLibrary(0, Json::parse(R"([{"id":"00000000000a","name":"A"}])"));
    const std::string before = fileText();
    // The malformed ids cover empty, upper-case, eleven digits, thirteen digits and path-like
    // text. The upper-case one differs from the stored id only in case, and must be refused rather
    // than matched.
    for (const std::string id : {"", "00000000000A", "00000000000", "00000000000ab", "../modes"}) {
        try {
            remove(id);
            // Without this line a delete that threw nothing would pass the test unnoticed.
            ADD_FAILURE() << "accepted " << id;
        } catch (const FormatError& error) {
            EXPECT_STREQ(error.what(), kInvalidCollectionId) << id;
        }
    }
    EXPECT_EQ(fileText(), before);
}

// Deletion removes all entries with the id, not just the first, and leaves that id's scheduledRuns
// mark in place.
TEST_F(CollectionStoreTest, DeleteDropsEveryMatchKeepsMarksAndToleratesUnknownIds) {
    write(
        Json::parse(R"({"modes":[{"id":"00000000000a","name":"A"},{"id":"00000000000b","name":"B",)"
                    R"("startupDelaySeconds":99},{"id":"00000000000a","name":"A2"}],)"
                    R"("scheduledRuns":{"00000000000a":"2025-03-07@18:00"}})"));
    remove("00000000000a");
    EXPECT_EQ(idsOf(readModes(store)), std::vector<std::string>{"00000000000b"});
    EXPECT_EQ(Json::parse(fileText())["scheduledRuns"]["00000000000a"], "2025-03-07@18:00");

    // A well-formed id that matches nothing is not an error, unlike a malformed one.
    remove("0000000000ff");
    const Json saved = Json::parse(fileText());
    ASSERT_EQ(saved["modes"].size(), 1u);
    EXPECT_EQ(saved["modes"][0]["startupDelaySeconds"], 30);  // rewritten normalised
}

// Route text goes through the same lenient number reading as the config file, so a delay of 301,
// which a save would refuse, arrives as 30.
TEST(ModeRoute, ReadsTheCollectionOfTheRouteData) {
    const auto read = modeFromRouteText(
        R"({"id":"0123456789ab","name":"Play","itemIds":["aaaaaaaaaaaa"],"startupDelaySeconds":301})");
    EXPECT_EQ(read.name, "Play");
    EXPECT_EQ(read.itemIds, std::vector<std::string>{"aaaaaaaaaaaa"});
    EXPECT_EQ(read.startupDelaySeconds, 30);

    // Text that isn't JSON and JSON that isn't an object fail with the same error type, so a
    // caller need not tell them apart.
    for (const char* notObject : {"", "not json", "[1]", "\"text\"", "42", "null", "{\"id\":"}) {
        EXPECT_THROW(modeFromRouteText(notObject), FormatError) << notObject;
    }
    // Once the text is an object, a field of the wrong type raises StoredTypeError, as it does for
    // the config file.
    EXPECT_THROW(modeFromRouteText(R"({"id":"0123456789ab","name":7})"), StoredTypeError);
}

TEST(ModeRoute, AnswersTheModesInStoredForm) {
    // No modes must still give an empty array, not null or a missing key.
    EXPECT_EQ(modesAnswer({}).dump(), R"({"modes":[]})");
    const auto modes = std::vector<LaunchProfile>{collection("00000000000a", "A"),
                                                  collection("00000000000b", "B")};
    const Json answer = modesAnswer(modes);
    // The answer holds the modes key and nothing else, with the collections in the order they were
    // given.
    ASSERT_EQ(answer.size(), 1u);
    ASSERT_EQ(answer["modes"].size(), 2u);
    EXPECT_EQ(answer["modes"][0], modes[0].toJson());
    EXPECT_EQ(answer["modes"][1], modes[1].toJson());
}

}  // namespace
}  // namespace tessaran::actions
