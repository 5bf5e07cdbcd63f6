/*
 * Drives the launch-library routes by passing route strings to a real RouteTable and checks the
 * status and body of the answers, the stored configuration, the log and the recorded program
 * starts. A request runs from dispatch through the launcher, catalog or collection code to a
 * ConfigStore in a temporary directory, while discovery and process starts end in fakes. The
 * fixture shares one store and one io_context between its helpers, so what a test saves or
 * requests first is what its later routes see. Tests therefore seed the store and discovery.found
 * before making calls. A last test builds the table without the launch services.
 */
#include "app/agent/route_table.hpp"
#include "app/core/base64.hpp"
#include "app/library/collection_store.hpp"
#include "app/library/launch_library.hpp"
#include "app/library/launcher.hpp"
#include "app/library/phone_catalog.hpp"
#include "app/store/agent_log.hpp"
#include "support/async.hpp"
#include "support/fake_auto_start.hpp"
#include "support/fake_launch_discovery.hpp"
#include "support/fake_process_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace tessaran::agent {
namespace {

using actions::LaunchItem;

LaunchItem item(std::string id, std::string name, std::vector<std::string> paths,
                std::string source = "manual") {
    // The minimized flag is left alone here, so items made this way carry the default of
    // LaunchItem, which the catalog test sees as true.
    LaunchItem made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.paths = std::move(paths);
    made.source = std::move(source);
    return made;
}

// URL-safe base64 lets JSON or a link, with its slashes, quotes and question marks, travel as one
// segment after the route name.
std::string routeData(std::string_view text) {
    return base64::encodeUrl(std::string(text));
}

// Answers with an empty map for whatever items it gets, so the catalog works without reading icons
// from real files, and the expected catalog body has no icon in it.
class NoIcons final : public actions::IconExtractor {
public:
    boost::asio::awaitable<std::map<std::string, std::string>> extractIcons(
        std::vector<LaunchItem>) override {
        co_return std::map<std::string, std::string>{};
    }
};

// The launch-library routes, on a real store with recording stand-ins for discovery and for the
// programs that would start targets.
struct LaunchRoutesTest : ::testing::Test {
    // Members are built in declaration order, and later ones take earlier ones: the store needs
    // dir, the launcher dereferences starter, the catalog takes the executor of io, and routes
    // takes pointers to discovery, launcher and catalog. Moving one above something it uses would
    // hand over an object that does not exist yet.
    test::TempDir dir;
    ConfigStore store{dir / "Tessaran"};
    test::FakeProcessRunner runner;
    test::FakeAutoStart autoStart;
    test::FakeLaunchDiscovery discovery;
    boost::asio::io_context io;
    std::unique_ptr<platform::LaunchTargetStarter> starter =
        platform::makeWindowsLaunchTargetStarter(runner);
    actions::Launcher launcher{store, discovery, *starter};
    actions::PhoneCatalog catalog{store, io.get_executor(), std::make_shared<NoIcons>()};
    RouteTable routes{RouteServices{
        store, runner, autoStart, [] { return std::vector<std::string>{}; },
        platform::windowsPowerCommand, nullptr, nullptr, &discovery, &launcher, &catalog}};

    // Runs the dispatched coroutine on io until it ends, so the effects are in place when this
    // returns. An exception from the route comes out here, which the wrong-type test relies on.
    http::Response call(const std::string& route) {
        return test::runUntilDone(io, routes.dispatch(route));
    }
    // Writes to the store directly instead of through a route. This adds no log line, so tests can
    // compare the whole log with just what their routes wrote.
    void save(std::vector<LaunchItem> items) {
        test::runUntilDone(io, actions::saveLaunchItems(store, std::move(items)));
    }
    // The launcher skips file targets that do not exist, so a test that expects a start needs a
    // real file; its content plays no part.
    std::string existingFile(const std::string& name) {
        test::writeFile(dir / name, "shortcut");
        return (dir / name).string();
    }
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        for (const auto& entry : readLogs(store)) {
            lines.push_back(entry.level + " " + entry.message);
        }
        return lines;
    }
    // Comparing the raw text shows a change anywhere in the file, not just in the parts a reader
    // function would parse.
    std::string storedText() { return test::readFile(store.configFile()); }
};

