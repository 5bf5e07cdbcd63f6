/*
 * Runs the Windows and Linux searches for launchable programs against fakes, and checks the
 * manifest, desktop entry and file system code beneath them. A search test fills a fake file
 * system, sets environment variables and, for Windows, prepares a PowerShell answer; discover()
 * then builds a fresh discovery and runs its coroutine to the end. Results are compared with items
 * built by the helpers near the top, which restate the id, target and minimized rules. Setup must
 * come before discover(); afterwards the fakes show which folders were listed and what was run.
 * The last two tests use real files and links.
 */
#include "app/library/launch_discovery.hpp"
#include "app/library/desktop_entry.hpp"
#include "app/library/steam_manifest.hpp"
#include "support/async.hpp"
#include "support/fake_file_system.hpp"
#include "support/fake_process_runner.hpp"
#include "support/launch_items.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tessaran::actions {
namespace {

using test::namesOf;

using namespace std::chrono_literals;

// These folders are the values of windowsVariables() joined with fixed tails, so a change on one
// side needs the same change on the other; otherwise the files land where the search does not
// look.
const std::string kUserPrograms =
    "C:\\Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
const std::string kCommonPrograms = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
const std::string kDesktop = "C:\\Users\\Ann\\Desktop";
const std::string kPublicDesktop = "C:\\Users\\Public\\Desktop";
const std::string kSteamX86 = "C:\\Program Files (x86)\\Steam\\steamapps";
const std::string kSteam = "C:\\Program Files\\Steam\\steamapps";

// A full set of variables, one for each root the Windows search starts from. Tests that need a
// root to be absent replace the whole map.
std::map<std::string, std::string> windowsVariables() {
    return {{"APPDATA", "C:\\Users\\Ann\\AppData\\Roaming"},
            {"ProgramData", "C:\\ProgramData"},
            {"USERPROFILE", "C:\\Users\\Ann"},
            {"PUBLIC", "C:\\Users\\Public"},
            {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
            {"ProgramFiles", "C:\\Program Files"}};
}

// Builds a manifest with other keys between and after the two that matter, so a parser has to find
// "appid" and "name" by key and not by position.
std::string manifest(const std::string& appId, const std::string& name) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appId +
           "\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"" + name +
           "\"\n\t\"StateFlags\"\t\t\"4\"\n}\n";
}

// Stands for a process that ran and ended. A nonzero exitCode with good output tests that the code
// alone is enough to reject the output.
platform::ProcessResult printed(std::string output, int exitCode = 0) {
    return {exitCode, std::move(output), ""};
}

// The id is a hash of identity, which can differ from the target: shortcuts hash a lower-cased
// path but launch the path as it was found.
LaunchItem expected(const std::string& identity, std::string name, std::string target,
                    bool minimized) {
    LaunchItem item;
    item.id = discoveredItemId(identity);
    item.name = std::move(name);
    item.paths = {std::move(target)};
    item.minimized = minimized;
    item.source = "discovered";
    return item;
}

LaunchItem shortcut(const std::string& path, std::string name) {
    std::string lowered = path;
    for (auto& c : lowered) {
        // std::tolower is undefined for negative values other than EOF, and char may be signed,
        // hence the cast to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return expected(lowered, std::move(name), path, true);
}

// The id is hashed from the launch address and not from the manifest path, so app 570 gets the
// same id whichever library folder holds it. Games do not start minimized.
LaunchItem steamGame(const std::string& appId, std::string name) {
    const auto target = "steam://rungameid/" + appId;
    return expected(target, std::move(name), target, false);
}

// Store apps are opened through the shell's AppsFolder with their AppID. As with games, the target
// is also the identity, and its case is left alone.
LaunchItem storeApp(const std::string& appId, std::string name) {
    const auto target = "shell:AppsFolder\\" + appId;
    return expected(target, std::move(name), target, false);
}

// Holds what one Windows search sees. The file system is shared with the discovery, so a test can
// still read its record of listed folders after the search. Use a new object for each case, or
// files and prepared answers carry over.
struct WindowsRun {
    std::shared_ptr<test::FakeFileSystem> files = std::make_shared<test::FakeFileSystem>('\\');
    test::FakeProcessRunner runner;
    std::map<std::string, std::string> variables = windowsVariables();

    // The variables are read here, so changes made to the map before this call take effect. The
    // discovery is a local that outlives the run, as its coroutine may use it until done.
    std::vector<LaunchItem> discover() {
        boost::asio::io_context io;
        auto discovery =
            makeWindowsLaunchDiscovery(runner, test::fixedEnvironment(variables), files);
        return test::runUntilDone(io, discovery->discoverLaunchItems());
    }
};

// Puts shortcuts, Steam games and store apps into one search. Nearly every file or list entry here
// tests one rule of acceptance, and the expected list shows which of them survive.
TEST(WindowsDiscovery, ThreePassesWithExclusionsNameKeysAndOrder) {
    WindowsRun run;
    auto& fs = *run.files;
    // Start menu folders are searched with their subfolders, so this nested shortcut is found. It
    // is also the first "zoom", which shuts out the ones on the common menu, the desktop and the
    // store list.
    fs.addFile(kUserPrograms + "\\Zoom\\Zoom.lnk");
    fs.addFile(kUserPrograms + "\\discord.lnk");
    fs.addFile(kUserPrograms + "\\Notepad++.lnk");
    fs.addFile(kUserPrograms + "\\Uninstall Foo.lnk");
    // The .url extension is accepted, so it is the word "Settings" in the name that refuses this
    // one.
    fs.addFile(kUserPrograms + "\\Steam Settings.url");
    fs.addFile(kUserPrograms + "\\Readme.txt");
    fs.addFile(kCommonPrograms + "\\Epic Games Launcher.LNK");
    fs.addFile(kCommonPrograms + "\\zoom.lnk");  // same name key: the first one stands
    fs.addFile(kDesktop + "\\Zoom.lnk");
    // The extension has to end the file name; ".lnk" in the middle is not enough.
    fs.addFile(kDesktop + "\\Zoom.lnk.bak");
    fs.addFile(kPublicDesktop + "\\VLC media player.url");
    fs.addFile(kSteamX86 + "\\appmanifest_570.acf", manifest("570", "Some Game"));
    // The extension matches in any case. The game also stays in the result despite "Uninstall" in
    // its name, because the excluded words are not applied to Steam games.
    fs.addFile(kSteamX86 + "\\appmanifest_620.ACF", manifest("620", "Uninstall Simulator"));
    fs.addFile(kSteamX86 + "\\appmanifest_30.acf", "\"appid\"\t\"30\"\n");  // no name
    fs.addFile(kSteamX86 + "\\appmanifest_40.acf.old", manifest("40", "Old Game"));
    // The text is a valid manifest, so only the file name keeps it out.
    fs.addFile(kSteamX86 + "\\libraryfolders.vdf", manifest("50", "Not A Manifest"));
    // Unlike the start menu, a steamapps folder is listed without its subfolders.
    fs.addFile(kSteamX86 + "\\common\\appmanifest_60.acf", manifest("60", "Nested Game"));
    // App 570 was already found in the first Steam folder. Its name key differs here,
    // "somegameagain" against "somegame", yet the app is not added twice.
    fs.addFile(kSteam + "\\appmanifest_570.acf", manifest("570", "Some Game Again"));
    // Only Calculator and Xbox survive. "zoom" and "calculator " repeat a name key, "Settings" is
    // an excluded name, entries with a missing or empty AppID are skipped, and so are the elements
    // 42 and "text", which are not objects. None of these ends the pass.
    run.runner.willReturn(printed(
        R"([{"Name":"Calculator","AppID":"Microsoft.WindowsCalculator_8wekyb3d8bbwe!App"},)"
        R"({"Name":"zoom","AppID":"zoom.store"},)"
        R"({"Name":"Xbox","AppID":"Microsoft.GamingApp_8wekyb3d8bbwe!Microsoft.Xbox.App"},)"
        R"({"Name":"Settings","AppID":"windows.immersivecontrolpanel_cw5n1h2txyewy!microsoft.windows.immersivecontrolpanel"},)"
        R"({"Name":"No Id"},{"Name":"Empty Id","AppID":""},42,"text",)"
        R"({"Name":"calculator ","AppID":"Other.Calculator!App"}])"
        "\r\n"));

    const auto found = run.discover();

    // Names that hold a game word come first, then the rest, each group in code unit order. So
    // "Calculator" follows "Xbox", and "discord" follows "Zoom" because capitals sort before small
    // letters. Coming from Steam does not make a name a game: "Uninstall Simulator" is in the
    // second group.
    const std::vector<LaunchItem> want = {
        shortcut(kCommonPrograms + "\\Epic Games Launcher.LNK", "Epic Games Launcher"),
        steamGame("570", "Some Game"),
        // "media player" holds the game word "play".
        shortcut(kPublicDesktop + "\\VLC media player.url", "VLC media player"),
        storeApp("Microsoft.GamingApp_8wekyb3d8bbwe!Microsoft.Xbox.App", "Xbox"),
        storeApp("Microsoft.WindowsCalculator_8wekyb3d8bbwe!App", "Calculator"),
        steamGame("620", "Uninstall Simulator"),
        shortcut(kUserPrograms + "\\Zoom\\Zoom.lnk", "Zoom"),
        shortcut(kUserPrograms + "\\discord.lnk", "discord"),
    };
    // Comparing the names first gives a short, readable message before the full comparison of ids,
    // targets and flags.
    EXPECT_EQ(namesOf(found), namesOf(want));
    EXPECT_EQ(found, want);

    // An ASSERT, because calls[0] below needs at least one recorded call.
    ASSERT_EQ(run.runner.calls.size(), 1u);
    const auto& spec = run.runner.calls[0];
    EXPECT_EQ(spec.program, "powershell.exe");
    EXPECT_EQ(spec.args, (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command",
                                                   "Get-StartApps | ConvertTo-Json -Compress"}));
    EXPECT_TRUE(spec.standardInput.empty());
    EXPECT_TRUE(spec.env.empty());
    // The script is run as written, so PowerShell writes in the console's code page.
    EXPECT_EQ(spec.outputEncoding, platform::ChildOutputEncoding::ConsoleCodePage);
}

// ConvertTo-Json writes a bare object and not an array when the pipeline gives it a single item,
// so a machine with one entry produces this form.
TEST(WindowsDiscovery, StoreAppListOfOneObject) {
    WindowsRun run;
    run.runner.willReturn(printed(R"({"Name":"Calculator","AppID":"Calc!App"})"));
    EXPECT_EQ(run.discover(), (std::vector<LaunchItem>{storeApp("Calc!App", "Calculator")}));
}

// Whatever goes wrong with PowerShell, the shortcut "Alpha" must still be returned, and no
// exception may leave discover().
TEST(WindowsDiscovery, PowerShellTroubleIsSwallowed) {
    struct Case {
        std::string what;
        std::optional<platform::ProcessResult> result;  // nothing: the program cannot start
        std::vector<std::string> names;
    };
    // A field of the wrong type is treated differently from an element that is no object: "Name":5
    // ends the pass, so "Beta" is kept and "Gamma" is never reached. A nonzero exit code discards
    // even well-formed output. The lone byte E9 is not valid UTF-8 and turns into U+FFFD, the
    // bytes EF BF BD.
    const std::vector<Case> cases = {
        {"cannot start", std::nullopt, {"Alpha"}},
        {"exit code 1", printed(R"([{"Name":"Calc","AppID":"c"}])", 1), {"Alpha"}},
        {"blank output", printed(" \r\n"), {"Alpha"}},
        {"not JSON", printed("Get-StartApps : The term is not recognized"), {"Alpha"}},
        {"a wrong type ends the pass, keeping what came before",
         printed(
             R"([{"Name":"Beta","AppID":"b"},{"Name":5,"AppID":"x"},{"Name":"Gamma","AppID":"g"}])"),
         {"Alpha", "Beta"}},
        {"a number", printed("42"), {"Alpha"}},
        {"code-page bytes become replacement characters",
         printed("[{\"Name\":\"Caf\xe9\",\"AppID\":\"cafe\"}]"),
         {"Alpha", "Caf\xef\xbf\xbd"}},
    };
    for (const auto& c : cases) {
        WindowsRun run;
        run.files->addFile(kDesktop + "\\Alpha.lnk");
        if (c.result) {
            run.runner.willReturn(*c.result);
        } else {
            run.runner.willFailToStart();
        }
        EXPECT_EQ(namesOf(run.discover()), c.names) << c.what;
    }
}

// The limit is on shortcuts alone: of 260 usable ones 250 are kept, and one game and one store app
// bring the total to 252.
TEST(WindowsDiscovery, ShortcutsStopAt250ButGamesAndStoreAppsDoNot) {
    WindowsRun run;
    run.files->addFile(kUserPrograms + "\\Uninstall 0.lnk");  // refused ones do not count
    for (int i = 0; i < 260; ++i) {
        char name[16];
        // Padding to three digits makes code unit order equal to number order, so the index checks
        // below hold: names[249] is "App 249". Seven characters and the terminator fit in the
        // buffer.
        std::snprintf(name, sizeof name, "App %03d", i);
        run.files->addFile(kUserPrograms + "\\" + name + ".lnk");
    }
    run.files->addFile(kSteamX86 + "\\appmanifest_1.acf", manifest("1", "Zeta"));
    run.runner.willReturn(printed(R"([{"Name":"Omega","AppID":"o"}])"));

    const auto names = namesOf(run.discover());

    ASSERT_EQ(names.size(), 252u);
    EXPECT_EQ(names.front(), "App 000");
    EXPECT_EQ(names[249], "App 249");
    EXPECT_EQ(names[250], "Omega");
    EXPECT_EQ(names[251], "Zeta");
}

// An error ends the listing of one folder, not the pass: what was found before it is kept and the
// next folder is still searched.
TEST(WindowsDiscovery, AFailingFolderKeepsItsFindsAndTheNextFolderIsListed) {
    WindowsRun run;
    auto& fs = *run.files;
    fs.addFile(kUserPrograms + "\\First.lnk");
    fs.addFile(kUserPrograms + "\\Lost.lnk");
    // The listing fails after one file, so "First" is kept and "Lost" is not seen.
    fs.failListingAfter(kUserPrograms, 1);
    fs.addFile(kCommonPrograms + "\\Common.lnk");
    fs.addFile(kSteamX86 + "\\appmanifest_1.acf", manifest("1", "Read Game"));
    fs.addFile(kSteamX86 + "\\appmanifest_2.acf", manifest("2", "Broken Game"));
    fs.addFile(kSteamX86 + "\\appmanifest_3.acf", manifest("3", "Unreached Game"));
    // Game 1 was read before this failure and stays. Game 3 comes after it in the same folder and
    // is not reached, while the other Steam folder is still searched.
    fs.failReading(kSteamX86 + "\\appmanifest_2.acf");
    fs.addFile(kSteam + "\\appmanifest_4.acf", manifest("4", "Other Library Game"));
    // The name is not valid UTF-8. Here the manifest yields no item, whereas PowerShell output has
    // such bytes replaced.
    fs.addFile(kSteam + "\\appmanifest_5.acf", "\"appid\" \"5\" \"name\" \"Caf\xe9\"");
    fs.addFolder(kDesktop);

    EXPECT_EQ(namesOf(run.discover()),
              (std::vector<std::string>{"Other Library Game", "Read Game", "Common", "First"}));
}

// A root whose variable is missing is skipped, and two variables that lead to one folder cause one
// listing.
TEST(WindowsDiscovery, MissingVariablesAndOneSteamFolderForBothProgramFolders) {
    WindowsRun run;
    run.variables = {{"USERPROFILE", "C:\\Users\\Ann"},
                     {"ProgramFiles(x86)", "C:\\Program Files"},
                     {"ProgramFiles", "C:\\Program Files"}};
    // This is the path that results if a missing APPDATA or ProgramData is joined as empty text.
    // "Rootless" in the result would mean that the search does so.
    run.files->addFile("\\Microsoft\\Windows\\Start Menu\\Programs\\Rootless.lnk");
    run.files->addFile(kDesktop + "\\Alpha.lnk");
    run.files->addFile(kSteam + "\\appmanifest_7.acf", manifest("7", "Seven"));

    EXPECT_EQ(namesOf(run.discover()), (std::vector<std::string>{"Alpha", "Seven"}));
    EXPECT_EQ(std::count(run.files->listed.begin(), run.files->listed.end(), kSteam), 1);
}

TEST(SteamManifest, PathAndEntryPatterns) {
    // Either separator may precede the file name, or none, and case is ignored. At least one digit
    // and nothing but digits must stand between the underscore and the literal ".acf" that ends
    // the path.
    const std::vector<std::pair<std::string, bool>> paths = {
        {"C:\\s\\appmanifest_570.acf", true}, {"/s/APPMANIFEST_1.ACF", true},
        {"appmanifest_.acf", false},          {"appmanifest_57a.acf", false},
        {"appmanifest_5.acf.tmp", false},     {"appmanifest_5_acf", false},
    };
    for (const auto& [path, matches] : paths) {
        EXPECT_EQ(isSteamManifestPath(path), matches) << path;
    }

    struct Case {
        std::string text;
        std::optional<std::pair<std::string, std::string>> parsed;
    };
    // The first "appid" and the first "name" count, in whichever order they come. A value may span
    // lines, and the next key may follow its closing quote directly. Between key and value, white
    // space is required, and the no-break space C2 A0 counts as such.
    const std::vector<Case> cases = {
        {manifest("570", "Some Game"), std::pair{"570", "Some Game"}},
        {"\"appid\" \"1\"\n\"name\" \"A\"\n\"appid\" \"2\"\n\"name\" \"B\"", std::pair{"1", "A"}},
        {"\"name\"\n\t\"Multi\nLine\"\"appid\"  \"9\"", std::pair{"9", "Multi\nLine"}},
        {"\"appid\"\xc2\xa0\"3\" \"name\"\t\"NBSP\"", std::pair{"3", "NBSP"}},
        {"\"appid\" \"1\"", std::nullopt},
        {"\"name\" \"A\"", std::nullopt},
        {"\"AppID\" \"1\" \"name\" \"A\"", std::nullopt},   // case-sensitive
        {"\"appid\"\"1\" \"name\" \"A\"", std::nullopt},    // white space required
        {"\"appid\" \"1x\" \"name\" \"A\"", std::nullopt},  // digits only
        {"\"appid\" \"1\" \"name\" \"\"", std::nullopt},    // an empty name is no name
    };
    for (const auto& c : cases) {
        const auto parsed = parseSteamManifest(c.text);
        // This must stop the test on a mismatch, because the checks below dereference c.parsed
        // whenever parsed holds a value.
        ASSERT_EQ(parsed.has_value(), c.parsed.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->appId, c.parsed->first) << c.text;
            EXPECT_EQ(parsed->name, c.parsed->second) << c.text;
            EXPECT_EQ(parsed->launchTarget(), "steam://rungameid/" + c.parsed->first);
        }
    }
}

