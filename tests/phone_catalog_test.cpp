/*
 * Exercises the launch library as the phone sees it and the icon extraction that fills it in. A
 * catalog read returns what the config store holds at that moment and starts a background batch of
 * at most 24 items; the answers go into the store and show up in a later read. The catalog tests
 * use an extractor they can hold, fail or hook, while the extractor tests drive the PowerShell and
 * desktop entry versions through a fake process runner or file system. Background work advances
 * only while the io_context runs, so tests settle before they check the store.
 */
#include "app/library/phone_catalog.hpp"
#include "app/core/base64.hpp"
#include "app/library/launch_library.hpp"
#include "support/async.hpp"
#include "support/fake_file_system.hpp"
#include "support/fake_process_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tessaran::actions {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// Pads to twelve digits, so 24 becomes "000000000024"; the thirteenth byte is for the terminator.
std::string idOf(int i) {
    char id[13];
    std::snprintf(id, sizeof id, "%012d", i);
    return id;
}

std::vector<LaunchItem> libraryOf(int count) {
    std::vector<LaunchItem> items;
    for (int i = 0; i < count; ++i) {
        LaunchItem item;
        item.id = idOf(i);
        item.name = "App " + std::to_string(i);
        item.paths = {"C:\\Apps\\App" + std::to_string(i) + ".lnk"};
        items.push_back(item);
    }
    return items;
}

// Counts items whose icon is set at all. An empty string counts as well, because the optional is
// tested and not its content.
std::size_t withIcon(const std::vector<LaunchItem>& items) {
    return static_cast<std::size_t>(std::count_if(
        items.begin(), items.end(), [](const LaunchItem& item) { return item.iconPngBase64; }));
}

// Answers "icon-<id>" for every item, after an optional hook and optionally only when released.
class FakeExtractor final : public IconExtractor {
public:
    explicit FakeExtractor(asio::io_context& io) : gate_(io) {}

    asio::awaitable<std::map<std::string, std::string>> extractIcons(
        std::vector<LaunchItem> items) override {
        // The ids are recorded before any wait or failure, so `requests` also counts batches that
        // are still held or that end in an exception.
        std::vector<std::string> ids;
        for (const auto& item : items) {
            ids.push_back(item.id);
        }
        requests.push_back(ids);
        if (holdUntilReleased) {
            // A timer set to the latest possible time does not fire by itself, so the wait ends
            // through `release`. Cancelling completes it with an error code, which is redirected
            // into `ignored` because it would otherwise be thrown here.
            gate_.expires_at(asio::steady_timer::time_point::max());
            boost::system::error_code ignored;
            co_await gate_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        }
        // Runs after the request was taken and before the answer is returned, so whatever the hook
        // saves lands between the catalog's choice of items and its write-back.
        if (meanwhile) {
            meanwhile();
        }
        if (failure) {
            throw std::runtime_error("The icon script failed.");
        }
        std::map<std::string, std::string> icons;
        for (const auto& id : ids) {
            icons[id] = "icon-" + id;
        }
        // An answer for an item that was not asked for must not be taken.
        if (std::find(ids.begin(), ids.end(), idOf(29)) == ids.end()) {
            // With a library of 30, the first batch asks for ids 0 to 23, so this adds an answer
            // for item 29, which is in the store but was not requested. A write-back that took
            // every id it knows would give that item the wrong icon.
            icons[idOf(29)] = "unrequested";
        }
        co_return icons;
    }

    // Ends only a wait that has already begun; a call made before the batch reaches the gate has
    // no effect, and the batch would then stay held.
    void release() { gate_.cancel(); }

    bool holdUntilReleased = false;
    bool failure = false;
    std::function<void()> meanwhile;
    std::vector<std::vector<std::string>> requests;

private:
    asio::steady_timer gate_;
};

// Wires a real store in a temporary directory to a catalog with the fake extractor. Members are
// built in declaration order, so `io`, `store` and `extractor` have to stay above `catalog`, which
// is constructed from them.
struct CatalogFixture : ::testing::Test {
    asio::io_context io;
    test::TempDir dir;
    agent::ConfigStore store{dir.path()};
    std::shared_ptr<FakeExtractor> extractor = std::make_shared<FakeExtractor>(io);
    PhoneCatalog catalog{store, io.get_executor(), extractor};

