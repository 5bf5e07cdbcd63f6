// The real window under a virtual display, driven from outside with keys only: it starts its
// agent copy; the user creates an account on the Firebase Authentication emulator, confirms the
// address, sets up an authenticator from the QR code on screen and reaches the desktop; a terminal
// controller asks to pair, the approval dialog appears, the code is typed, the phone gets the
// secret, and the agent keeps answering after the window has closed.
#include "support/agent_copies.hpp"
#include "support/child_process.hpp"
#include "support/firebase_emulator.hpp"
#include "support/service_thread.hpp"
#include "support/temp_dir.hpp"

#include <boost/asio/executor_work_guard.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace tessaran::test {
namespace {

using namespace std::chrono_literals;

std::optional<std::filesystem::path> onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const auto candidate = std::filesystem::path(folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(200ms);
    }
    return true;
}

// One screen region as 8-bit RGB, read from a binary PPM.
struct Pixels {
    int width = 0;
    int height = 0;
    std::string rgb;
};

Pixels readPpm(const std::string& data) {
    std::istringstream in(data);
    std::string magic;
    Pixels pixels;
    int maxValue = 0;
    in >> magic >> pixels.width >> pixels.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255) {
        return {};
    }
    pixels.rgb = data.substr(static_cast<std::size_t>(in.tellg()));
    return pixels;
}

// Mean difference per colour channel, 0 to 255.
double difference(const Pixels& a, const Pixels& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) {
        return 255;
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        sum += std::abs(int(static_cast<unsigned char>(a.rgb[i])) -
                        int(static_cast<unsigned char>(b.rgb[i])));
    }
    return sum / double(a.rgb.size());
}

class WindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "xdotool", "import", "zbarimg", "oathtool", "xclip"}) {
            auto found = onPath(program);
            if (!found) {
                GTEST_SKIP() << program << " is not installed";
            }
            tools[program] = *found;
        }
        std::filesystem::create_directories(dir / "runtime");
        // A pairing code needs a MAC address; a test network (a private namespace with only the
        // loopback interface) has none to detect, so the PC's settings give one.
        std::filesystem::create_directories(dir / "appdata" / "Tessaran");
        std::ofstream(dir / "appdata" / "Tessaran" / "agent.json")
            << R"({"pairingSettings":{"name":"Test PC","mac":"00:16:3E:12:34:56",)"
            << R"("broadcast":"127.255.255.255","remoteRelayUrl":""}})";
        std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
        // Xvfb picks a free display and writes its number.
        xvfb = std::make_unique<ChildProcess>(
            tools["Xvfb"],
            std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten",
                                     "tcp"},
            std::vector<std::string>{"PATH=/usr/bin:/bin"}, dir / "xvfb.out");
        ASSERT_TRUE(waitUntil(
            [&] { return readFile(dir / "xvfb.out").find('\n') != std::string::npos; }, 20s))
            << readFile(dir / "xvfb.out.err");
        const std::string number = readFile(dir / "xvfb.out");
        display = ":" + number.substr(0, number.find('\n'));

        // The development build's window signs in on the emulator and asks the reference
        // service, through the development settings.
        emulator = std::make_unique<FirebaseEmulator>(TESSARAN_FIREBASE_TOOLS_DIR);
        service.service().options().projectId = FirebaseEmulator::kProject;
        service.start();
        serviceBaseUrl = service.service().baseUrl();
    }

    std::vector<std::string> environment() const {
        const char* path = std::getenv("PATH");
        std::vector<std::string> env{
            "DISPLAY=" + display,
            "APPDATA=" + (dir / "appdata").string(),
            "HOME=" + (dir / "home").string(),
            "XDG_CONFIG_HOME=" + (dir / "config").string(),
            "XDG_RUNTIME_DIR=" + (dir / "runtime").string(),
            "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
            "ASAN_OPTIONS=detect_leaks=0",
            "FIREBASE_AUTH_EMULATOR_HOST=" + emulator->hostPort(),
            "TESSARAN_DEV_SERVICE_BASE_URL=" + serviceBaseUrl,
            std::string("TESSARAN_DEV_EXTRA_CA_FILE=") + std::getenv("TESSARAN_DEV_EXTRA_CA_FILE")};
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        return env;
    }

    std::unique_ptr<ChildProcess> start(const std::filesystem::path& program,
                                        const std::vector<std::string>& args,
                                        const std::string& output) {
        return std::make_unique<ChildProcess>(program, args, environment(), dir / output);
    }

    // Runs a program to its end; its standard output, or nothing when it failed.
    std::optional<std::string> run(const std::filesystem::path& program,
                                   const std::vector<std::string>& args,
                                   std::chrono::seconds limit = 30s) {
        const std::string output = "run" + std::to_string(++runs) + ".out";
        auto child = start(program, args, output);
        const auto code = child->waitForExit(limit);
        if (code != 0) {
            return std::nullopt;
        }
        return readFile(dir / output);
    }

    std::string xdotool(const std::vector<std::string>& args) {
        auto output = run(tools["xdotool"], args).value_or("");
        output.erase(output.find_last_not_of('\n') + 1);
        return output;
    }

    // The middle of the window, where the approval dialog appears.
    Pixels windowMiddle() {
        const auto ppm = run(tools["import"], {"-window", "root", "-crop", "480x300+480+290",
                                               "-depth", "8", "ppm:-"});
        return ppm ? readPpm(*ppm) : Pixels{};
    }

    std::optional<std::string> remote(const std::vector<std::string>& args) {
        return run(TESSARAN_REMOTE_PATH, args);
    }

    void type(const std::string& id, const std::string& text) {
        xdotool({"windowfocus", "--sync", id});
        xdotool({"type", "--delay", "50", text});
    }
    void keys(const std::string& id, const std::vector<std::string>& names) {
        xdotool({"windowfocus", "--sync", id});
        for (const auto& name : names) {
            xdotool({"key", "--delay", "80", name});
        }
    }

    // The text of the QR code on screen, when one can be read.
    std::string qrCodeOnScreen() {
        const auto shot = dir / "screen.png";
        if (!run(tools["import"], {"-window", "root", shot.string()})) {
            return {};
        }
        auto text = run(tools["zbarimg"], {"--raw", "-q", shot.string()}).value_or("");
        text.erase(text.find_last_not_of('\n') + 1);
        return text;
    }

    std::string emailLink(const std::string& email, const std::string& kind) {
        for (const auto& entry : emulator->oobCodes()) {
            if (entry.value("email", "") == email && entry.value("requestType", "") == kind) {
                return entry.value("oobLink", "");
            }
        }
        return {};
    }

    // The current authenticator code, one the service has not seen yet (it takes each code once).
    std::string freshAuthenticatorCode() {
        std::string code;
        waitUntil(
            [&] {
                code = run(tools["oathtool"], {"--totp", "-b", secret}).value_or("");
                code.erase(code.find_last_not_of('\n') + 1);
                return code.size() == 6 && code != lastAuthenticatorCode;
            },
            40s);
        lastAuthenticatorCode = code;
        return code;
    }

    // What the window put on the clipboard.
    std::string clipboard() {
        return run(tools["xclip"], {"-selection", "clipboard", "-o"}).value_or("");
    }

    // Keys only, as a new user would: create the account, confirm the address, set up the
    // authenticator from the QR code on screen and save the recovery codes (copying them when
    // asked, into recoveryCodes).
    void passTheGates(const std::string& id, bool copyRecoveryCodes = false) {
        // Sign-in page, focus in the e-mail field: Tab to "New here? Create an account" (past the
        // password, "Forgot password?" and "Sign in"), back to the e-mail field in create mode.
        keys(id, {"Tab", "Tab", "Tab", "Tab", "Return"});
        keys(id, {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"});
        type(id, email);
        keys(id, {"Return"});
        type(id, password);
        keys(id, {"Return"});
        type(id, password);
        keys(id, {"Return"});

        std::string link;
        ASSERT_TRUE(waitUntil(
            [&] {
                link = emailLink(email, "VERIFY_EMAIL");
                return !link.empty();
            },
            60s))
            << "no verification e-mail: " << readFile(dir / "window.out.err");
        ASSERT_EQ(emulator->visit(link), 200);
        std::this_thread::sleep_for(2s);  // the verification page settles
        keys(id, {"Return"});             // "I verified my email"

        std::string uri;
        ASSERT_TRUE(waitUntil(
            [&] {
                uri = qrCodeOnScreen();
                return uri.starts_with("otpauth://totp/");
            },
            60s))
            << "no authenticator QR code on screen";
        std::smatch found;
        ASSERT_TRUE(std::regex_search(uri, found, std::regex("[?&]secret=([A-Z2-7]+)"))) << uri;
        secret = found[1].str();
        const std::string code = freshAuthenticatorCode();
        ASSERT_EQ(code.size(), 6u);
        type(id, code);
        keys(id, {"Return"});
        std::this_thread::sleep_for(4s);  // the recovery codes, focus on the check box
        if (copyRecoveryCodes) {
            keys(id, {"shift+Tab", "space", "Tab"});  // "Copy codes"
            std::istringstream lines(clipboard());
            for (std::string line; std::getline(lines, line);) {
                if (!line.empty()) {
                    recoveryCodes.push_back(line);
                }
            }
        }
        keys(id, {"space", "Tab", "Return"});
        std::this_thread::sleep_for(4s);  // the desktop frame settles
    }

    // Starts the window and waits for it to show; its id, or nothing when it ended first.
    std::string openWindow() {
        window = start(TESSARAN_CONTROL_PATH, {}, "window.out");
        std::string id;
        waitUntil(
            [&] {
                id = xdotool({"search", "--onlyvisible", "--name", "^quillarno$"});
                return !id.empty() || window->waitForExit(0ms);
            },
            90s);
        std::this_thread::sleep_for(3s);  // the first page settles
        return id;
    }

    // Closes the window with its shortcut; its exit code, or nothing when it does not end.
    std::optional<int> closeWindow(const std::string& id) {
        xdotool({"key", "--window", id, "ctrl+q"});
        return window->waitForExit(30s);
    }

    // While the window is closed, forgets the Firebase sign-in it keeps, as signing out does.
    void forgetSignIn() {
        const auto store = findFile("secure-store.json");
        ASSERT_TRUE(store) << "no kept sign-in";
        auto entries = Json::parse(readFile(*store));
        ASSERT_EQ(entries.erase("firebase_user_v1"), 1u);
        writeFile(*store, entries.dump());
    }

    std::optional<std::filesystem::path> findFile(const std::string& name) const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
            if (entry.path().filename() == name) {
                return entry.path();
            }
        }
        return std::nullopt;
    }

    // The sign-in page, focus in the e-mail field.
    void signIn(const std::string& id) {
        type(id, email);
        keys(id, {"Return"});
        type(id, password);
        keys(id, {"Return"});
    }

    // The left part of the window, where the desktop frame has its sidebar and the gate pages
    // show only their background.
    Pixels sidebar() {
        const auto ppm = run(tools["import"], {"-window", "root", "-crop", "220x500+40+130",
                                               "-depth", "8", "ppm:-"});
        return ppm ? readPpm(*ppm) : Pixels{};
    }
    Pixels wholeWindow() {
        const auto ppm = run(tools["import"], {"-window", "root", "-crop", "1360x820+40+30",
                                               "-depth", "8", "ppm:-"});
        return ppm ? readPpm(*ppm) : Pixels{};
    }
    bool showsDesktop(const Pixels& desktop) { return difference(sidebar(), desktop) < 1; }

    // On the challenge page: "Use a recovery code" (after "Verify"), then the code.
    void useRecoveryCode(const std::string& id, const std::string& code) {
        keys(id, {"Tab", "Tab", "space"});
        std::this_thread::sleep_for(500ms);
        type(id, code);
        keys(id, {"Return"});
    }

    // Clicks at a point of the window (which sits at 40,30).
    void click(int x, int y) {
        xdotool(
            {"mousemove", "--sync", std::to_string(40 + x), std::to_string(30 + y), "click", "1"});
        std::this_thread::sleep_for(400ms);
    }

    // The six-digit code a pairing terminal controller prints (writing to pair.out), or nothing
    // when it ends first.
    std::string pairingCode(ChildProcess& pair) {
        std::string code;
        waitUntil(
            [&] {
                const auto printed = readFile(dir / "pair.out");
                const auto at = printed.find("Pairing code: ");
                if (at != std::string::npos && printed.size() >= at + 20) {
                    code = printed.substr(at + 14, 6);
                }
                return !code.empty() || pair.waitForExit(0ms);
            },
            30s);
        return code;
    }

    const std::string email = "ada@example.com";
    const std::string password = "correct horse 1";
    std::string secret;
    std::string lastAuthenticatorCode;
    std::vector<std::string> recoveryCodes;
    std::vector<std::string> extraEnvironment;
    TempDir dir;
    std::map<std::string, std::filesystem::path> tools;
    std::unique_ptr<FirebaseEmulator> emulator;
    ServiceThread service;
    std::string serviceBaseUrl;
    std::unique_ptr<ChildProcess> xvfb;
    std::unique_ptr<ChildProcess> window;
    std::string display;
    int runs = 0;
};