// Parsing and visibility are separate: a link or an entry without a Type parses well but is not
// shown, while text without the right group, or with invalid UTF-8, does not parse at all.
TEST(DesktopEntry, ReadsTheDesktopEntryGroupOnly) {
    // The localized Name[de] is passed over, spaces around "=" are dropped, and the first plain
    // Name wins over "Second". Hidden=true belongs to the action group and must not reach the
    // entry.
    const auto entry = parseDesktopEntry(
        "# comment\r\n[Desktop Entry]\r\nName[de]=Texteditor\r\nName = Text\\sEditor\\\\1\r\n"
        "Name=Second\r\nType=Application\r\nIcon=org.gnome.TextEditor\r\nNoDisplay=false\r\n"
        "\r\n[Desktop Action new]\r\nName=New Window\r\nHidden=true\r\n");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "Text Editor\\1");
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->icon, "org.gnome.TextEditor");
    EXPECT_FALSE(entry->noDisplay);
    EXPECT_FALSE(entry->hidden);
    EXPECT_TRUE(entry->isVisibleApplication());

    const std::vector<std::pair<std::string, bool>> visible = {
        {"[Desktop Entry]\nType=Application\nName=A", true},
        {"[Desktop Entry]\nType=Application\nName=A\nNoDisplay=true", false},
        {"[Desktop Entry]\nType=Application\nName=A\nHidden=true", false},
        {"[Desktop Entry]\nType=Link\nName=A\nURL=https://example.org", false},
        {"[Desktop Entry]\nName=A", false},
    };
    for (const auto& [text, shown] : visible) {
        const auto parsed = parseDesktopEntry(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->isVisibleApplication(), shown) << text;
    }
    EXPECT_FALSE(parseDesktopEntry("Name=A\nType=Application").has_value());
    EXPECT_FALSE(parseDesktopEntry("[Other]\nName=A").has_value());
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nName=\xff\nType=Application").has_value());
}

