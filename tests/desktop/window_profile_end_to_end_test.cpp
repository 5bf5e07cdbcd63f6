// The profile and appearance page in the real window: a profile saved there comes back from the
// service on the next start, and the quick theme switch works with the service out of reach.
#include "window_test_fixture.hpp"

#include <gtest/gtest.h>

namespace tessaran::test {
namespace {

class WindowProfileEndToEnd : public WindowEndToEnd {
protected:
    // The window's preferences store, once it has written one.
    std::string preferences() {
        const auto file = findFile("quillarno.conf");
        return file ? readFile(*file) : std::string();
    }

    bool preferencesHold(const std::string& line) {
        return waitUntil([&] { return preferences().find(line + "\n") != std::string::npos; }, 30s);
    }

    void openProfilePage() {
        click(120, 711);
        std::this_thread::sleep_for(2s);
    }
};

TEST_F(WindowProfileEndToEnd, SavedShownAgainOnTheNextStartAndTheQuickThemeWorksOffline) {
    AgentCopiesGuard copies(TESSARAN_CONTROL_PATH, "APPDATA=" + (dir / "appdata").string());
    std::string id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    ASSERT_NO_FATAL_FAILURE(passTheGates(id));

    openProfilePage();
    click(487, 612);  // "Light", sent at once with the cached values
    ASSERT_TRUE(preferencesHold("appearanceMode=light")) << preferences();
    std::this_thread::sleep_for(1s);
    checkScreenReaderView("the profile page", id,
                          {"Profile & appearance", "Profile details", "Display name", "Blue"});
    click(610, 429);  // the name field
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "40", "Ada Lovelace"});
    click(536, 523);  // the sixth swatch
    click(332, 697);  // "Save profile"
    ASSERT_TRUE(preferencesHold("profile.displayName=Ada Lovelace")) << preferences();
    EXPECT_TRUE(preferencesHold("profile.avatarColor=5")) << preferences();
    shot("page-profile-saved");
    ASSERT_EQ(closeWindow(id), 0) << readFile(dir / "window.out.err");

    // Nothing cached: the next start takes the profile from the service (the kept sign-in has
    // passed two-step verification already).
    std::filesystem::remove(*findFile("quillarno.conf"));
    id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    std::this_thread::sleep_for(6s);  // the gates open and the desktop settles
    openProfilePage();
    ASSERT_TRUE(preferencesHold("appearanceMode=light")) << preferences();
    EXPECT_TRUE(preferencesHold("profile.displayName=Ada Lovelace")) << preferences();
    shot("page-profile");

    // Dark with the service stopped: stored at once, and the window repaints.
    service.stop();
    const Pixels before = wholeWindow();
    click(627, 612);  // "Dark"
    ASSERT_TRUE(preferencesHold("appearanceMode=dark")) << preferences();
    ASSERT_TRUE(waitUntil([&] { return difference(wholeWindow(), before) > 60; }, 10s));
    shot("page-profile-switched-to-dark");
    checkScreenReaderView("the profile page", id, {"Profile & appearance", "Dark"});
    ASSERT_EQ(closeWindow(id), 0) << readFile(dir / "window.out.err");
}

}  // namespace
}  // namespace tessaran::test
