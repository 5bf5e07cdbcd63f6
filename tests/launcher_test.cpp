/*
 * Tests what the launcher does between a list of item ids and the started programs: which items it
 * picks, when it runs discovery first, which targets it skips, and what it logs. The fixture puts
 * a real store and the Windows starter around a fake discovery and a fake process runner. Tests
 * save a library, set discovery.found if a refresh is expected, launch, and then compare the
 * count, the number of discovery runs, the starts and the log. Two table tests at the end cover
 * the parsing of id lists and the sorting of targets into kinds.
 */
#include "app/library/launcher.hpp"

#include "app/core/errors.hpp"
#include "app/library/launch_library.hpp"
#include "app/store/agent_log.hpp"
#include "support/async.hpp"
#include "support/fake_launch_discovery.hpp"
#include "support/fake_process_runner.hpp"
#include "support/launch_items.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace tessaran::actions {
namespace {

using test::launchItem;
using test::namesOf;

namespace asio = boost::asio;

using FakeDiscovery = test::FakeLaunchDiscovery;

using Log = std::vector<std::pair<std::string, std::string>>;

struct LauncherTest : ::testing::Test {
    test::TempDir dir;
    // The store lives below dir, and the launcher is given the store, discovery and starter, so
    // these have to be declared before it.
    agent::ConfigStore store{dir / "Tessaran"};
    FakeDiscovery discovery;
    test::FakeProcessRunner runner;
    std::unique_ptr<platform::LaunchTargetStarter> starter =
        platform::makeWindowsLaunchTargetStarter(runner);
    Launcher launcher{store, discovery, *starter};
    asio::io_context io;

    std::string existingFile(const std::string& name) {
        test::writeFile(dir / name, "shortcut");
        return (dir / name).string();
    }
    // The directory "gone" is not created by the fixture, so a path inside it is missing without
    // deleting anything.
    std::string missingFile(const std::string& name) { return (dir / "gone" / name).string(); }