TEST_F(LaunchRoutesTest, DiscoverSavesTheMergedLibraryAndReportsTheCount) {
    save({item("aaaaaaaaaaaa", "Notes", {"C:\\notes.txt"})});
    discovery.found = {item("bbbbbbbbbbbb", "Steam", {"C:\\Steam.lnk"}, "discovered"),
                       item("cccccccccccc", "Alpha", {"C:\\Alpha.lnk"}, "discovered")};
    // The answer counts what discovery found, which is 2, while the library afterwards holds 3:
    // the manual Notes entry survives the merge next to Steam and Alpha.
    const auto answer = call("discover");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"discovered":2})");
    EXPECT_EQ(actions::readLaunchItems(store).size(), 3u);
    EXPECT_EQ(logLines(), std::vector<std::string>{"INFO Automatic discovery: 2 apps"});
}

TEST_F(LaunchRoutesTest, CatalogNeverRevealsPaths) {
    save({item("aaaaaaaaaaaa", "Notes", {"C:\\secret\\notes.lnk"})});
    const auto answer = call("catalog");
    EXPECT_EQ(answer.status, 200);
    // The stored item has one path, yet the answer lists none. The key stays in place with an
    // empty array, so the shape of an item does not change.
    EXPECT_EQ(answer.body,
              R"({"items":[{"id":"aaaaaaaaaaaa","name":"Notes","paths":[],"minimized":true,)"
              R"("source":"manual"}]})");
}

TEST_F(LaunchRoutesTest, StatusAndModesCountWhatIsStored) {
    save({item("aaaaaaaaaaaa", "Notes", {})});
    // The item is saved beforehand because a collection that names an unknown item id is refused.
    // The assert stops the test here, as the counts below mean nothing without a stored
    // collection.
    ASSERT_EQ(
        call("mode-upsert/" +
             routeData(R"({"id":"0123456789ab","name":"Evening","itemIds":["aaaaaaaaaaaa"]})"))
            .status,
        200);
    EXPECT_EQ(call("status").body,
              R"({"ready":true,"catalogCount":1,"modeCount":1,"agentVersion":"2.7.26"})");
    const auto modes = Json::parse(call("modes").body);
    ASSERT_EQ(modes["modes"].size(), 1u);
    EXPECT_EQ(modes["modes"][0]["name"], "Evening");
    // The request gave no delay, so the 2 is filled in on the way to storage or back.
    EXPECT_EQ(modes["modes"][0]["startupDelaySeconds"], 2);
}

TEST_F(LaunchRoutesTest, ModeUpsertAnswersEachKindOfRefusal) {
    save({item("aaaaaaaaaaaa", "Notes", {})});
    struct Case {
        std::string route;
        int status;
        std::string body;
    };
    // The first case succeeds, so the refusals that follow run against a file that already holds a
    // collection. Next come segments that fail while being decoded or parsed: bad base64, an array
    // instead of an object, cut-off JSON, bytes that are not UTF-8, and a numeric id. The last
    // five are well-formed JSON whose values are refused, such as a blank name or an item id the
    // library lacks.
    const std::vector<Case> cases = {
        {"mode-upsert/" + routeData(R"({"id":"0123456789ab","name":"Evening"})"), 200,
         R"({"saved":"0123456789ab"})"},
        {"mode-upsert/!!!", 400, ""},
        {"mode-upsert/" + routeData("[1,2]"), 400, ""},
        {"mode-upsert/" + routeData("{\"id\":"), 400, ""},
        {"mode-upsert/" + base64::encodeUrl(std::string("\xff\xfe")), 400, ""},
        {"mode-upsert/" + routeData(R"({"id":12,"name":"Evening"})"), 400, ""},
        // Collections that fail their checks get the same empty 400; no sentence goes out.
        {"mode-upsert/" + routeData(R"({"id":"0123456789ab","name":"  "})"), 400, ""},
        {"mode-upsert/" +
             routeData(R"({"id":"0123456789ab","name":"E","itemIds":["bbbbbbbbbbbb"]})"),
         400, ""},
        {"mode-upsert/" + routeData(R"({"id":"0123456789ab","name":"E","actions":)"
                                    R"([{"id":"0123456789ab","type":"wait","value":"601"}]})"),
         400, ""},
        {"mode-upsert/" + routeData(R"({"id":"0123456789ab","name":"E","actions":)"
                                    R"([{"id":"0123456789ab","type":"url","value":"file:///x"}]})"),
         400, ""},
        {"mode-upsert/" + routeData(R"({"id":"0123456789ab","name":"E","actions":)"
                                    R"([{"id":"0123456789ab","type":"run","value":""}]})"),
         400, ""},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, because the successful first case changes the file. A refusal
        // has to leave the text exactly as it was just before that call.
        const auto before = storedText();
        const auto answer = call(c.route);
        EXPECT_EQ(answer.status, c.status) << c.route;
        EXPECT_EQ(answer.body, c.body) << c.route;
        if (c.status != 200) {
            EXPECT_EQ(storedText(), before) << c.route;
        }
    }
    // Eleven requests leave one line, so the ten refusals write nothing to the log either.
    EXPECT_EQ(logLines(), std::vector<std::string>{"INFO Collection saved: Evening"});
}

TEST_F(LaunchRoutesTest, ModeDeleteRemovesAndRefusesBadIdentifiers) {
    ASSERT_EQ(call("mode-upsert/" + routeData(R"({"id":"0123456789ab","name":"Evening"})")).status,
              200);
    // An identifier that is not twelve lower-case hex digits is refused with an empty 400, before
    // the real deletion below.
    EXPECT_EQ(call("mode-delete/XYZ").status, 400);
    EXPECT_EQ(call("mode-delete/XYZ").body, "");
    const auto answer = call("mode-delete/0123456789ab");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"deleted":true})");
    EXPECT_TRUE(actions::readModes(store).empty());
    // The setup request has already logged its save, so the deletion is looked for in the last
    // line.
    EXPECT_EQ(logLines().back(), "INFO Launch collection deleted");
}