    // Overwrites the whole config, so a test that calls this again starts from just these items
    // and an empty list of modes.
    void save(const std::vector<LaunchItem>& items) {
        Json config = {{"modes", Json::array()}};
        putLaunchItems(config, items);
        store.writeConfig(config);
    }
    // Runs whatever the catalog started in the background until it is done.
    void settle() {
        // An io_context that ran out of work stays stopped, and a further run would return at once
        // without this restart. The ten seconds are an upper limit; the run returns earlier when
        // no work is left.
        io.restart();
        io.run_for(10s);
    }
};

TEST_F(CatalogFixture, BatchesAdvanceThroughTheLibrary24AtATime) {
    save(libraryOf(30));

    // The read hands back the library as it was before the batch it starts, hence 30 items and no
    // icons yet.
    const auto first = catalog.readPhoneCatalog();
    ASSERT_EQ(first.size(), 30u);
    EXPECT_EQ(withIcon(first), 0u);
    for (const auto& entry : phoneCatalogEntries(first)) {
        // An item without an icon leaves the key out of its entry; it is not sent as null or as an
        // empty string.
        EXPECT_FALSE(entry.contains("iconPngBase64"));
    }

    settle();
    // Reads the store directly, because another catalog read would start the next batch.
    auto library = readLaunchItems(store);
    EXPECT_EQ(withIcon(library), 24u);
    EXPECT_EQ(library[0].iconPngBase64, "icon-" + idOf(0));
    EXPECT_EQ(library[23].iconPngBase64, "icon-" + idOf(23));
    EXPECT_FALSE(library[24].iconPngBase64.has_value());
    EXPECT_FALSE(library[29].iconPngBase64.has_value());
    ASSERT_EQ(extractor->requests.size(), 1u);
    EXPECT_EQ(extractor->requests[0].size(), 24u);

    // This one call shows the 24 icons of the first batch and also starts the second, which covers
    // the remaining 30 - 24 = 6 items.
    EXPECT_EQ(withIcon(catalog.readPhoneCatalog()), 24u);
    settle();
    library = readLaunchItems(store);
    EXPECT_EQ(withIcon(library), 30u);
    ASSERT_EQ(extractor->requests.size(), 2u);
    // The second batch picks up at index 24, so items that already have an answer are not asked
    // for again.
    EXPECT_EQ(extractor->requests[1].front(), idOf(24));
    EXPECT_EQ(extractor->requests[1].size(), 6u);

    // Everything tried: no further batch.
    EXPECT_EQ(withIcon(catalog.readPhoneCatalog()), 30u);
    settle();
    EXPECT_EQ(extractor->requests.size(), 2u);
    // Item 29 was really requested this time, so it carries its own icon and not the stray answer
    // of the first batch.
    EXPECT_EQ(readLaunchItems(store)[29].iconPngBase64, "icon-" + idOf(29));
}

TEST_F(CatalogFixture, ASecondRequestWhileABatchRunsStartsNoOther) {
    save(libraryOf(3));
    extractor->holdUntilReleased = true;

    // Called for its side effect, the background batch; the returned library is not needed here.
    catalog.readPhoneCatalog();
    for (int i = 0; i < 5; ++i) {
        // Short turns of the event loop bring the batch as far as the closed gate. `settle` would
        // not do, as it would spend its full ten seconds on a batch that cannot finish.
        test::pump(io, 5ms);
    }
    ASSERT_TRUE(catalog.batchRunning());
    EXPECT_EQ(catalog.readPhoneCatalog().size(), 3u);
    // Has to return without waiting for the running batch: the gate is still closed, so a call
    // that queued behind it would not complete.
    test::runUntilDone(io, catalog.cachePhoneCatalogIcons(libraryOf(3)));
    EXPECT_EQ(extractor->requests.size(), 1u);

    extractor->release();
    settle();
    EXPECT_FALSE(catalog.batchRunning());
    EXPECT_EQ(extractor->requests.size(), 1u);
    EXPECT_EQ(withIcon(readLaunchItems(store)), 3u);
}