    void save(std::vector<LaunchItem> items) {
        test::runUntilDone(io, saveLaunchItems(store, std::move(items)));
    }
    // Returns the number of targets started, which can differ from the number of ids passed in.
    int launch(std::vector<std::string> ids) {
        return test::runUntilDone(io, launcher.launchItemIds(std::move(ids)));
    }
    Log log() const {
        Log lines;
        for (const auto& entry : agent::readLogs(store)) {
            lines.emplace_back(entry.level, entry.message);
        }
        return lines;
    }
    // The target each detached start handed to `start`, with "/min" before it when present.
    std::vector<std::string> started() const {
        std::vector<std::string> targets;
        for (const auto& spec : runner.detached) {
            // The target is the last argument and /min, if present, stands right before it;
            // otherwise that place holds the empty title. This needs at least two arguments, which
            // starts built by this starter have.
            const bool minimized = spec.args[spec.args.size() - 2] == "/min";
            targets.push_back((minimized ? "/min " : "") + spec.args.back());
        }
        return targets;
    }
};

TEST_F(LauncherTest, AManualItemWithAnExistingFileStartsAtOnce) {
    const auto notes = existingFile("Notes.lnk");
    save({launchItem("0123456789ab", "Notes", {notes})});
    EXPECT_EQ(launch({"0123456789ab"}), 1);
    EXPECT_EQ(discovery.runs, 0);
    EXPECT_EQ(started(), std::vector<std::string>{"/min " + notes});
    EXPECT_EQ(log(), (Log{{"INFO", "Launch requested: Notes"}}));
}

TEST_F(LauncherTest, AManualItemWhoseFilesAreAllGoneRefreshesAndStartsNothing) {
    // Both paths are missing, so discovery runs once for the item, not once per path. It finds
    // nothing new, and the launch then warns for each path. The request itself is still logged
    // although the result is 0.
    save({launchItem("0123456789ab", "Old Tool", {missingFile("a.lnk"), missingFile("b.exe")})});
    EXPECT_EQ(launch({"0123456789ab"}), 0);
    EXPECT_EQ(discovery.runs, 1);
    EXPECT_TRUE(runner.detached.empty());
    EXPECT_EQ(log(), (Log{{"INFO", "Checking the current app location before launch."},
                          {"WARNING", "App path is unavailable: Old Tool"},
                          {"WARNING", "App path is unavailable: Old Tool"},
                          {"INFO", "Launch requested: Old Tool"}}));
}

TEST_F(LauncherTest, AMissingTargetIsSkippedAndTheOthersStart) {
    const auto game = existingFile("Game.lnk");
    // The middle target is missing: it costs one warning, and the two around it start in their
    // stored order, giving 2.
    save({launchItem("0123456789ab", "Game",
                     {game, missingFile("Patch.lnk"), "https://example.com/news"}, false)});
    EXPECT_EQ(launch({"0123456789ab"}), 2);
    EXPECT_EQ(discovery.runs, 0);  // not every target is missing
    EXPECT_EQ(started(), (std::vector<std::string>{game, "https://example.com/news"}));
    EXPECT_EQ(log(), (Log{{"WARNING", "App path is unavailable: Game"},
                          {"INFO", "Launch requested: Game"}}));
}

TEST_F(LauncherTest, ADiscoveredItemIsRefreshedAndStartsFromItsNewPlace) {
    const auto moved = existingFile("Chrome 2.lnk");
    save(
        {launchItem("aaaaaaaaaaaa", "Google Chrome", {missingFile("Chrome.lnk")}, false,
                    "discovered"),
         launchItem("bbbbbbbbbbbb", "Removed Game", {"steam://rungameid/1"}, false, "discovered")});
    // The names "Google Chrome" and "google-chrome" count as the same app. Discovery offers
    // another id and minimized set to true, so the launch by the old id and the start without /min
    // show which fields are kept from the stored item. The new name is taken over, as the log line
    // shows.
    discovery.found = {launchItem("cccccccccccc", "google-chrome", {moved}, true, "discovered")};

    EXPECT_EQ(launch({"aaaaaaaaaaaa"}), 1);
    EXPECT_EQ(discovery.runs, 1);
    // Same name key: the stored id and minimized choice stay, the path follows discovery.
    EXPECT_EQ(started(), std::vector<std::string>{moved});
    EXPECT_EQ(log(), (Log{{"INFO", "Checking the current app location before launch."},
                          {"INFO", "Launch requested: google-chrome"}}));

    // The game that discovery no longer finds is gone after the refresh.
    EXPECT_EQ(launch({"bbbbbbbbbbbb"}), 0);
    EXPECT_EQ(discovery.runs, 1);  // the library no longer holds it, so nothing to refresh
    EXPECT_EQ(log().back(),
              (std::pair<std::string, std::string>{
                  "WARNING", "Launch skipped: the requested app is no longer installed."}));
    // Still the one start from the first launch; the removed game added none.
    EXPECT_EQ(runner.detached.size(), 1u);
}

TEST_F(LauncherTest, ItemsStartInLibraryOrderAndOnceEach) {
    const auto a = existingFile("A.lnk");
    const auto b = existingFile("B.lnk");
    const auto c = existingFile("C.lnk");
    save({launchItem("00000000000a", "Alpha", {a}), launchItem("00000000000b", "Beta", {b}, false),
          launchItem("00000000000c", "Gamma", {c})});
    // Four ids are asked for, with Gamma before Alpha, Gamma twice and one unknown. The result is
    // Alpha then Gamma, each once, so the library decides the order and the ids merely select. The
    // unknown id gets no warning, since others matched.
    EXPECT_EQ(launch({"00000000000c", "00000000000a", "00000000000c", "ffffffffffff"}), 2);
    EXPECT_EQ(started(), (std::vector<std::string>{"/min " + a, "/min " + c}));
    EXPECT_EQ(log(),
              (Log{{"INFO", "Launch requested: Alpha"}, {"INFO", "Launch requested: Gamma"}}));
}

TEST_F(LauncherTest, StoreAppsAndSteamGamesRefreshFirstAndKeepTheirWindowChoice) {
    const std::vector<LaunchItem> library = {
        launchItem("111111111111", "Calculator",
                   {"shell:AppsFolder\\Microsoft.WindowsCalculator_8wekyb3d8bbwe!App"}),
        launchItem("222222222222", "Portal 2", {"steam://rungameid/620"}, false, "discovered")};
    save(library);
    // Discovery returns just the game. Calculator is a manual item and so stays in the library
    // through the refresh, which lets its launch still find it.
    discovery.found = {library[1]};  // store apps come from the same discovery in real life
    EXPECT_EQ(launch({"111111111111"}), 1);
    EXPECT_EQ(discovery.runs, 1);  // a store-app target always refreshes
    EXPECT_EQ(launch({"222222222222"}), 1);
    // The second launch runs discovery again instead of relying on the refresh made a moment
    // earlier.
    EXPECT_EQ(discovery.runs, 2);
    EXPECT_EQ(started(), (std::vector<std::string>{
                             "/min shell:AppsFolder\\Microsoft.WindowsCalculator_8wekyb3d8bbwe!App",
                             "steam://rungameid/620"}));
}

TEST_F(LauncherTest, UnknownIdsStartNothing) {
    save({launchItem("0123456789ab", "Notes", {existingFile("Notes.lnk")})});
    EXPECT_EQ(launch({"ffffffffffff"}), 0);
    EXPECT_EQ(launch({}), 0);
    EXPECT_EQ(discovery.runs, 0);
    EXPECT_TRUE(runner.detached.empty());
    // One warning for each of the two calls: an empty list of ids is treated like a list in which
    // nothing matched.
    EXPECT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[0],
              (std::pair<std::string, std::string>{
                  "WARNING", "Launch skipped: the requested app is no longer installed."}));
}

