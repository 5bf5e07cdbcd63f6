// The window as scripts/run.sh starts it for a build without a service of its own: through
// scripts/local-service.sh, against the local account service that script starts. Keys only: an
// account is created, the verification link the script printed is opened, two-step verification
// is set up from the QR code on screen and the desktop is reached; a profile is saved; closing the
// window stops the service. Started again the same way, the window opens on the desktop (its
// sign-in passed two-step verification), and the account, its enrolment and the profile come back
// from the service's database. Uses the service's fixed ports, so it runs in a network of its own.
#include "support/local_service.hpp"
#include "window_test_fixture.hpp"

#include <boost/url/parse.hpp>

#include <gtest/gtest.h>

namespace tessaran::test {
namespace {

class WindowLocalServiceEndToEnd : public WindowEndToEnd {
protected:
    void startAccountServices() override {
        if (std::getenv("TESSARAN_TEST_OWN_NETWORK") == nullptr) {
            GTEST_SKIP() << "the local service's fixed ports need a network of its own";
        }
    }
    std::vector<std::string> accountEnvironment() const override { return {}; }
    void TearDown() override { LocalService::kill(folder()); }

    std::unique_ptr<ChildProcess> startWindow() override {
        return std::make_unique<ChildProcess>(
            "/bin/bash",
            std::vector<std::string>{TESSARAN_SOURCE_DIR "/scripts/local-service.sh",
                                     TESSARAN_BUILD_DIR, "--", TESSARAN_CONTROL_PATH},
            environment(), dir / "window.out", true);
    }

    // The script prints the links the emulator would have e-mailed.
    std::string emailLink(const std::string& email, const std::string& kind) override {
        if (kind != "VERIFY_EMAIL") {
            return {};
        }
        const std::string printed = readFile(dir / "window.out");
        const std::string label = "Verification link for " + email + ": ";
        const auto at = printed.rfind(label);
        if (at == std::string::npos) {
            return {};
        }
        const auto start = at + label.size();
        return printed.substr(start, printed.find('\n', start) - start);
    }
    int openEmailLink(const std::string& link) override {
        const auto url = boost::urls::parse_uri(link);
        if (!url || url->host() != "127.0.0.1" || url->port_number() != build::kLocalAccountsPort) {
            ADD_FAILURE() << "not a link of the local service: " << link;
            return 0;
        }
        return LocalService::call("GET", std::string(url->encoded_target()), Json(),
                                  build::kLocalAccountsPort, std::chrono::seconds(30), {})
            .status;
    }

    std::filesystem::path folder() const { return LocalService::folder(dir / "home"); }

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

TEST_F(WindowLocalServiceEndToEnd, TheAccountItsEnrolmentAndProfileOutlastARestart) {
    AgentCopiesGuard copies(TESSARAN_CONTROL_PATH, "APPDATA=" + (dir / "appdata").string());
    std::string id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out") << readFile(dir / "window.out.err");
    ASSERT_NO_FATAL_FAILURE(passTheGates(id));
    const Pixels desktop = sidebar();
    ASSERT_FALSE(desktop.rgb.empty());
    shot("local-service-desktop");

    openProfilePage();
    click(610, 429);  // the name field
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "40", "Ada Lovelace"});
    click(536, 523);  // the sixth swatch
    click(332, 697);  // "Save profile"
    ASSERT_TRUE(preferencesHold("profile.displayName=Ada Lovelace")) << preferences();

    // Closing the window stops the service and the emulator with it.
    ASSERT_EQ(closeWindow(id), 0) << readFile(dir / "window.out.err");
    EXPECT_FALSE(std::filesystem::exists(folder() / "run" / "pids"));
    EXPECT_EQ(LocalService::call("GET", "/", Json(), build::kLocalAccountsPort, 5s, {}).status, 0);

    // Nothing cached: the profile must come from the service. The run's theme stays.
    std::filesystem::remove(*findFile("quillarno.conf"));
    writeThemePreference();
    id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    EXPECT_TRUE(waitUntil([&] { return showsDesktop(desktop); }, 60s))
        << "not on the desktop after the restart";
    std::this_thread::sleep_for(2s);  // the profile from the service reaches the sidebar
    shot("local-service-desktop-restarted");
    openProfilePage();
    EXPECT_TRUE(preferencesHold("profile.displayName=Ada Lovelace")) << preferences();
    EXPECT_TRUE(preferencesHold("profile.avatarColor=5")) << preferences();

    // The account itself, with its password and verified address, is back in the emulator.
    const auto signedIn = LocalService::accounts(
        "accounts:signInWithPassword",
        {{"email", email}, {"password", password}, {"returnSecureToken", true}});
    ASSERT_EQ(signedIn.status, 200) << signedIn.body;
    const auto token = Json::parse(signedIn.body).value("idToken", "");
    const auto looked = LocalService::accounts("accounts:lookup", {{"idToken", token}});
    EXPECT_EQ(Json::parse(looked.body, nullptr, false)["users"][0]["emailVerified"], true)
        << looked.body;
    EXPECT_EQ(closeWindow(id), 0);
}

}  // namespace
}  // namespace tessaran::test
