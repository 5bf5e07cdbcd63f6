// What the window asks of the system's title bar and icon: the theme in force at the start and at
// each change of it, and the icon again when the window's screen or its DPI changes.
#include "app/desktop/shell/native_frame.hpp"
#include "desktop/page_fixture.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace tessaran::test {
namespace {

using desktop::ThemeMode;

// Records what the frame asks of the system instead of doing it, so the tests can compare the
// whole sequence of calls.
struct NativeFrameTest : ::testing::Test {
    // The functions hold this, so a frame made with them must go before the fixture; the tests
    // keep it as a local. They return true, as if the system had accepted each call.
    desktop::NativeFrameCalls recording() {
        return desktop::NativeFrameCalls{
            .setDarkTitleBar =
                [this](std::uintptr_t handle, bool dark) {
                    titleBars.emplace_back(handle, dark);
                    return true;
                },
            .setExecutableIcon =
                [this](std::uintptr_t handle) {
                    icons.push_back(handle);
                    return true;
                },
        };
    }

    // Drops the handles after checking that each call named the given window, which leaves the
    // brightness values in the order they were set.
    std::vector<bool> titleBarsOf(std::uintptr_t handle) const {
        std::vector<bool> dark;
        for (const auto& [window, value] : titleBars) {
            EXPECT_EQ(window, handle);
            dark.push_back(value);
        }
        return dark;
    }

    TempDir dir;
    desktop::Preferences preferences{QString::fromStdString((dir / "preferences.ini").string())};
    FixedSystemTheme systemTheme;
    desktop::PowerApp app{preferences, systemTheme};
    QWindow window;
    std::vector<std::pair<std::uintptr_t, bool>> titleBars;
    std::vector<std::uintptr_t> icons;
};

TEST_F(NativeFrameTest, TheTitleBarFollowsTheThemeInForce) {
    systemTheme.set(true);
    app.loadThemePreference();  // nothing stored: the system's
    const desktop::NativeFrame frame(window, app, recording());
    // winId() creates the native window if there is none yet, so the handle is valid without
    // showing the window.
    const auto handle = static_cast<std::uintptr_t>(window.winId());
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(titleBarsOf(handle), std::vector<bool>{true}) << "at the start";

    systemTheme.set(false);  // the system's setting, followed
    app.saveThemePreference(ThemeMode::Dark);
    systemTheme.set(true);
    systemTheme.set(false);  // a chosen theme does not follow the system
    app.saveThemePreference(ThemeMode::Light);
    // The system is light at this point, as the chosen theme was, so the brightness does not
    // change and no call is expected.
    app.saveThemePreference(ThemeMode::System);
    systemTheme.set(true);
    // In order: the start, the system turning light, the choice of Dark, the choice of Light, and
    // the system turning dark again. The two system changes under Dark leave no entry.
    EXPECT_EQ(titleBarsOf(handle), (std::vector<bool>{true, false, true, false, true}));
}

TEST_F(NativeFrameTest, TheIconIsSetAtTheStartAndForEachScreen) {
    // A fixed choice, so the single title bar value is false whatever the system's brightness.
    app.saveThemePreference(ThemeMode::Light);
    const desktop::NativeFrame frame(window, app, recording());
    const auto handle = static_cast<std::uintptr_t>(window.winId());
    EXPECT_EQ(icons, std::vector<std::uintptr_t>{handle});
    EXPECT_EQ(titleBarsOf(handle), std::vector<bool>{false});

    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Both signals are emitted by hand, because a test cannot count on a second screen or a real
    // DPI change. Each should add one icon call to the one from the start.
    emit window.screenChanged(screen);
    emit screen->logicalDotsPerInchChanged(144);
    EXPECT_EQ(icons, (std::vector<std::uintptr_t>{handle, handle, handle}));
    EXPECT_EQ(titleBars.size(), 1u) << "the icon alone follows the screen";
}

TEST(NativeFramePlatform, OnLinuxTheSystemCallsDoNothing) {
    QWindow window;
    const auto handle = static_cast<std::uintptr_t>(window.winId());
    const auto calls = desktop::NativeFrameCalls::platform();
    // The platform's functions report false for a call that did nothing, unlike the recording ones
    // above.
    EXPECT_FALSE(calls.setDarkTitleBar(handle, true));
    EXPECT_FALSE(calls.setExecutableIcon(handle));
}

}  // namespace
}  // namespace tessaran::test
