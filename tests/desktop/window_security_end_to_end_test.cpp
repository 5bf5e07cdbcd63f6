// The security page in the real window: it opens on this PC's account, and a
// reset of the authenticator with a recovery code signs the user out, after which the next
// sign-in sets up a new authenticator. The recovery codes copied at the set-up leave the
// clipboard 45 seconds later.
#include "window_test_fixture.hpp"

#include <gtest/gtest.h>

namespace tessaran::test {
namespace {

class WindowSecurityEndToEnd : public WindowEndToEnd {
protected:
    // "Security & devices" in the sidebar, read as a screen reader reads it, then the page's end.
    void openSecurityPage(const std::string& id) {
        click(100, 392);
        std::this_thread::sleep_for(3s);  // the page loads from the service
        checkScreenReaderView("the security page", id,
                              {"PCs linked to this account", "Phones connected to this PC"});
        for (int i = 0; i < 10; ++i) {
            xdotool({"mousemove", "--sync", "700", "500", "click", "5"});
        }
        std::this_thread::sleep_for(1s);
    }
};

TEST_F(WindowSecurityEndToEnd, ARecoveryCodeResetsTheAuthenticatorAndSignsOut) {
    AgentCopiesGuard copies(TESSARAN_CONTROL_PATH, "APPDATA=" + (dir / "appdata").string());
    std::string id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    ASSERT_NO_FATAL_FAILURE(passTheGates(id, true));
    ASSERT_FALSE(recoveryCodes.empty());
    const Pixels desktop = sidebar();
    ASSERT_FALSE(desktop.rgb.empty());
    std::this_thread::sleep_for(4s);  // the start-up links this PC

    const Pixels overview = wholeWindow();
    openSecurityPage(id);
    EXPECT_GT(difference(wholeWindow(), overview), 1.0) << "the security page is shown";
    shot("page-security");
    const Pixels page = wholeWindow();

    // "Reset authenticator", the last line of the page; a wrong code keeps the dialog.
    click(700, 716);
    std::this_thread::sleep_for(1s);
    EXPECT_GT(difference(wholeWindow(), page), 0.5) << "the reset dialog opens";
    checkScreenReaderView("the authenticator reset", id, {"Reset authenticator"});
    const Pixels dialogOpen = sidebar();
    type(id, "0000-0000");
    keys(id, {"Tab", "Tab", "Return"});
    std::this_thread::sleep_for(3s);
    shot("page-security-reset-refused");
    EXPECT_LT(difference(sidebar(), dialogOpen), 1) << "still signed in, the dialog open";

    // The recovery code in place of the wrong one: signed out, on the sign-in page.
    const Pixels signedIn = wholeWindow();
    type(id, recoveryCodes[0]);
    keys(id, {"Tab", "Tab", "Return"});
    ASSERT_TRUE(waitUntil([&] { return difference(wholeWindow(), signedIn) > 5; }, 30s));
    std::this_thread::sleep_for(3s);

    // The next sign-in finds two-step verification off: the set-up page with a new QR code.
    signIn(id);
    std::string uri;
    ASSERT_TRUE(waitUntil(
        [&] {
            uri = qrCodeOnScreen();
            return uri.starts_with("otpauth://totp/");
        },
        60s))
        << "no new authenticator set-up after the reset";
    EXPECT_EQ(uri.find("secret=" + secret), std::string::npos) << "a new secret";

    // The copied recovery codes left the clipboard 45 seconds after the copy; the window stayed
    // open all the while.
    const auto emptied = clipboardEmptied(codesCopied + 60s);
    EXPECT_EQ(clipboard(), "") << "the recovery codes stay on the clipboard";
    EXPECT_GE(emptied - codesCopied, 44s) << "the codes left the clipboard early";
    EXPECT_EQ(closeWindow(id), 0);
}

}  // namespace
}  // namespace tessaran::test
