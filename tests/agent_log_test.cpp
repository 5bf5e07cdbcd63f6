/*
 * Checks how a raw log message becomes a stored line and how the list of entries is kept inside
 * the JSON configuration. The pure cases call the message function directly. The fixture cases run
 * an append to completion on the test's own io_context, then look at the result through readLogs
 * or in the raw configuration, each in its own temporary folder.
 */
#include "app/store/agent_log.hpp"
#include "support/async.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace tessaran::agent {
namespace {

struct AgentLogTest : ::testing::Test {
    test::TempDir dir;
    // Must stay below dir: members are initialized in declaration order and this path is built
    // from it.
    ConfigStore store{dir / "Tessaran"};
    boost::asio::io_context io;

    void append(const std::string& level, const std::string& message) {
        test::runUntilDone(io, appendLog(store, level, message));
    }
};

TEST(LogMessageLine, FoldsBreaksTrimsAndDropsUnusableMessages) {
    struct Case {
        std::string message;
        std::optional<std::string> stored;
    };
    // Length is judged after folding and trimming: the last message has 302 characters as given
    // but 300 once its space and line break are gone, so it is kept.
    const std::vector<Case> cases = {
        {"a\r\n\r\nb", "a b"},
        {"  padded \t", "padded"},
        {"one\ntwo\rthree", "one two three"},
        {"\r\n\r\n", std::nullopt},
        {"", std::nullopt},
        {std::string(300, 'x'), std::string(300, 'x')},
        {std::string(301, 'x'), std::nullopt},
        {" " + std::string(300, 'x') + "\n", std::string(300, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logMessageLine(c.message), c.stored) << c.message;
    }
}

TEST(LogMessageLine, CountsLengthInUtf16Units) {
    std::string emoji;
    for (int i = 0; i < 150; ++i) {
        emoji += "\xf0\x9f\x98\x80";  // two UTF-16 units each
    }
    // 150 emoji are 600 bytes of UTF-8 but exactly 300 UTF-16 units, the longest length accepted;
    // the added x makes 301.
    EXPECT_TRUE(logMessageLine(emoji).has_value());
    EXPECT_FALSE(logMessageLine(emoji + "x").has_value());
}

TEST_F(AgentLogTest, StoresEntriesOldestFirstWithValidLevels) {
    append("WARNING", "first");
    append("DEBUG", "a\r\n\r\nb");
    append("ERROR", std::string(301, 'x'));
    append("ERROR", "third");

    const auto entries = readLogs(store);
    // Four appends leave three entries because the 301-character message is dropped without an
    // error.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].level, "WARNING");
    EXPECT_EQ(entries[0].message, "first");
    // DEBUG is not kept as a level; the entry is stored as INFO.
    EXPECT_EQ(entries[1].level, "INFO");
    EXPECT_EQ(entries[1].message, "a b");
    EXPECT_EQ(entries[2].level, "ERROR");
    // Local ISO 8601 with microseconds, no zone.
    EXPECT_EQ(entries[0].timestamp.size(), 26u);
    // The date fills positions 0 to 9 and the time 11 to 18; six digits after the dot give 26.
    EXPECT_EQ(entries[0].timestamp[10], 'T');
    EXPECT_EQ(entries[0].timestamp[19], '.');
}

TEST_F(AgentLogTest, KeepsTheNewest150) {
    // One append more than the list holds, so only entry 1 falls out.
    for (int i = 1; i <= 151; ++i) {
        append("INFO", "entry " + std::to_string(i));
    }
    const auto entries = readLogs(store);
    ASSERT_EQ(entries.size(), 150u);
    EXPECT_EQ(entries.front().message, "entry 2");
    EXPECT_EQ(entries.back().message, "entry 151");
}

TEST_F(AgentLogTest, KeepsOtherKeysAndDropsNonObjectEntriesWhenAppending) {
    store.writeConfig(
        Json::parse(R"({"secretProtected":"p","logs":[1,{"message":"kept"},"x"],"modes":[]})"));
    append("INFO", "new");

    const auto config = store.readConfig();
    EXPECT_EQ(config["secretProtected"], "p");
    EXPECT_EQ(config["modes"], Json::array());
    // The 1 and the "x" are gone; the old object stays although it has no level or timestamp.
    ASSERT_EQ(config["logs"].size(), 2u);
    EXPECT_EQ(config["logs"][0], Json::parse(R"({"message":"kept"})"));
    EXPECT_EQ(config["logs"][1]["message"], "new");
}

TEST_F(AgentLogTest, ReadingAppliesDefaultsAndRefusesDamagedLists) {
    store.writeConfig(Json::parse(R"({"logs":[{"message":"m"},{"timestamp":null,"level":null}]})"));
    const auto entries = readLogs(store);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].timestamp, "");
    EXPECT_EQ(entries[0].level, "INFO");
    EXPECT_EQ(entries[1].message, "");

    // A stray number makes reading throw, whereas appending just drops it.
    store.writeConfig(Json::parse(R"({"logs":[{"message":"m"},3]})"));
    EXPECT_THROW(readLogs(store), std::runtime_error);

    store.writeConfig(Json::parse(R"({"logs":{"message":"m"}})"));
    EXPECT_THROW(readLogs(store), std::runtime_error);
    // With an object in place of the list, appending throws as well.
    EXPECT_THROW(append("INFO", "x"), std::runtime_error);
}

}  // namespace
}  // namespace tessaran::agent