TEST_F(WindowEndToEnd, APhoneIsApprovedWithTheKeyboardAndTheAgentOutlivesTheWindow) {
    const std::string marker = "APPDATA=" + (dir / "appdata").string();
    AgentCopiesGuard copies(TESSARAN_CONTROL_PATH, marker);
    auto window = start(TESSARAN_CONTROL_PATH, {}, "window.out");

    std::string id;
    ASSERT_TRUE(waitUntil(
        [&] {
            id = xdotool({"search", "--onlyvisible", "--name", "^quillarno$"});
            return !id.empty() || window->waitForExit(0ms);
        },
        90s))
        << readFile(dir / "window.out.err");
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    const std::string geometry = xdotool({"getwindowgeometry", id});
    EXPECT_NE(geometry.find("Position: 40,30"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 1360x820"), std::string::npos) << geometry;

    std::this_thread::sleep_for(3s);  // the sign-in page settles
    ASSERT_NO_FATAL_FAILURE(passTheGates(id));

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

    auto pair = start(TESSARAN_REMOTE_PATH, {"pair", offer, "--name", "Test phone"}, "pair.out");
    const std::string code = pairingCode(*pair);
    ASSERT_EQ(code.size(), 6u) << readFile(dir / "pair.out.err");

    // The window's next poll opens the approval dialog in its middle, with the focus in the code
    // field.
    ASSERT_TRUE(waitUntil([&] { return difference(windowMiddle(), before) > 8; }, 30s));
    xdotool({"windowfocus", "--sync", id});
    xdotool({"type", "--delay", "50", code});
    xdotool({"key", "Return"});

    ASSERT_EQ(pair->waitForExit(30s), 0) << readFile(dir / "pair.out.err");
    EXPECT_NE(readFile(dir / "pair.out").find("Paired with "), std::string::npos);
    const auto status = remote({"send", "status"});
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("\"ready\": true"), std::string::npos) << *status;

    // Closing the window ends only the window process.
    xdotool({"key", "--window", id, "ctrl+q"});
    ASSERT_EQ(window->waitForExit(30s), 0) << readFile(dir / "window.out.err");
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
    const Pixels typed = wholeWindow();
    keys(id, {"Return"});
    EXPECT_TRUE(waitUntil([&] { return difference(wholeWindow(), typed) > 0.2; }, 20s))
        << "no message under the code";
    std::this_thread::sleep_for(3s);
    EXPECT_FALSE(showsDesktop(desktop));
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

    // The same sign-in opens on its offline proof.
    service.stop();
    id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    EXPECT_TRUE(waitUntil([&] { return showsDesktop(desktop); }, 30s));
    window->stop();  // without the service the window does not end on its shortcut
    ASSERT_TRUE(window->waitForExit(30s));

    // A new sign-in has no proof: the gate fails and stays failed.
    ASSERT_NO_FATAL_FAILURE(forgetSignIn());
    id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    const Pixels signInPage = wholeWindow();
    signIn(id);
    std::this_thread::sleep_for(8s);  // the service's connection is refused at once
    const Pixels failed = wholeWindow();
    EXPECT_GT(difference(failed, signInPage), 0.5) << "still on the sign-in page";
    EXPECT_FALSE(showsDesktop(desktop));
    std::this_thread::sleep_for(3s);
    EXPECT_LT(difference(wholeWindow(), failed), 0.05) << "the failed screen stays";
    EXPECT_EQ(closeWindow(id), 0);
}

TEST_F(WindowEndToEnd, ARequiredUpdateIsDownloadedAndItsInstallerStarted) {
    // The installer stand-in records its arguments; the service announces it as 2.7.27.
    const auto installer = dir / "quillarno-setup-2.7.27.exe";
    const auto recorded = dir / "installer-arguments.txt";
    writeFile(installer, "#!/bin/sh\necho \"$@\" > \"" + recorded.string() + "\"\n");
    auto& options = service.service().options();
    options.updateManifest = Json{{"requiredVersion", "2.7.27"}, {"releaseNotes", "Faster."}};
    options.installerFile = installer;
    service.stop();  // it takes its options when it starts, on the same port
    service.start();
    std::filesystem::create_directories(dir / "downloads");
    extraEnvironment = {"TMPDIR=" + (dir / "downloads").string()};

    AgentCopiesGuard copies(TESSARAN_CONTROL_PATH, "APPDATA=" + (dir / "appdata").string());
    const std::string id = openWindow();
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    ASSERT_NO_FATAL_FAILURE(passTheGates(id));

    // The update screen blocks the desktop; its button has the focus.
    const Pixels updateScreen = wholeWindow();
    std::this_thread::sleep_for(2s);
    EXPECT_LT(difference(wholeWindow(), updateScreen), 0.05) << "the update screen stays";
    EXPECT_FALSE(std::filesystem::exists(recorded));
    keys(id, {"space"});
    ASSERT_EQ(window->waitForExit(60s), 0) << readFile(dir / "window.out.err");
    ASSERT_TRUE(waitUntil([&] { return !readFile(recorded).empty(); }, 10s));
    EXPECT_EQ(readFile(recorded),
              "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- /CLOSEAPPLICATIONS\n");
}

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
    }

    std::vector<std::string> environment() const {
        auto env = WindowEndToEnd::environment();
        for (auto& entry : env) {
            if (entry.starts_with("PATH=")) {
                entry = "PATH=" + (dir / "bin").string() + ":" + entry.substr(5);
            }
        }
        return env;
    }

    // A terminal controller with the stand-in openers on its PATH.
    std::optional<std::string> remoteHere(const std::vector<std::string>& args) {
        return runWith(TESSARAN_REMOTE_PATH, args);
    }

    // The answer to a signed request once it contains a text (within 20 s), else the last one.
    std::string answerContaining(const std::string& route, const std::string& text) {
        std::string answer = "no answer";
        waitUntil(
            [&] {
                answer = remoteHere({"send", route}).value_or("no answer");
                return answer.find(text) != std::string::npos;
            },
            20s);
        return answer;
    }

    std::optional<std::string> runWith(const std::filesystem::path& program,
                                       const std::vector<std::string>& args) {
        const std::string output = "inside" + std::to_string(++runs) + ".out";
        ChildProcess child(program, args, environment(), dir / output);
        if (child.waitForExit(30s) != 0) {
            return std::nullopt;
        }
        return readFile(dir / output);
    }

    // The QR code on the screen, decoded.
    std::string qrOnScreen() {
        const auto shot = dir / "screen.png";
        run(tools["import"], {"-window", "root", "-crop", "1360x820+40+30", shot.string()});
        auto text = run(tools["zbarimg"], {"--raw", "-q", "-Sbinary", shot.string()}).value_or("");
        text.erase(text.find_last_not_of('\n') + 1);
        return text;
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
    auto window = std::make_unique<ChildProcess>(TESSARAN_CONTROL_PATH, std::vector<std::string>{},
                                                 environment(), dir / "window.out");
    std::string id;
    ASSERT_TRUE(waitUntil(
        [&] {
            id = xdotool({"search", "--onlyvisible", "--name", "^quillarno$"});
            return !id.empty() || window->waitForExit(0ms);
        },
        90s))
        << readFile(dir / "window.out.err");
    ASSERT_FALSE(id.empty()) << readFile(dir / "window.out.err");
    std::this_thread::sleep_for(3s);  // the sign-in page settles
    ASSERT_NO_FATAL_FAILURE(passTheGates(id));

    // Phone pairing in the sidebar. The adapter has no MAC address that the page accepts until one
    // is entered in the pairing settings ("Configure pairing", then the MAC field); the page then
    // shows its code.
    std::this_thread::sleep_for(4s);  // the window's start-up reaches its last step
    click(100, 292);
    click(356, 399);
    key("Tab");
    type("02-00-5e-10-00-01");
    key("Return");
    std::string offer;
    ASSERT_TRUE(waitUntil(
        [&] {
            offer = qrOnScreen();
            return offer.starts_with("TESSARAN2:");
        },
        30s))
        << readFile(dir / "window.out.err");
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
    key("Return");
    ASSERT_EQ(pair->waitForExit(30s), 0) << readFile(dir / "pair.out.err");

    // App library: "Add app", a name, one path, Enter in the name field.
    click(90, 192);
    click(1249, 268);
    type("Stand-in tool");
    key("Tab");
    const std::string tool = (dir / "stand-in-tool").string();
    writeFile(tool, "#!/bin/sh\n");
    type(tool);
    key("shift+Tab");
    key("Return");
    const auto catalog = answerContaining("catalog", "Stand-in tool");
    ASSERT_NE(catalog.find("Stand-in tool"), std::string::npos) << catalog;

    // Collections: "New collection", a name, "Select all", Enter in the name field.
    click(90, 242);
    click(1229, 331);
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
    ASSERT_NE(modes.find("Evening"), std::string::npos) << modes;

    // The terminal controller launches the collection's apps.
    std::smatch ids;
    ASSERT_TRUE(
        std::regex_search(modes, ids, std::regex(R"re("itemIds":\s*\[\s*"([0-9a-f]{12})")re")))
        << modes;
    ASSERT_TRUE(remoteHere({"send", "launch-selected/" + ids[1].str()}))
        << readFile(dir / ("inside" + std::to_string(runs) + ".out.err"));
    EXPECT_TRUE(waitUntil(
        [&] { return readFile(dir / "launched.txt").find(tool) != std::string::npos; }, 10s))
        << readFile(dir / "launched.txt");

    xdotool({"key", "--window", id, "ctrl+q"});
    EXPECT_EQ(window->waitForExit(30s), 0) << readFile(dir / "window.out.err");
}

}  // namespace
}  // namespace tessaran::test