// The extractor's exception stays inside the batch: the awaiting caller sees a normal return, and
// the running flag is cleared. The items do not count as tried, so the same two are requested
// again, which makes two requests in total.
TEST_F(CatalogFixture, AFailedBatchChangesNothingAndIsTriedAgain) {
    save(libraryOf(2));
    const auto before = test::readFile(store.configFile());
    extractor->failure = true;

    test::runUntilDone(io, catalog.cachePhoneCatalogIcons(libraryOf(2)));

    // Comparing the file's text also catches a write-back that would leave partial or empty icons
    // behind.
    EXPECT_EQ(test::readFile(store.configFile()), before);
    EXPECT_FALSE(catalog.batchRunning());
    extractor->failure = false;
    test::runUntilDone(io, catalog.cachePhoneCatalogIcons(libraryOf(2)));
    EXPECT_EQ(withIcon(readLaunchItems(store)), 2u);
    EXPECT_EQ(extractor->requests.size(), 2u);
}

// The write-back has to merge by id into the library as it is after extraction, not save the copy
// it started with. Of the three requested items, App 0 keeps the icon it gained meanwhile, App 1
// stays removed, App 2 receives its icon at its new index 1, and the added item has none because
// it was not requested.
TEST_F(CatalogFixture, ChangesSavedMeanwhileSurviveTheWriteBack) {
    auto items = libraryOf(3);
    save(items);
    extractor->meanwhile = [this] {
        // The window edits the library while PowerShell runs.
        auto library = readLaunchItems(store);
        library.erase(library.begin() + 1);        // App 1 removed
        // Index 0 is still App 0, since the erase above moved only the items behind App 1.
        library[0] = library[0].withIcon("kept");  // App 0 got an icon another way
        LaunchItem added;
        added.id = "newnewnewnew";
        added.name = "New";
        library.push_back(added);
        // Starts from the current config so that just the items and the modes change. The modes
        // are edited too, to show that the write-back preserves keys outside the library.
        Json config = store.readConfig();
        putLaunchItems(config, library);
        config["modes"] = Json::array({{{"id", "m1"}}});
        store.writeConfig(config);
    };

    test::runUntilDone(io, catalog.cachePhoneCatalogIcons(items));

    const auto library = readLaunchItems(store);
    ASSERT_EQ(library.size(), 3u);
    EXPECT_EQ(library[0].iconPngBase64, "kept");
    EXPECT_EQ(library[1].id, idOf(2));
    EXPECT_EQ(library[1].iconPngBase64, "icon-" + idOf(2));
    EXPECT_EQ(library[2].id, "newnewnewnew");
    EXPECT_FALSE(library[2].iconPngBase64.has_value());
    EXPECT_EQ(store.readConfig()["modes"], Json::array({{{"id", "m1"}}}));
}

// Three icon states are covered: unset leaves the key out, empty is kept as an empty string, and a
// real value is passed on. Paths become an empty array in each entry, so locations on the PC do
// not reach the phone. The dump is compared as text, which fixes the key order as well.
TEST(PhoneCatalogEntries, NeverCarryPathsAndKeepEmptyIcons) {
    auto items = libraryOf(3);
    items[1] = items[1].withIcon("");
    items[2] = items[2].withIcon("iVBORw0KGgo=");
    items[2].minimized = false;
    items[2].source = "discovered";

    const auto entries = phoneCatalogEntries(items);

    EXPECT_EQ(
        entries.dump(),
        R"([{"id":"000000000000","name":"App 0","paths":[],"minimized":true,"source":"manual"},)"
        R"({"id":"000000000001","name":"App 1","paths":[],"minimized":true,"source":"manual","iconPngBase64":""},)"
        R"({"id":"000000000002","name":"App 2","paths":[],"minimized":false,"source":"discovered","iconPngBase64":"iVBORw0KGgo="}])");
}

// Throws the runner's time-out, as the real runner does after ending the process.
class TimingOutRunner final : public platform::ProcessRunner {
public:
    asio::awaitable<platform::ProcessResult> run(platform::ProcessSpec) override {
        throw platform::ProcessTimeout("The icon script took too long.");
        // Not reached, but a co_return is what makes this function a coroutine. The exception
        // therefore surfaces where the result is awaited, as with a real run, and not at the call
        // itself.
        co_return platform::ProcessResult{};
    }
    void startDetached(platform::ProcessSpec) override {}
};

