// The real window under a virtual display, driven from outside with keys only: it starts its
// agent copy; the user creates an account on the Firebase Authentication emulator, confirms the
// address, sets up an authenticator from the QR code on screen and reaches the desktop; a terminal
// controller asks to pair, the approval dialog appears, the code is typed, the phone gets the
// secret, and the agent keeps answering after the window has closed.
#include "window_test_fixture.hpp"

#include <gtest/gtest.h>

namespace tessaran::test {
namespace {

TEST_F(WindowEndToEnd, APhoneIsApprovedWithTheKeyboardAndTheAgentOutlivesTheWindow) {
    const std::string marker = "APPDATA=" + (dir / "appdata").string();
    AgentCopiesGuard copies(TESSARAN_CONTROL_PATH, marker);
    const std::string id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    const std::string geometry = xdotool({"getwindowgeometry", id});
    EXPECT_NE(geometry.find("Position: 40,30"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 1360x820"), std::string::npos) << geometry;

    ASSERT_NO_FATAL_FAILURE(passTheGates(id));
    checkScreenReaderView("the overview", id, {"Welcome to quillarno", "Quick actions"});

    // The agent copy serves the pairing code's offer.
    std::string offer;
    ASSERT_TRUE(waitUntil(
        [&] {
            offer = remote({"host", "--show-offer", "--address", "127.0.0.1"}).value_or("");
            return offer.starts_with("TESSARAN2:");
        },
        60s));
    offer.erase(offer.find_last_not_of('\n') + 1);
    const Pixels before = windowMiddle();
    ASSERT_FALSE(before.rgb.empty());

    // The phone's name and model carry markup, with an image on a listener of the test's own.
    LoopbackListener images;
    const std::string name =
        "<b>Test phone</b><img src=\"http://127.0.0.1:" + std::to_string(images.port()) +
        "/phone.png\">";
    auto pair = start(TESSARAN_REMOTE_PATH,
                      {"pair", offer, "--name", name, "--model", "<i>Model X</i>"}, "pair.out");
    const std::string code = pairingCode(*pair);
    ASSERT_EQ(code.size(), 6u) << readFile(dir / "pair.out.err");

    // The window's next poll opens the approval dialog in its middle, with the focus in the code
    // field. It shows the name's characters as they are and fetches nothing.
    ASSERT_TRUE(waitUntil([&] { return difference(windowMiddle(), before) > 8; }, 30s));
    std::this_thread::sleep_for(2s);
    shot("window-approval-markup");
    checkScreenReaderView("the approval dialog", id,
                          {"Approve phone connection", "<b>Test phone</b>",
                           "Enter the six-digit code shown on that phone."});
    EXPECT_EQ(images.connections(), 0) << "the window fetched the image in the phone's name";
    xdotool({"windowfocus", "--sync", id});
    xdotool({"type", "--delay", "50", code});
    xdotool({"key", "Return"});

    ASSERT_EQ(pair->waitForExit(30s), 0) << readFile(dir / "pair.out.err");
    EXPECT_NE(readFile(dir / "pair.out").find("Paired with "), std::string::npos);
    const auto status = remote({"send", "status"});
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("\"ready\": true"), std::string::npos) << *status;

    // Closing the window ends only the window process.
    ASSERT_EQ(closeWindow(id), 0) << readFile(dir / "window.out.err");
    const auto afterClose = remote({"send", "status"});
    ASSERT_TRUE(afterClose);
    EXPECT_NE(afterClose->find("\"ready\": true"), std::string::npos);

    // The agent copy maps no Qt library.
    const auto agents = agentCopies(TESSARAN_CONTROL_PATH, marker);
    ASSERT_EQ(agents.size(), 1u);
    const std::string maps = readFile("/proc/" + std::to_string(agents[0]) + "/maps");
    EXPECT_NE(maps.find("/data/libapp.so"), std::string::npos);
    EXPECT_EQ(maps.find("libQt"), std::string::npos);
}

TEST_F(WindowEndToEnd, ANewSignInPassesTheChallengeAndARecoveryCodeOnlyOnce) {
    AgentCopiesGuard copies(TESSARAN_CONTROL_PATH, "APPDATA=" + (dir / "appdata").string());
    std::string id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    checkGates = true;
    ASSERT_NO_FATAL_FAILURE(passTheGates(id, true));
    ASSERT_GE(recoveryCodes.size(), 2u);
    const Pixels desktop = sidebar();
    ASSERT_FALSE(desktop.rgb.empty());

    // Signed out, signed in again: the challenge page, which a fresh authenticator code passes.
    const auto signInAgain = [&] {
        ASSERT_EQ(closeWindow(id), 0) << readFile(dir / "window.out.err");
        ASSERT_NO_FATAL_FAILURE(forgetSignIn());
        id = openWindow();
        ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
        signIn(id);
        std::this_thread::sleep_for(4s);  // the challenge page settles
        ASSERT_FALSE(showsDesktop(desktop)) << "a new sign-in passes the challenge first";
    };
    ASSERT_NO_FATAL_FAILURE(signInAgain());
    shot("gate-challenge");
    checkScreenReaderView(
        "the two-step challenge", id,
        {"Two-step verification", "Enter the 6-digit code from your authenticator app."});
    type(id, freshAuthenticatorCode());
    keys(id, {"Return"});
    EXPECT_TRUE(waitUntil([&] { return showsDesktop(desktop); }, 30s));

    // A recovery code passes once.
    ASSERT_NO_FATAL_FAILURE(signInAgain());
    useRecoveryCode(id, recoveryCodes[0]);
    EXPECT_TRUE(waitUntil([&] { return showsDesktop(desktop); }, 30s));

    // Its second use is refused: the page stays and shows the service's message.
    ASSERT_NO_FATAL_FAILURE(signInAgain());
    keys(id, {"Tab", "Tab", "space"});
    std::this_thread::sleep_for(500ms);
    type(id, recoveryCodes[0]);
    std::this_thread::sleep_for(500ms);
    shot("gate-challenge-recovery");
    checkScreenReaderView("the recovery code challenge", id,
                          {"Enter one of your unused recovery codes."});
    const Pixels typed = wholeWindow();
    keys(id, {"Return"});
    EXPECT_TRUE(waitUntil([&] { return difference(wholeWindow(), typed) > 0.2; }, 20s))
        << "no message under the code";
    std::this_thread::sleep_for(3s);
    shot("gate-challenge-recovery-refused");
    EXPECT_FALSE(showsDesktop(desktop));
    checkScreenReaderView("the refused recovery code", id);
    EXPECT_EQ(closeWindow(id), 0);
}

TEST_F(WindowEndToEnd, WithoutTheServiceOnlyTheVerifiedSignInOpens) {
    AgentCopiesGuard copies(TESSARAN_CONTROL_PATH, "APPDATA=" + (dir / "appdata").string());
    std::string id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    ASSERT_NO_FATAL_FAILURE(passTheGates(id));
    const Pixels desktop = sidebar();
    ASSERT_FALSE(desktop.rgb.empty());
    ASSERT_EQ(closeWindow(id), 0) << readFile(dir / "window.out.err");

    // The same sign-in opens on its offline proof. The desktop, with no text field in the focus,
    // draws nothing while nobody touches it (the scene graph logs each frame it renders).
    service.stop();
    extraEnvironment = {"QSG_RENDER_TIMING=1"};
    id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    EXPECT_TRUE(waitUntil([&] { return showsDesktop(desktop); }, 30s));
    std::this_thread::sleep_for(3s);
    const auto framesSoFar = [&] { return countFrames(readFile(dir / "window.out.err")); };
    const int settled = framesSoFar();
    EXPECT_GT(settled, 0) << "no frame logged at all";
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(framesSoFar(), settled) << "the idle desktop kept drawing";
    ASSERT_EQ(closeWindow(id), 0) << readFile(dir / "window.out.err");
    extraEnvironment.clear();

    // A new sign-in has no proof: the gate fails and stays failed.
    ASSERT_NO_FATAL_FAILURE(forgetSignIn());
    id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    const Pixels signInPage = wholeWindow();
    signIn(id);
    std::this_thread::sleep_for(8s);  // the service's connection is refused at once
    const Pixels failed = wholeWindow();
    shot("gate-two-step-failed");
    EXPECT_GT(difference(failed, signInPage), 0.5) << "still on the sign-in page";
    EXPECT_FALSE(showsDesktop(desktop));
    std::this_thread::sleep_for(3s);
    EXPECT_LT(difference(wholeWindow(), failed), 0.05) << "the failed screen stays";
    checkScreenReaderView("the failed two-step check", id, {"Try again"});
    EXPECT_EQ(closeWindow(id), 0);
}

// The service announces 2.7.27 with an installer stand-in that records its arguments.
class WindowUpdate : public WindowEndToEnd {
protected:
    void SetUp() override {
        WindowEndToEnd::SetUp();
        if (IsSkipped()) {
            return;
        }
        writeFile(installer, "#!/bin/sh\necho \"$@\" > \"" + recorded.string() + "\"\n");
        auto& options = service.service().options();
        options.updateManifest = Json{{"requiredVersion", "2.7.27"}, {"releaseNotes", "Faster."}};
        options.installerFile = installer;
        service.stop();  // it takes its options when it starts, on the same port
        service.start();
        std::filesystem::create_directories(downloads);
        extraEnvironment = {"TMPDIR=" + downloads.string()};
    }

    // Opens the window and passes the gates up to the update screen, which blocks the desktop.
    void openAtTheUpdateScreen() {
        id = openWindow();
        ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
        ASSERT_NO_FATAL_FAILURE(passTheGates(id));
        updateScreen = wholeWindow();
        shot("gate-update-required");
        std::this_thread::sleep_for(2s);
        EXPECT_LT(difference(wholeWindow(), updateScreen), 0.05) << "the update screen stays";
        EXPECT_FALSE(std::filesystem::exists(recorded));
        checkScreenReaderView("the update screen", id,
                              {"A new version is ready", "Version 2.7.27", "Faster."});
    }

    // Its button has the focus; the window ends once the installer has started.
    void installAndSeeTheInstallerStarted() {
        keys(id, {"space"});
        ASSERT_EQ(window->waitForExit(60s), 0) << readFile(dir / "window.out.err");
        ASSERT_TRUE(waitUntil([&] { return !readFile(recorded).empty(); }, 10s));
        EXPECT_EQ(readFile(recorded),
                  "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- /CLOSEAPPLICATIONS\n");
    }

    const std::filesystem::path installer = dir / "quillarno-setup-2.7.27.exe";
    const std::filesystem::path recorded = dir / "installer-arguments.txt";
    const std::filesystem::path downloads = dir / "downloads";
    std::string id;
    Pixels updateScreen;
};

TEST_F(WindowUpdate, ARequiredUpdateIsDownloadedAndItsInstallerStarted) {
    AgentCopiesGuard copies(TESSARAN_CONTROL_PATH, "APPDATA=" + (dir / "appdata").string());
    ASSERT_NO_FATAL_FAILURE(openAtTheUpdateScreen());
    installAndSeeTheInstallerStarted();
}

TEST_F(WindowUpdate, AnInstallerThatDoesNotMatchItsDigestIsNeverStarted) {
    AgentCopiesGuard copies(TESSARAN_CONTROL_PATH, "APPDATA=" + (dir / "appdata").string());
    ASSERT_NO_FATAL_FAILURE(openAtTheUpdateScreen());

    // The file changes after the service has announced its digest; the size stays the same.
    const std::string original = readFile(installer);
    std::string changed = original;
    changed.back() = changed.back() == '\n' ? ' ' : '\n';
    writeFile(installer, changed);
    keys(id, {"space"});

    // The failure replaces the progress and the window keeps blocking the desktop.
    ASSERT_TRUE(waitUntil([&] { return difference(wholeWindow(), updateScreen) > 0.05; }, 30s));
    std::this_thread::sleep_for(5s);
    const Pixels failed = wholeWindow();
    shot("gate-update-failed");
    EXPECT_GT(difference(failed, updateScreen), 0.05) << "no failure text";
    EXPECT_FALSE(window->waitForExit(2s)) << "the window ended after a failed check";
    EXPECT_FALSE(std::filesystem::exists(recorded)) << "the changed installer ran";
    EXPECT_TRUE(std::filesystem::is_empty(downloads)) << "the rejected download was kept";
    checkScreenReaderView("the failed update", id, {"Try update again"});

    // "Try update again" keeps the focus and downloads afresh.
    writeFile(installer, original);
    installAndSeeTheInstallerStarted();
}

}  // namespace
}  // namespace tessaran::test
