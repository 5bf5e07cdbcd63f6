// The app-wide values: the theme choice and its brightness, the avatar palette, the update
// counter, and the wording that names the system.
#include "app/desktop/shell/power_app.hpp"
#include "app/desktop/shell/platform_texts.hpp"
#include "app/desktop/shell/platform_wording.hpp"
#include "app/desktop/shell/theme_mode.hpp"
#include "desktop/page_fixture.hpp"

namespace tessaran::test {
namespace {

using desktop::ThemeMode;

// Anything but the exact lower-case names falls back to System, including other capitals, a
// leading space and an empty name.
TEST(ThemeMode, OnlyExactNamesChooseLightOrDark) {
    const std::vector<std::pair<std::string, ThemeMode>> cases = {
        {"light", ThemeMode::Light},  {"dark", ThemeMode::Dark},    {"system", ThemeMode::System},
        {"", ThemeMode::System},      {"Dark", ThemeMode::System},  {"LIGHT", ThemeMode::System},
        {" dark", ThemeMode::System}, {"night", ThemeMode::System},
    };
    for (const auto& [name, mode] : cases) {
        EXPECT_EQ(desktop::themeModeFromName(name), mode) << '"' << name << '"';
    }
    // Each mode's own name must read back as that mode, or a stored choice would be lost at the
    // next load.
    for (const auto mode : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark}) {
        EXPECT_EQ(desktop::themeModeFromName(desktop::themeModeName(mode)), mode);
    }
}

// The preferences file is new for each test, so nothing is stored at first. Each test makes its
// own app from these members.
struct AppValues : ::testing::Test {
    TempDir dir;
    desktop::Preferences preferences{QString::fromStdString((dir / "preferences.ini").string())};
    FixedSystemTheme systemTheme;
};

TEST_F(AppValues, TheStoredChoiceIsLoadedAndSystemFollowsTheSystem) {
    int index = 0;
    // Each row holds the stored text, the mode expected after loading, and whether the app is dark
    // once the system is. nullopt leaves the key unwritten, which differs from storing a name that
    // is not recognised.
    for (const auto& [stored, mode, darkWhenSystemDark] :
         std::vector<std::tuple<std::optional<QString>, QString, bool>>{
             {std::nullopt, "system", true},
             {"Dark", "system", true},
             {"dark", "dark", true},
             {"light", "light", false}}) {
        // A file for each row, case1.ini onwards, keeps one row's stored value out of the next.
        const auto file = dir / ("case" + std::to_string(++index) + ".ini");
        desktop::Preferences prefs(QString::fromStdString(file.string()));
        if (stored) {
            prefs.setText(desktop::Preferences::kAppearanceMode, *stored);
        }
        FixedSystemTheme theme;
        desktop::PowerApp app(prefs, theme);
        app.loadThemePreference();
        EXPECT_EQ(app.themeModeText(), mode);
        // Turning the system dark tells the modes apart: "system" follows it, "light" stays light
        // and "dark" was dark already.
        theme.set(true);
        EXPECT_EQ(app.dark(), darkWhenSystemDark);
    }
}

TEST_F(AppValues, AChoiceSwitchesAtOnceAndIsStored) {
    desktop::PowerApp app(preferences, systemTheme);
    // The spies are made before the first choice, so their counts at the end cover the whole
    // sequence.
    QSignalSpy dark(&app, &desktop::PowerApp::darkChanged);
    QSignalSpy mode(&app, &desktop::PowerApp::themeModeChanged);
    EXPECT_FALSE(app.dark());
    app.setThemeModeText("dark");
    EXPECT_TRUE(app.dark());
    EXPECT_EQ(preferences.text(desktop::Preferences::kAppearanceMode), "dark");
    systemTheme.set(true);  // no change while a fixed choice holds
    app.setThemeModeText("system");
    EXPECT_TRUE(app.dark());
    EXPECT_EQ(preferences.text(desktop::Preferences::kAppearanceMode), "system");
    systemTheme.set(false);
    EXPECT_FALSE(app.dark());
    app.setThemeModeText("Light");  // not a name: system
    EXPECT_EQ(app.themeModeText(), "system");
    // Dark turns on with the first choice and off when the system turns light. Going from "dark"
    // to "system" in between changes nothing, as the system is dark by then.
    EXPECT_EQ(dark.count(), 2);
    // Counts "dark" and then "system". The unrecognised "Light" gives the mode already in force,
    // so it sends no signal.
    EXPECT_EQ(mode.count(), 2);
}

// The palette's indexes run from 0 to 7: 42 gives the last colour and -1 the first.
TEST_F(AppValues, AvatarColoursAreClampedToThePalette) {
    desktop::PowerApp app(preferences, systemTheme);
    EXPECT_EQ(app.avatarPaletteColor(0), QColor("#6C7EF2"));
    EXPECT_EQ(app.avatarPaletteColor(1), QColor("#22A98B"));
    EXPECT_EQ(app.avatarPaletteColor(7), QColor("#52616B"));
    EXPECT_EQ(app.avatarPaletteColor(42), QColor("#52616B"));
    EXPECT_EQ(app.avatarPaletteColor(-1), QColor("#6C7EF2"));
    // The setter clamps as well, so the app holds 7 and not the 9 it was given.
    app.setAvatarColor(9);
    EXPECT_EQ(app.avatarColor(), 7);
    EXPECT_EQ(app.displayName(), "quillarno");
}

// A counter, unlike a flag, lets two requests in a row both be noticed: it goes from 0 to 1 to 2,
// with a signal each time.
TEST_F(AppValues, EachUpdateCheckRequestCounts) {
    desktop::PowerApp app(preferences, systemTheme);
    QSignalSpy changes(&app, &desktop::PowerApp::manualUpdateCheckSignalChanged);
    app.requestManualUpdateCheck();
    app.requestManualUpdateCheck();
    EXPECT_EQ(app.manualUpdateCheckSignal(), 2);
    EXPECT_EQ(changes.count(), 2);
}

TEST(PlatformWording, WindowsTextsAreWrittenForLinuxFromOneTable) {
    const auto& windows = desktop::windowsWording();
    EXPECT_EQ(windows.controlCaption, "WINDOWS CONTROL");
    EXPECT_EQ(windows.signInPhrase, "when you sign in to Windows");
    EXPECT_EQ(windows.startMenu, "Start menu");
    EXPECT_EQ(windows.agentPhrase, "Windows agent");
    const auto& other = desktop::linuxWording();
    // The search is case-sensitive, so both spellings are looked for; the caption is in capitals
    // and the other phrases are not.
    for (const auto* text :
         {&other.controlCaption, &other.signInPhrase, &other.startMenu, &other.agentPhrase}) {
        EXPECT_EQ(text->find("Windows"), std::string::npos) << *text;
        EXPECT_EQ(text->find("WINDOWS"), std::string::npos) << *text;
    }
    // Compares addresses, so platformWording() must return the Linux table itself and not a copy
    // with equal texts.
    EXPECT_EQ(&desktop::platformWording(), &other);  // this test runs on Linux
    desktop::PlatformTexts texts;
    // The Qt-side object must give the same text as the table, converted to a QString.
    EXPECT_EQ(texts.controlCaption(), QString::fromStdString(other.controlCaption));
}

}  // namespace
}  // namespace tessaran::test