TEST(PowerShellIconExtractor, RunsTheIconScriptWithTheRequestOnStandardInput) {
    asio::io_context io;
    test::FakeProcessRunner runner;
    // Covers three kinds of value at once: text is taken, an empty string is kept as an answer,
    // and the number for "c" is dropped. The trailing line break must not disturb the parsing.
    runner.willReturn({0, "{\"a\":\"iVBOR\",\"b\":\"\",\"c\":5}\r\n", ""});
    auto extractor = makePowerShellIconExtractor(runner);
    LaunchItem a;
    a.id = "a";
    // The variable is passed on unexpanded; the script expands it itself, as one of the fragments
    // below requires.
    a.paths = {"%PUBLIC%\\Desktop\\Zoom.lnk", "C:\\Zoom.exe"};
    LaunchItem b;
    b.id = "b";
    b.paths = {"shell:AppsFolder\\Calc!App"};

    const auto icons = test::runUntilDone(io, extractor->extractIcons({a, b}));

    EXPECT_EQ(icons, (std::map<std::string, std::string>{{"a", "iVBOR"}, {"b", ""}}));
    ASSERT_EQ(runner.calls.size(), 1u);
    const auto& spec = runner.calls[0];
    EXPECT_EQ(spec.program, "powershell.exe");
    ASSERT_EQ(spec.args.size(), 4u);
    EXPECT_EQ(spec.args[0], "-NoProfile");
    EXPECT_EQ(spec.args[1], "-NonInteractive");
    EXPECT_EQ(spec.args[2], "-Command");
    EXPECT_EQ(spec.args[3], iconScript());
    // Only the id and the paths are sent. They travel on standard input, so paths do not have to
    // be quoted for the command line, whose last argument is the unchanged script.
    EXPECT_EQ(spec.standardInput,
              R"([{"id":"a","paths":["%PUBLIC%\\Desktop\\Zoom.lnk","C:\\Zoom.exe"]},)"
              R"({"id":"b","paths":["shell:AppsFolder\\Calc!App"]}])");
    EXPECT_EQ(spec.timeLimit, std::chrono::milliseconds(30s));
    EXPECT_TRUE(spec.env.empty());
    EXPECT_EQ(spec.outputEncoding, platform::ChildOutputEncoding::Utf8);

    const auto& script = iconScript();
    // The script is not executed here, so fragments stand in for its behaviour: UTF-8 in both
    // directions, the icon handle destroyed in a finally block, shell and steam targets skipped,
    // and the search ended at the first path that yields an icon.
    for (const std::string part : {
             "$ErrorActionPreference = 'Stop'",
             "[Console]::InputEncoding = $utf8",
             "[Console]::OutputEncoding = $utf8",
             "New-Object System.Text.UTF8Encoding $false",
             "Add-Type -AssemblyName System.Drawing",
             "public static class QuillarnoIcon",
             "public static string Read(string path)",
             "[DllImport(\"shell32.dll\", CharSet = CharSet.Unicode)]",
             "SHGetFileInfo(path, 0, ref info, (uint)Marshal.SizeOf(info), 0x100)",
             "public IntPtr hIcon;",
             "public int iIcon;",
             "public uint dwAttributes;",
             "SizeConst = 260)]\n        public string szDisplayName;",
             "SizeConst = 80)]\n        public string szTypeName;",
             "Icon.FromHandle(info.hIcon)",
             "ImageFormat.Png",
             "Convert.ToBase64String",
             "} finally {\n            DestroyIcon(info.hIcon);",
             "[Console]::In.ReadToEnd()",
             "[Environment]::ExpandEnvironmentVariables([string]$target)",
             "if ($path -match '^(shell|steam):') { continue }",
             "if ($icon -ne '') { break }",
             "ConvertTo-Json -InputObject $icons -Compress",
         }) {
        EXPECT_NE(script.find(part), std::string::npos) << part;
    }
}

// Each result must make the extraction throw, not return an empty map, since the catalog would
// take an empty map for a successful run. The first case has usable JSON, so the exit code alone
// must be enough to reject it.
TEST(PowerShellIconExtractor, UnusableRunsFail) {
    const std::vector<std::pair<std::string, platform::ProcessResult>> cases = {
        {"exit code 1", {1, R"({"a":""})", "boom"}}, {"blank", {0, "  \r\n", ""}},
        {"not an object", {0, R"(["a"])", ""}},      {"not JSON", {0, "Add-Type : error", ""}},
        {"not UTF-8", {0, "{\"a\":\"\xff\"}", ""}},
    };
    LaunchItem a;
    a.id = "a";
    for (const auto& [what, result] : cases) {
        asio::io_context io;
        test::FakeProcessRunner runner;
        runner.willReturn(result);
        auto extractor = makePowerShellIconExtractor(runner);
        EXPECT_ANY_THROW(test::runUntilDone(io, extractor->extractIcons({a}))) << what;
    }
    asio::io_context io;
    TimingOutRunner slow;
    // The time-out has to arrive with its own type, so a wrapper that turned it into a general
    // error would break this check.
    EXPECT_THROW(test::runUntilDone(io, makePowerShellIconExtractor(slow)->extractIcons({a})),
                 platform::ProcessTimeout);
}