// The extra text comes last and so still belongs to the [Desktop Entry] group. Pass whole lines,
// each with its line break.
std::string desktopEntry(const std::string& name, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=app\n" + extra;
}

// The Linux counterpart of WindowsRun, without a process runner because this search takes none.
// With only HOME set, the default data folders apply.
struct LinuxRun {
    std::shared_ptr<test::FakeFileSystem> files = std::make_shared<test::FakeFileSystem>('/');
    std::map<std::string, std::string> variables = {{"HOME", "/home/ann"}};

    std::vector<LaunchItem> discover() {
        boost::asio::io_context io;
        auto discovery = makeLinuxLaunchDiscovery(test::fixedEnvironment(variables), files);
        return test::runUntilDone(io, discovery->discoverLaunchItems());
    }
};

TEST(LinuxDiscovery, DesktopEntriesSteamAndFlatpak) {
    LinuxRun run;
    // The flatpak export folder is named as a data folder too, yet its entries are expected with
    // minimized false, unlike other desktop entries. They must therefore come from the flatpak
    // pass and not from this list.
    run.variables["XDG_DATA_DIRS"] = "/usr/share:relative/share:/var/lib/flatpak/exports/share";
    auto& fs = *run.files;
    const std::string user = "/home/ann/.local/share/applications";
    const std::string system = "/usr/share/applications";
    const std::string flatpak = "/var/lib/flatpak/exports/share/applications";
    fs.addFile(user + "/org.gnome.TextEditor.desktop", desktopEntry("Text Editor"));
    // A hidden entry claims its file name: the system's firefox.desktop is then ignored although
    // it is visible itself.
    fs.addFile(user + "/firefox.desktop", desktopEntry("Firefox", "Hidden=true\n"));
    fs.addFile(system + "/firefox.desktop", desktopEntry("Firefox ESR"));  // hidden by the user
    fs.addFile(system + "/nodisplay.desktop", desktopEntry("Secret", "NoDisplay=true\n"));
    fs.addFile(system + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\n");
    // Application folders are searched with their subfolders.
    fs.addFile(system + "/kde/org.kde.kate.desktop", desktopEntry("Kate"));
    fs.addFile(system + "/org.gnome.Terminal.desktop", desktopEntry("Terminal"));
    fs.addFile(system + "/notes.txt", desktopEntry("Not An Entry"));
    fs.addFile(system + "/broken.desktop", "Name=No Group\n");
    // The name key of "text-editor" is "texteditor", the same as that of "Text Editor" in the
    // user's folder, so this one is dropped.
    fs.addFile("/home/ann/Desktop/editor.desktop", desktopEntry("text-editor"));
    fs.addFile("/home/ann/Desktop/heroic.desktop", desktopEntry("Heroic Games Launcher"));
    fs.addFile("/home/ann/.local/share/Steam/steamapps/appmanifest_570.acf",
               manifest("570", "Some Game"));
    fs.linkFolder("/home/ann/.steam/steam", "/home/ann/.local/share/Steam");
    // The folder has to exist under the linked spelling as well, so that the search meets the same
    // library by two paths and must recognize it.
    fs.addFolder("/home/ann/.steam/steam/steamapps");
    fs.addFile(flatpak + "/org.videolan.VLC.desktop", desktopEntry("VLC media player"));
    // This file name differs from firefox.desktop, so the user's hidden entry does not cover it
    // and "Firefox" appears after all.
    fs.addFile(flatpak + "/org.mozilla.firefox.desktop", desktopEntry("Firefox"));
    // The user's own entry has the same file name and the same name, and it was found first, so
    // its path is the one expected below.
    fs.addFile(flatpak + "/org.gnome.TextEditor.desktop", desktopEntry("Text Editor"));

    const auto found = run.discover();

    // Game words put the first three ahead, in the same two-group order as on Windows. Desktop
    // entries start minimized; the Steam game and the flatpak entries do not.
    const std::vector<LaunchItem> want = {
        expected("/home/ann/Desktop/heroic.desktop", "Heroic Games Launcher",
                 "/home/ann/Desktop/heroic.desktop", true),
        steamGame("570", "Some Game"),
        expected(flatpak + "/org.videolan.VLC.desktop", "VLC media player",
                 flatpak + "/org.videolan.VLC.desktop", false),
        expected(flatpak + "/org.mozilla.firefox.desktop", "Firefox",
                 flatpak + "/org.mozilla.firefox.desktop", false),
        expected(system + "/kde/org.kde.kate.desktop", "Kate", system + "/kde/org.kde.kate.desktop",
                 true),
        expected(user + "/org.gnome.TextEditor.desktop", "Text Editor",
                 user + "/org.gnome.TextEditor.desktop", true),
    };
    EXPECT_EQ(namesOf(found), namesOf(want));
    EXPECT_EQ(found, want);
    // The Steam folder behind the link is listed once.
    EXPECT_EQ(std::count(fs.listed.begin(), fs.listed.end(), "/home/ann/.steam/steam/steamapps") +
                  std::count(fs.listed.begin(), fs.listed.end(),
                             "/home/ann/.local/share/Steam/steamapps"),
              1);
}

// XDG_DATA_HOME takes the place of ~/.local/share, and XDG_DATA_DIRS that of the default system
// folders. The limit of 250 desktop entries spans the folders, so "Late" is left out, but the
// flatpak entry is added beyond it.
TEST(LinuxDiscovery, DataFoldersFromTheEnvironmentAndTheCap) {
    LinuxRun run;
    run.variables = {
        {"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data/home"}, {"XDG_DATA_DIRS", "/opt/share"}};
    auto& fs = *run.files;
    fs.addFile("/home/ann/.local/share/applications/ignored.desktop", desktopEntry("Ignored"));
    fs.addFile("/usr/share/applications/default.desktop", desktopEntry("Default"));
    // Names run from "App 1000" to "App 1254", all four digits, so they sort by number. The checks
    // expect i from 0 to 249 to be kept, which relies on the fake listing files as they were
    // added: by path, app250 would come before app3.
    for (int i = 0; i < 255; ++i) {
        fs.addFile("/data/home/applications/app" + std::to_string(i) + ".desktop",
                   desktopEntry("App " + std::to_string(1000 + i)));
    }
    fs.addFile("/opt/share/applications/late.desktop", desktopEntry("Late"));
    fs.addFile("/var/lib/flatpak/exports/share/applications/a.desktop", desktopEntry("Flat"));

    const auto names = namesOf(run.discover());

    ASSERT_EQ(names.size(), 251u);
    EXPECT_EQ(names.front(), "App 1000");
    EXPECT_EQ(names[249], "App 1249");
    EXPECT_EQ(names[250], "Flat");
}

// The failed read of b.desktop ends the user's folder before "Gamma", then /usr/share, searched by
// default when XDG_DATA_DIRS is not set, still gives "Delta".
TEST(LinuxDiscovery, UnreadableEntryEndsItsFolderOnly) {
    LinuxRun run;
    auto& fs = *run.files;
    fs.addFile("/home/ann/.local/share/applications/a.desktop", desktopEntry("Alpha"));
    fs.addFile("/home/ann/.local/share/applications/b.desktop", desktopEntry("Beta"));
    fs.addFile("/home/ann/.local/share/applications/c.desktop", desktopEntry("Gamma"));
    fs.failReading("/home/ann/.local/share/applications/b.desktop");
    fs.addFile("/usr/share/applications/d.desktop", desktopEntry("Delta"));

    EXPECT_EQ(namesOf(run.discover()), (std::vector<std::string>{"Alpha", "Delta"}));
}

// Counts the listings of each folder on the real file system.
class CountingFileSystem final : public FileSystemView {
public:
    explicit CountingFileSystem(std::string inside) : inside_(std::move(inside)) {}

    // Folders of the machine outside the test's own are out of sight.
    bool isDirectory(const std::string& path) const override {
        return path.starts_with(inside_) && real_->isDirectory(path);
    }
    void listFiles(const std::string& folder, bool recursive,
                   const std::function<void(const std::string&)>& onFile) const override {
        // Counted before the real call, so a listing that throws is counted too.
        ++listings[folder];
        real_->listFiles(folder, recursive, onFile);
    }
    std::string readFile(const std::string& path) const override { return real_->readFile(path); }
    std::optional<std::uintmax_t> regularFileSize(const std::string& path) const override {
        return real_->regularFileSize(path);
    }
    std::string canonicalPath(const std::string& path) const override {
        return real_->canonicalPath(path);
    }
    // Mutable because listFiles is const in the interface.
    mutable std::map<std::string, int> listings;

private:
    std::string inside_;
    std::shared_ptr<const FileSystemView> real_ = localFileSystem();
};

// Repeats the linked Steam folder case with real links, where canonicalPath has to resolve them.
TEST(LinuxDiscovery, RealFilesWithALinkedSteamFolder) {
    test::TempDir home;
    const auto base = home.path().string();
    test::writeFile(home / ".local/share/Steam/steamapps/appmanifest_570.acf",
                    manifest("570", "Some Game"));
    std::filesystem::create_directories(home / ".steam");
    std::filesystem::create_directory_symlink(home / ".local/share/Steam", home / ".steam/steam");
    test::writeFile(home / "Desktop/tool.desktop", desktopEntry("Tool"));
    // A linked file is not listed, so the item's target is always tool.desktop, whatever order the
    // directory is read in.
    std::filesystem::create_symlink(home / "Desktop/tool.desktop", home / "Desktop/link.desktop");

    auto files = std::make_shared<CountingFileSystem>(base);
    boost::asio::io_context io;
    // XDG_DATA_DIRS names a folder that does not exist, which keeps the default system folders out
    // of the search.
    auto discovery = makeLinuxLaunchDiscovery(
        test::fixedEnvironment({{"HOME", base}, {"XDG_DATA_DIRS", base + "/none"}}), files);
    const auto found = test::runUntilDone(io, discovery->discoverLaunchItems());

    EXPECT_EQ(found, (std::vector<LaunchItem>{steamGame("570", "Some Game"),
                                              expected(base + "/Desktop/tool.desktop", "Tool",
                                                       base + "/Desktop/tool.desktop", true)}));
    EXPECT_EQ(files->listings[base + "/.steam/steam/steamapps"], 1);
    // Uses count() because operator[] would insert the key. The spelling through the link is tried
    // first, so the direct one is recognized as the same folder and not listed.
    EXPECT_EQ(files->listings.count(base + "/.local/share/Steam/steamapps"), 0u);
}

// Listing skips links to files and to folders, while the calls that take a single path follow
// them: alias.lnk is not listed but has the size and canonical path of a.lnk.
TEST(LocalFileSystem, ListsRegularFilesWithoutFollowingLinks) {
    test::TempDir dir;
    const auto root = (dir / "root").string();
    test::writeFile(dir / "root/a.lnk", "a");
    test::writeFile(dir / "root/sub/b.lnk", "bb");
    test::writeFile(dir / "outside/c.lnk", "c");
    std::filesystem::create_directory_symlink(dir / "outside", dir / "root/linked");
    std::filesystem::create_symlink(dir / "root/a.lnk", dir / "root/alias.lnk");
    const auto files = localFileSystem();

    const auto listed = [&](bool recursive) {
        std::vector<std::string> paths;
        files->listFiles(root, recursive, [&](const std::string& path) { paths.push_back(path); });
        // Directory iteration has no fixed order, so the paths are sorted before they are
        // compared.
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    EXPECT_EQ(listed(true), (std::vector<std::string>{root + "/a.lnk", root + "/sub/b.lnk"}));
    EXPECT_EQ(listed(false), (std::vector<std::string>{root + "/a.lnk"}));

    EXPECT_TRUE(files->isDirectory(root + "/sub"));
    EXPECT_FALSE(files->isDirectory(root + "/a.lnk"));
    EXPECT_EQ(files->readFile(root + "/sub/b.lnk"), "bb");
    EXPECT_EQ(files->regularFileSize(root + "/alias.lnk"), 1u);
    EXPECT_EQ(files->regularFileSize(root + "/sub"), std::nullopt);
    EXPECT_EQ(files->canonicalPath(root + "/alias.lnk"), files->canonicalPath(root + "/a.lnk"));
    // A path that cannot be resolved comes back unchanged, while reading or listing it throws.
    EXPECT_EQ(files->canonicalPath(root + "/missing"), root + "/missing");
    EXPECT_THROW(files->readFile(root + "/missing"), std::filesystem::filesystem_error);
    EXPECT_THROW(files->listFiles(root + "/missing", true, [](const std::string&) {}),
                 std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace tessaran::actions