TEST_F(LaunchRoutesTest, OpenUrlStartsOnlySafeLinks) {
    // Three reasons for refusal: a scheme that is not a web link, a user name in front of the
    // host, and a segment that does not decode. The check on runner.detached then shows that none
    // of them got as far as a start.
    EXPECT_EQ(call("open-url/" + routeData("javascript:alert(1)")).status, 400);
    EXPECT_EQ(call("open-url/" + routeData("https://user@example.com/")).status, 400);
    EXPECT_EQ(call("open-url/%%%").status, 400);
    EXPECT_TRUE(runner.detached.empty());

    const auto answer = call("open-url/" + routeData("https://example.com/a?b=c&d=e"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "");
    ASSERT_EQ(runner.detached.size(), 1u);
    EXPECT_EQ(runner.detached[0].program, "rundll32.exe");
    // The link arrives as a single argument with its ampersand intact, since no command shell
    // reads it on the way.
    EXPECT_EQ(runner.detached[0].args, (std::vector<std::string>{"url.dll,FileProtocolHandler",
                                                                 "https://example.com/a?b=c&d=e"}));
    EXPECT_EQ(logLines(), std::vector<std::string>{"INFO Opened link from launch collection"});
}

TEST_F(LaunchRoutesTest, LaunchAnswersTheCountOrTheRefreshedLibraryText) {
    const auto notes = existingFile("notes.lnk");
    // One item with two targets, a file and a link. The route reports started targets rather than
    // items, hence 2 for a single id.
    save({item("aaaaaaaaaaaa", "Notes", {notes, "https://example.com/"})});
    const auto launched = call("launch/aaaaaaaaaaaa");
    EXPECT_EQ(launched.status, 200);
    EXPECT_EQ(launched.body, R"({"launched":2})");
    // A manual item with a target that can be started needs no discovery run first.
    EXPECT_EQ(discovery.runs, 0);

    // An id that is not in the library gives 404 with a plain sentence for the user, not a JSON
    // count of 0.
    const auto gone = call("launch/bbbbbbbbbbbb");
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.body,
              "This app is no longer installed or its shortcut changed. The library was refreshed "
              "automatically.");
}

TEST_F(LaunchRoutesTest, LaunchSelectedKeepsOnlyWellFormedIds) {
    const auto notes = existingFile("notes.lnk");
    save({item("aaaaaaaaaaaa", "Notes", {notes}), item("cccccccccccc", "Other", {notes})});
    // The first id is too short and the third is in upper case. The library does hold
    // cccccccccccc, so one start instead of two shows that case is not folded to make an id fit.
    const auto answer = call("launch-selected/abc,aaaaaaaaaaaa,CCCCCCCCCCCC");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"launched":1})");
    ASSERT_EQ(runner.detached.size(), 1u);

    // Here the filter leaves nothing, which gets the same 404 as a failed single launch but with
    // the wording for several apps.
    const auto none = call("launch-selected/AAAAAAAAAAAA");
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(none.body,
              "None of the selected apps are installed. The library was refreshed automatically.");
}