// Joins the real extractor to the catalog. Exit code 1 comes with "{}", an acceptable shape, and
// exit code 0 with "[]", a wrong one, so each round fails for a single reason.
TEST(PowerShellIconExtractor, FailuresLeaveTheCatalogUnchanged) {
    for (const int exitCode : {1, 0}) {
        asio::io_context io;
        test::TempDir dir;
        agent::ConfigStore store(dir.path());
        Json config = Json::object();
        putLaunchItems(config, libraryOf(2));
        store.writeConfig(config);
        const auto before = test::readFile(store.configFile());
        test::FakeProcessRunner runner;
        runner.willReturn({exitCode, exitCode == 0 ? "[]" : "{}", ""});
        PhoneCatalog catalog(store, io.get_executor(), makePowerShellIconExtractor(runner));

        test::runUntilDone(io, catalog.cachePhoneCatalogIcons(libraryOf(2)));

        // Proves that the script was started; otherwise an unchanged file could simply mean that
        // nothing was attempted.
        EXPECT_EQ(runner.calls.size(), 1u);
        EXPECT_EQ(test::readFile(store.configFile()), before) << exitCode;
        EXPECT_FALSE(catalog.batchRunning());
    }
    asio::io_context io;
    test::TempDir dir;
    agent::ConfigStore store(dir.path());
    store.writeConfig(Json::object());
    TimingOutRunner slow;
    PhoneCatalog catalog(store, io.get_executor(), makePowerShellIconExtractor(slow));
    // A time-out is handled like the other failures: it does not escape to the caller, and the
    // config stays as it was.
    test::runUntilDone(io, catalog.cachePhoneCatalogIcons(libraryOf(1)));
    EXPECT_EQ(store.readConfig(), Json::object());
}

TEST(PowerShellIconExtractor, AStoreAppGetsTheEmptyIconInTheCatalog) {
    asio::io_context io;
    test::TempDir dir;
    agent::ConfigStore store(dir.path());
    LaunchItem calc;
    calc.id = "cccccccccccc";
    calc.name = "Calculator";
    calc.paths = {"shell:AppsFolder\\Calc!App"};
    Json config = Json::object();
    putLaunchItems(config, {calc});
    store.writeConfig(config);
    test::FakeProcessRunner runner;
    // An empty string is a valid answer meaning that there is no icon. It is stored as such and
    // must reach the phone entry as an empty string, not as a missing key.
    runner.willReturn({0, R"({"cccccccccccc":""})", ""});
    PhoneCatalog catalog(store, io.get_executor(), makePowerShellIconExtractor(runner));

    test::runUntilDone(io, catalog.cachePhoneCatalogIcons(readLaunchItems(store)));

    const auto entries = phoneCatalogEntries(catalog.readPhoneCatalog());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["iconPngBase64"], "");
    EXPECT_EQ(entries[0]["paths"], Json::array());
    EXPECT_EQ(runner.calls.size(), 1u) << "an item tried once is not tried again";
}

// The eight-byte PNG signature followed by filler: enough to be recognised as a PNG by its first
// bytes, though not a picture that could be decoded.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "image";

// One row of the table below: the targets of an item and the file its icon has to come from.
struct IconCase {
    std::string what;
    std::vector<std::string> targets;
    std::string icon;  // the file whose bytes the icon holds; empty for no icon
};

