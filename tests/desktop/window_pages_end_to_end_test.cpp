// The agent pages in the real window, on a network adapter of the test's own: the pairing page's
// code pairs a phone, and an app and a collection added in the window reach the phone's side.
#include "window_test_fixture.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace tessaran::test {
namespace {

// The window in a network of its own with one wired-looking adapter, so the pairing page has an
// address and a MAC address to put into its code. The whole test runs in that network
// (own_network.sh makes it), the emulator and the reference service included.
class WindowPagesEndToEnd : public WindowEndToEnd {
protected:
    void SetUp() override {
        if (std::getenv("TESSARAN_TEST_OWN_NETWORK") == nullptr) {
            GTEST_SKIP() << "needs a network of its own: run it through own_network.sh as root";
        }
        WindowEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The page starts without a MAC address it accepts; the test enters one.
        std::filesystem::remove(dir / "appdata" / "Tessaran" / "agent.json");
        // The launches of the agent reach a stand-in, which notes what it was asked to open.
        std::filesystem::create_directories(dir / "bin");
        for (const char* opener : {"xdg-open", "gio"}) {
            writeFile(dir / "bin" / opener,
                      "#!/bin/sh\necho \"$@\" >> \"" + (dir / "launched.txt").string() + "\"\n");
            std::filesystem::permissions(dir / "bin" / opener, std::filesystem::perms::owner_all);
        }
        pathPrefix = (dir / "bin").string() + ":";
    }

    // The answer to a signed request once it contains a text (within 20 s), else the last one.
    std::string answerContaining(const std::string& route, const std::string& text) {
        std::string answer = "no answer";
        waitUntil(
            [&] {
                answer = remote({"send", route}).value_or("no answer");
                return answer.find(text) != std::string::npos;
            },
            20s);
        return answer;
    }

    void type(const std::string& text) { xdotool({"type", "--delay", "40", text}); }
    void key(const std::string& name) {
        xdotool({"key", name});
        std::this_thread::sleep_for(300ms);
    }
};

TEST_F(WindowPagesEndToEnd, TheCodeOnThePairingPagePairsAndTheWindowsEditsReachThePhone) {
    const std::string marker = "APPDATA=" + (dir / "appdata").string();
    AgentCopiesGuard copies(TESSARAN_CONTROL_PATH, marker);
    const std::string id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    ASSERT_NO_FATAL_FAILURE(passTheGates(id));

    // Phone pairing in the sidebar. The adapter has no MAC address that the page accepts until one
    // is entered in the pairing settings ("Configure pairing", then the MAC field); the page then
    // shows its code.
    std::this_thread::sleep_for(4s);  // the window's start-up reaches its last step
    shot("page-overview");
    click(100, 292);
    click(356, 399);
    checkScreenReaderView("the pairing settings", id,
                          {"Pairing & Wake-on-LAN settings",
                           "Use the Ethernet or Wi-Fi adapter that supports Wake-on-LAN."});
    key("Tab");
    type("02-00-5e-10-00-01");
    key("Return");
    std::string offer;
    ASSERT_TRUE(waitUntil(
        [&] {
            offer = qrCodeOnScreen();
            return offer.starts_with("TESSARAN2:");
        },
        30s))
        << readFile(dir / "window.out.err");
    shot("page-pairing");
    checkScreenReaderView("the pairing page", id, {"Scan to pair", "Pairing QR code", "10.77.0.2"});
    EXPECT_NE(offer.find("\"mac\":\"02:00:5e:10:00:01\""), std::string::npos) << offer;
    EXPECT_NE(offer.find("\"agentIp\":\"10.77.0.2\""), std::string::npos) << offer;

    auto pair = std::make_unique<ChildProcess>(
        TESSARAN_REMOTE_PATH, std::vector<std::string>{"pair", offer, "--name", "Test phone"},
        environment(), dir / "pair.out");
    const std::string code = pairingCode(*pair);
    ASSERT_EQ(code.size(), 6u) << readFile(dir / "pair.out.err");
    std::this_thread::sleep_for(4s);  // the next poll opens the approval dialog
    xdotool({"windowfocus", "--sync", id});
    type(code);
    shot("window-approval");
    key("Return");
    ASSERT_EQ(pair->waitForExit(30s), 0) << readFile(dir / "pair.out.err");

    // App library: "Add app", a name, one path, Enter in the name field.
    click(90, 192);
    click(1249, 268);
    checkScreenReaderView("the new app dialog", id, {"Add app or game", "Launch minimized"});
    type("Stand-in tool");
    key("Tab");
    const std::string tool = (dir / "stand-in-tool").string();
    writeFile(tool, "#!/bin/sh\n");
    type(tool);
    key("shift+Tab");
    key("Return");
    const auto catalog = answerContaining("catalog", "Stand-in tool");
    shot("page-apps");
    ASSERT_NE(catalog.find("Stand-in tool"), std::string::npos) << catalog;
    checkScreenReaderView("the app library", id, {"App library", "Stand-in tool"});

    // Collections: "New collection", a name, "Select all", Enter in the name field.
    click(90, 242);
    click(1229, 331);
    checkScreenReaderView("the collection editor", id, {"Create collection", "Stand-in tool"});
    type("Evening");
    key("Tab");
    key("Tab");
    key("Tab");
    key("Return");
    key("shift+Tab");
    key("shift+Tab");
    key("shift+Tab");
    key("Return");
    const auto modes = answerContaining("modes", "Evening");
    shot("page-collections");
    ASSERT_NE(modes.find("Evening"), std::string::npos) << modes;
    checkScreenReaderView("the collections", id, {"Collections", "Evening"});

    // The terminal controller launches the collection's apps.
    std::smatch ids;
    ASSERT_TRUE(
        std::regex_search(modes, ids, std::regex(R"re("itemIds":\s*\[\s*"([0-9a-f]{12})")re")))
        << modes;
    ASSERT_TRUE(remote({"send", "launch-selected/" + ids[1].str()}))
        << readFile(dir / ("inside" + std::to_string(runs) + ".out.err"));
    EXPECT_TRUE(waitUntil(
        [&] { return readFile(dir / "launched.txt").find(tool) != std::string::npos; }, 10s))
        << readFile(dir / "launched.txt");

    click(90, 342);
    shot("page-settings");
    checkScreenReaderView("the PC settings", id, {"Network and pairing", "Background agent"});
    EXPECT_EQ(closeWindow(id), 0) << readFile(dir / "window.out.err");
}

}  // namespace
}  // namespace tessaran::test