TEST_F(LauncherTest, ATargetThatCannotBeStartedFailsTheLaunch) {
    // The quote in the first target makes the command builder throw. Unlike a missing file, this
    // is not skipped: the exception ends the launch, and the link after it is not started.
    save({launchItem("0123456789ab", "Odd", {"tessarantest://a\"b", "https://example.com/"})});
    EXPECT_THROW(launch({"0123456789ab"}), FormatError);
    EXPECT_TRUE(runner.detached.empty());
}

TEST_F(LauncherTest, OpenUrlStartsOnlySafeLinks) {
    for (const std::string refused : {"javascript:alert(1)", "file:///C:/x.exe", "",
                                      "https://user@example.com/", "https://a.com/\"&calc"}) {
        try {
            test::runUntilDone(io, launcher.openUrl(refused));
            // ADD_FAILURE records the problem without throwing, so the loop goes on to the
            // remaining links.
            ADD_FAILURE() << refused << " was opened";
        } catch (const FormatError& error) {
            // All refusals give the same short text, so the message does not repeat the link.
            EXPECT_STREQ(error.what(), "invalid URL");
        }
    }
    EXPECT_TRUE(runner.detached.empty());
    EXPECT_TRUE(log().empty());

    test::runUntilDone(io, launcher.openUrl("https://example.com/a?b=1&c=2"));
    ASSERT_EQ(runner.detached.size(), 1u);
    EXPECT_EQ(runner.detached[0].program, "rundll32.exe");
    EXPECT_EQ(runner.detached[0].args, (std::vector<std::string>{"url.dll,FileProtocolHandler",
                                                                 "https://example.com/a?b=1&c=2"}));
    // The refused links left the log empty, and the opened one adds a general line without the
    // address.
    EXPECT_EQ(log(), (Log{{"INFO", "Opened link from launch collection"}}));
}

TEST(LaunchSelection, KeepsOnlyTwelveLowerCaseHexDigits) {
    struct Case {
        std::string list;
        std::vector<std::string> ids;
    };
    // Pieces between commas are kept as they are or dropped, without trimming or changing case. In
    // the fourth row the 13-digit piece, the one with a leading space and the 11-digit one all go,
    // leaving one id. A repeated id stays twice here; the launcher is what starts an item once.
    const std::vector<Case> cases = {
        {"abc,0123456789ab", {"0123456789ab"}},
        {"0123456789AB,0123456789ab", {"0123456789ab"}},
        {"0123456789ab,,0123456789ab,", {"0123456789ab", "0123456789ab"}},
        {"fedcba987654,0123456789abc, 0123456789ab,0123456789a", {"fedcba987654"}},
        {"", {}},
        {"ABCDEF123456", {}},
        {"0123456789ag", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(selectedLaunchIds(c.list), c.ids) << c.list;
    }
}

TEST(LaunchTargetKinds, UrlThenStoreAppThenFile) {
    struct Case {
        std::string target;
        LaunchTargetKind kind;
    };
    const std::vector<Case> cases = {
        {"steam://rungameid/570", LaunchTargetKind::Url},
        {"HTTPS://example.com", LaunchTargetKind::Url},
        {"ms-settings+x.y://", LaunchTargetKind::Url},
        {"shell:AppsFolder\\Microsoft.Windows.Photos_8wekyb3d8bbwe!App",
         LaunchTargetKind::StoreApp},
        {"SHELL:APPSFOLDER\\x", LaunchTargetKind::StoreApp},
        {"shell:appsfolder", LaunchTargetKind::File},
        {"ms-settings:display", LaunchTargetKind::File},
        {"1http://x", LaunchTargetKind::File},
        {"C:\\Games\\x.lnk", LaunchTargetKind::File},
        {" steam://rungameid/570", LaunchTargetKind::File},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launchTargetKind(c.target), c.kind) << c.target;
    }
}

}  // namespace
}  // namespace tessaran::actions