// Runs a table of desktop entries and other targets against a fake Linux file system. It covers
// the lookup order as well as the files that must be turned down: vector images, wrong content,
// oversized files and names that are really paths.
TEST(DesktopEntryIconExtractor, FindsThePngThatTheEntryNames) {
    auto fs = std::make_shared<test::FakeFileSystem>('/');
    const auto entry = [&](const std::string& path, const std::string& icon) {
        fs->addFile(path, "[Desktop Entry]\nType=Application\nName=X\nIcon=" + icon + "\n");
    };
    // Appends the file's own path to its content, so the encoded result shows which file was read.
    const auto png = [&](const std::string& path) { fs->addFile(path, kPng + path); };
    png("/icons/absolute.png");
    png("/usr/share/icons/hicolor/48x48/apps/editor.png");
    png("/usr/share/icons/hicolor/256x256/apps/editor.png");
    // The home directory offers 64x64 and the system one 48x48 and 256x256. The expected 256x256
    // shows that size counts for more than the directory it lies in.
    png("/home/ann/.local/share/icons/hicolor/64x64/apps/editor.png");
    png("/usr/share/pixmaps/legacy.png");
    png("/home/ann/.local/share/icons/hicolor/128x128/apps/steam_icon_570.png");
    fs->addFile("/usr/share/icons/hicolor/scalable/apps/vector.svg", "<svg/>");
    fs->addFile("/usr/share/icons/hicolor/48x48/apps/fake.png", "not a png");
    // Exceeds the limit by the length of `kPng`, and it starts with a valid signature, so size is
    // the only reason to refuse it.
    fs->addFile("/usr/share/icons/hicolor/48x48/apps/huge.png",
                kPng + std::string(kMaxIconFileBytes, 'x'));
    entry("/apps/absolute.desktop", "/icons/absolute.png");
    entry("/apps/editor.desktop", "editor");
    entry("/apps/legacy.desktop", "legacy.png");
    entry("/apps/vector.desktop", "vector");
    entry("/apps/fake.desktop", "fake");
    entry("/apps/huge.desktop", "huge");
    // Three steps up from /usr/share/pixmaps lead to the root, so simply joining this name and
    // adding ".png" would find the existing /icons/absolute.png.
    entry("/apps/escape.desktop", "../../../icons/absolute");
    entry("/apps/none.desktop", "");
    entry("/apps/svgpath.desktop", "/usr/share/icons/hicolor/scalable/apps/vector.svg");

    const std::vector<IconCase> cases = {
        {"absolute PNG path", {"/apps/absolute.desktop"}, "/icons/absolute.png"},
        {"the largest theme size wins",
         {"/apps/editor.desktop"},
         "/usr/share/icons/hicolor/256x256/apps/editor.png"},
        {"pixmaps last", {"/apps/legacy.desktop"}, "/usr/share/pixmaps/legacy.png"},
        {"Steam's own icon of a game",
         {"steam://rungameid/570"},
         "/home/ann/.local/share/icons/hicolor/128x128/apps/steam_icon_570.png"},
        {"vector only", {"/apps/vector.desktop"}, ""},
        {"not a PNG", {"/apps/fake.desktop"}, ""},
        {"too large", {"/apps/huge.desktop"}, ""},
        {"a name is not a path", {"/apps/escape.desktop"}, ""},
        {"no icon key", {"/apps/none.desktop"}, ""},
        {"absolute SVG", {"/apps/svgpath.desktop"}, ""},
        {"store-like and missing targets", {"shell:AppsFolder\\x", "/apps/missing.desktop"}, ""},
        {"first target with an icon",
         {"/apps/vector.desktop", "/apps/absolute.desktop"},
         "/icons/absolute.png"},
        {"not an entry", {"/icons/absolute.png"}, ""},
    };
    asio::io_context io;
    // HOME is what leads to /home/ann/.local/share, where the Steam icon of the table lies.
    auto extractor =
        makeDesktopEntryIconExtractor(test::fixedEnvironment({{"HOME", "/home/ann"}}), fs);
    std::vector<LaunchItem> items;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        LaunchItem item;
        // The table index serves as the id, which lets one call handle the whole table and still
        // ties each answer to its row.
        item.id = std::to_string(i);
        item.paths = cases[i].targets;
        items.push_back(item);
    }

    const auto icons = test::runUntilDone(io, extractor->extractIcons(items));

    // Items without an icon must be answered too, with an empty string, so the number of answers
    // equals the number of rows and `at` below finds each id.
    ASSERT_EQ(icons.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto want = c.icon.empty() ? std::string() : base64::encode(kPng + c.icon);
        EXPECT_EQ(icons.at(std::to_string(i)), want) << c.what;
    }
}

}  // namespace
}  // namespace tessaran::actions