// The stored log is not a list, so every log line fails: the work and its answer stand.
TEST_F(LaunchRoutesTest, AFailedLogWriteKeepsTheDecidedAnswer) {
    const auto notes = existingFile("notes.lnk");
    // Written before save(), because writeFile replaces the whole file; the save then adds the
    // library and leaves the odd logs value alone.
    test::writeFile(store.configFile(), R"({"logs":"x"})");
    save({item("aaaaaaaaaaaa", "Notes", {notes})});
    discovery.found = {item("bbbbbbbbbbbb", "Alpha", {"https://example.com/alpha"}, "discovered")};
    struct Case {
        std::string route;
        int status;
        std::string body;
    };
    // The order matters, as the cases share one store. The discover case adds bbbbbbbbbbbb, which
    // launch-selected needs later, and the upsert creates the collection that the next case
    // deletes.
    const std::vector<Case> cases = {
        {"discover", 200, R"({"discovered":1})"},
        {"mode-upsert/" + routeData(R"({"id":"0123456789ab","name":"Evening"})"), 200,
         R"({"saved":"0123456789ab"})"},
        {"mode-delete/0123456789ab", 200, R"({"deleted":true})"},
        {"open-url/" + routeData("https://example.com/"), 200, ""},
        {"launch/aaaaaaaaaaaa", 200, R"({"launched":1})"},
        {"launch-selected/aaaaaaaaaaaa,bbbbbbbbbbbb", 200, R"({"launched":2})"},
        {"launch/cccccccccccc", 404,
         "This app is no longer installed or its shortcut changed. The library was refreshed "
         "automatically."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        http::Response answer;
        ::testing::internal::CaptureStderr();
        // Catching here makes sure the capture below is ended even if a route throws. GoogleTest
        // allows one stderr capture at a time, so leaving it open would break the next pass.
        try {
            answer = call(c.route);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped: " << e.what();
        }
        const std::string debug = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        // The log failure is reported on stderr instead of in the answer, once per route at least,
        // so it does not vanish.
        EXPECT_NE(debug.find("The stored agent log is not a list."), std::string::npos) << debug;
    }
    // One start from open-url, one from launch and two from launch-selected; the 404 adds none.
    EXPECT_EQ(runner.detached.size(), 4u);
    EXPECT_EQ(Json::parse(storedText())["logs"], "x");
}

TEST_F(LaunchRoutesTest, AStoredEntryOfTheWrongTypeFailsTheRouteAndKeepsTheFile) {
    // The id is a number where a string is expected. Reading it throws, and the exception passes
    // through dispatch instead of turning into an answer or an empty library that could be saved
    // over the file.
    test::writeFile(store.configFile(), R"({"launchItems":[{"id":1,"name":"x"}],"modes":[]})");
    const auto before = storedText();
    EXPECT_THROW(call("status"), std::exception);
    EXPECT_THROW(call("catalog"), std::exception);
    EXPECT_THROW(call("launch/aaaaaaaaaaaa"), std::exception);
    EXPECT_EQ(storedText(), before);
}

TEST(LaunchRoutesWithoutServices, AnswerNotAvailable) {
    test::TempDir dir;
    ConfigStore store{dir / "Tessaran"};
    test::FakeProcessRunner runner;
    test::FakeAutoStart autoStart;
    boost::asio::io_context io;
    // The trailing pointers for discovery, launcher and catalog are left out, unlike in the
    // fixture above.
    RouteTable routes{RouteServices{store, runner, autoStart,
                                    [] { return std::vector<std::string>{}; },
                                    platform::windowsPowerCommand}};
    // The id is well formed and aGk decodes to "hi", so the 501 comes from the absent services and
    // not from a malformed segment.
    for (const char* route : {"catalog", "discover", "launch/aaaaaaaaaaaa", "open-url/aGk"}) {
        EXPECT_EQ(test::runUntilDone(io, routes.dispatch(route)).status, 501) << route;
    }
}

}  // namespace
}  // namespace tessaran::agent
