// The window's end-to-end tests: the real executables under a virtual display, driven from
// outside with keys (and, for the pages, the mouse) only, against the Firebase Authentication
// emulator and the reference product service.
#pragma once

#include "support/agent_copies.hpp"
#include "support/child_process.hpp"
#include "support/firebase_emulator.hpp"
#include "support/service_thread.hpp"
#include "support/temp_dir.hpp"

#include <boost/asio/executor_work_guard.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

using namespace std::chrono_literals;

inline constexpr const char* kAccessibleTree =
    TESSARAN_SOURCE_DIR "/tests/desktop/accessible_tree.py";

inline std::optional<std::filesystem::path> onPath(const std::string& program) {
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

inline bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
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

inline Pixels readPpm(const std::string& data) {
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
inline double difference(const Pixels& a, const Pixels& b) {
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

// A TCP port on the loopback address that notes every connection made to it.
class LoopbackListener {
public:
    LoopbackListener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(socket_, 16) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no loopback listener";
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    unsigned short port() const { return port_; }

    // How many connections have arrived so far.
    int connections() {
        for (int client; (client = ::accept(socket_, nullptr, nullptr)) >= 0;) {
            ::close(client);
            ++connections_;
        }
        return connections_;
    }

private:
    int socket_;
    unsigned short port_ = 0;
    int connections_ = 0;
};

class WindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "xdotool", "import", "zbarimg", "oathtool", "xclip",
                                    "dbus-daemon", "dbus-send"}) {
            auto found = onPath(program);
            if (!found) {
                GTEST_SKIP() << program << " is not installed";
            }
            tools[program] = *found;
        }
        if (const auto python = screenReaderPython()) {
            tools["python3"] = *python;
        } else {
            GTEST_SKIP() << "python3-pyatspi is not installed";
        }
        std::filesystem::create_directories(dir / "runtime");
        // A pairing code needs a MAC address; a test network (a private namespace with only the
        // loopback interface) has none to detect, so the PC's settings give one.
        std::filesystem::create_directories(dir / "appdata" / "Tessaran");
        std::ofstream(dir / "appdata" / "Tessaran" / "agent.json")
            << R"({"pairingSettings":{"name":"Test PC","mac":"00:16:3E:12:34:56",)"
            << R"("broadcast":"127.255.255.255","remoteRelayUrl":""}})";
        std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
        writeThemePreference();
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

        ASSERT_NO_FATAL_FAILURE(startSessionBus());
        ASSERT_NO_FATAL_FAILURE(startAccountServices());
    }

    // A session bus of the test's own, as a person's desktop has, with the accessibility bus
    // started on it the way a desktop starts it when a program asks for it. The window joins both
    // with its accessibility on, as when a screen reader runs.
    void startSessionBus() {
        sessionBus = std::make_unique<ChildProcess>(
            tools["dbus-daemon"],
            std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--print-address=1"},
            std::vector<std::string>{"PATH=/usr/bin:/bin", "DISPLAY=" + display,
                                     "HOME=" + (dir / "home").string(),
                                     "XDG_RUNTIME_DIR=" + (dir / "runtime").string()},
            dir / "bus.out");
        ASSERT_TRUE(waitUntil(
            [&] { return readFile(dir / "bus.out").find('\n') != std::string::npos; }, 20s))
            << readFile(dir / "bus.out.err");
        const std::string printed = readFile(dir / "bus.out");
        busAddress = printed.substr(0, printed.find('\n'));
        ChildProcess activation(tools["dbus-send"],
                                {"--session", "--print-reply", "--dest=org.a11y.Bus",
                                 "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                                {"PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=" + busAddress},
                                dir / "a11y-bus.out");
        ASSERT_EQ(activation.waitForExit(30s), 0)
            << "no accessibility bus: " << readFile(dir / "a11y-bus.out.err");
    }

    // The first python3 on PATH that has pyatspi (the system's, where another Python comes
    // first), for accessible_tree.py; looked for once.
    std::optional<std::filesystem::path> screenReaderPython() {
        static const auto found = [this]() -> std::optional<std::filesystem::path> {
            const char* path = std::getenv("PATH");
            std::stringstream folders(path ? path : "/usr/bin:/bin");
            for (std::string folder; std::getline(folders, folder, ':');) {
                const auto candidate = std::filesystem::path(folder) / "python3";
                if (::access(candidate.c_str(), X_OK) == 0 &&
                    ChildProcess(candidate, {kAccessibleTree, "probe"}, {"PATH=/usr/bin:/bin"},
                                 dir / "probe.out")
                            .waitForExit(30s) == 0) {
                    return candidate;
                }
            }
            return std::nullopt;
        }();
        return found;
    }

    // The screen as a screen reader meets it (accessible_tree.py): every control has a name, every
    // text reads as something, the expected texts are there, and Tab visits every control in
    // reading order and comes back to where the focus was.
    void checkScreenReaderView(const std::string& screen, const std::string& id,
                               const std::vector<std::string>& expected = {}) {
        std::vector<std::string> args{kAccessibleTree, "check", "--tab", id};
        for (const auto& text : expected) {
            args.insert(args.end(), {"--expect", text});
        }
        const std::string output = "screen-reader-" + screen + ".out";
        const auto code = start(tools["python3"], args, output)->waitForExit(90s);
        EXPECT_EQ(code, 0) << "what a screen reader meets on " << screen << " (" << theme()
                           << " theme):\n"
                           << readFile(dir / output) << readFile(dir / (output + ".err"));
    }

    // The development build's window signs in on the emulator and asks the reference service,
    // through the development settings.
    virtual void startAccountServices() {
        emulator = std::make_unique<FirebaseEmulator>(TESSARAN_FIREBASE_TOOLS_DIR);
        service.service().options().projectId = FirebaseEmulator::kProject;
        service.start();
        serviceBaseUrl = service.service().baseUrl();
    }
    virtual std::vector<std::string> accountEnvironment() const {
        return {
            "FIREBASE_AUTH_EMULATOR_HOST=" + emulator->hostPort(),
            "TESSARAN_DEV_SERVICE_BASE_URL=" + serviceBaseUrl,
            std::string("TESSARAN_DEV_EXTRA_CA_FILE=") + std::getenv("TESSARAN_DEV_EXTRA_CA_FILE")};
    }

    std::vector<std::string> environment() const {
        const char* path = std::getenv("PATH");
        std::vector<std::string> env{
            "DISPLAY=" + display,
            "APPDATA=" + (dir / "appdata").string(),
            "HOME=" + (dir / "home").string(),
            "XDG_CONFIG_HOME=" + (dir / "config").string(),
            "XDG_RUNTIME_DIR=" + (dir / "runtime").string(),
            "DBUS_SESSION_BUS_ADDRESS=" + busAddress,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
            "PATH=" + pathPrefix + std::string(path ? path : "/usr/bin:/bin"),
            "LSAN_OPTIONS=" TESSARAN_LSAN_OPTIONS};
        // The sanitizer's settings of the test run (fuller stacks, say) reach the window too.
        if (const char* asan = std::getenv("ASAN_OPTIONS")) {
            env.push_back(std::string("ASAN_OPTIONS=") + asan);
        }
        const auto accounts = accountEnvironment();
        env.insert(env.end(), accounts.begin(), accounts.end());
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
        // Binary mode keeps a non-ASCII PC name's bytes as they are.
        auto text = run(tools["zbarimg"], {"--raw", "-q", "-Sbinary", shot.string()}).value_or("");
        text.erase(text.find_last_not_of('\n') + 1);
        return text;
    }

    // The link of the e-mail message of that kind the emulator would have sent, once there is
    // one.
    virtual std::string emailLink(const std::string& email, const std::string& kind) {
        for (const auto& entry : emulator->oobCodes()) {
            if (entry.value("email", "") == email && entry.value("requestType", "") == kind) {
                return entry.value("oobLink", "");
            }
        }
        return {};
    }
    // Opens such a link as the user would; the answer's status.
    virtual int openEmailLink(const std::string& link) { return emulator->visit(link); }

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

    // Waits until the clipboard holds no text (or the deadline passes); when that happened.
    std::chrono::steady_clock::time_point clipboardEmptied(
        std::chrono::steady_clock::time_point deadline) {
        while (!clipboard().empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1s);
        }
        return std::chrono::steady_clock::now();
    }

    // Keys only, as a new user would: create the account, confirm the address, set up the
    // authenticator from the QR code on screen and save the recovery codes (copying them when
    // asked, into recoveryCodes). With checkGates, each gate screen is also read as a screen
    // reader reads it.
    void passTheGates(const std::string& id, bool copyRecoveryCodes = false) {
        // Sign-in page, focus in the e-mail field: Tab to "New here? Create an account" (past the
        // password, "Show password", "Forgot password?" and "Sign in"), back to the e-mail field in
        // create mode (past "Create account", the confirmation, "Show password" and the password).
        shot("gate-sign-in");
        if (checkGates) {
            checkScreenReaderView("the sign-in page", id,
                                  {"Welcome back", "Sign in to connect and control your PC.",
                                   "is never stored in this app."});
        }
        keys(id, {"Tab", "Tab", "Tab", "Tab", "Tab", "Return"});
        keys(id, {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"});
        shot("gate-create-account");
        if (checkGates) {
            checkScreenReaderView("the new account page", id, {"Create your account"});
        }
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
        shot("gate-verify-email");
        ASSERT_EQ(openEmailLink(link), 200);
        std::this_thread::sleep_for(2s);  // the verification page settles
        if (checkGates) {
            checkScreenReaderView(
                "the e-mail verification page", id,
                {"Verify your email", "Open the verification link sent to " + email});
        }
        keys(id, {"Return"});  // "I verified my email"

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
        shot("gate-setup");
        if (checkGates) {
            checkScreenReaderView("the authenticator set-up", id,
                                  {"Secure your account", "QR code for your authenticator app"});
        }
        const std::string code = freshAuthenticatorCode();
        ASSERT_EQ(code.size(), 6u);
        type(id, code);
        keys(id, {"Return"});
        std::this_thread::sleep_for(4s);  // the recovery codes, focus on the check box
        shot("gate-recovery-codes");
        if (copyRecoveryCodes) {
            keys(id, {"shift+Tab", "space", "Tab"});  // "Copy codes"
            codesCopied = std::chrono::steady_clock::now();
            std::istringstream lines(clipboard());
            for (std::string line; std::getline(lines, line);) {
                if (!line.empty()) {
                    recoveryCodes.push_back(line);
                }
            }
        }
        if (checkGates) {
            std::vector<std::string> texts{"Save your recovery codes"};
            texts.insert(texts.end(), recoveryCodes.begin(), recoveryCodes.end());
            checkScreenReaderView("the recovery codes", id, texts);
        }
        keys(id, {"space", "Tab", "Return"});
        std::this_thread::sleep_for(4s);  // the desktop frame settles
    }

    // Starts the window and waits for it to show; its id, or nothing when it ended first.
    virtual std::unique_ptr<ChildProcess> startWindow() {
        return start(TESSARAN_CONTROL_PATH, {}, "window.out");
    }

    std::string openWindow() {
        window = startWindow();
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
    // Ctrl+Q reaches the active window only; with no window manager nothing activates a window
    // that has not been typed into yet. The keys are not sent to the window by id: xdotool then
    // types into it only while it has the focus, so when the window is gone after the press the
    // releases fail and Ctrl and Q stay held down, repeating into the next window (which then
    // closes as soon as it gets the focus).
    std::optional<int> closeWindow(const std::string& id) {
        xdotool({"windowfocus", "--sync", id});
        xdotool({"key", "ctrl+q"});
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

    // The frames the scene graph rendered, in a log written with QSG_RENDER_TIMING=1.
    static int countFrames(const std::string& log) {
        int frames = 0;
        for (auto at = log.find("rame rendered"); at != std::string::npos;
             at = log.find("rame rendered", at + 1)) {
            ++frames;
        }
        return frames;
    }

    // The window's preferences hold nothing but the run's theme (none for light, the default).
    void writeThemePreference() {
        if (theme() != "light") {
            std::filesystem::create_directories(dir / "config" / "quillarno");
            writeFile(dir / "config" / "quillarno" / "quillarno.conf",
                      "[General]\nappearanceMode=" + theme() + "\n");
        }
    }

    // The window's theme: TESSARAN_WINDOW_THEME ("light" or "dark"), light when unset.
    static std::string theme() {
        const char* chosen = std::getenv("TESSARAN_WINDOW_THEME");
        return chosen != nullptr && std::string_view(chosen) == "dark" ? "dark" : "light";
    }

    // With TESSARAN_WINDOW_SHOTS naming a folder, saves the window as it looks now there as
    // NAME-THEME.png (scripts/window-screenshots.sh collects them for the documentation).
    void shot(const std::string& name) {
        const char* folder = std::getenv("TESSARAN_WINDOW_SHOTS");
        if (folder == nullptr || *folder == '\0') {
            return;
        }
        const auto file = std::filesystem::path(folder) / (name + "-" + theme() + ".png");
        run(tools["import"],
            {"-window", "root", "-crop", "1360x820+40+30", "+repage", file.string()});
    }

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
    // Whether passTheGates reads each gate screen as a screen reader does (one test does).
    bool checkGates = false;
    std::chrono::steady_clock::time_point codesCopied;
    std::vector<std::string> extraEnvironment;
    // Folders searched before the usual PATH, each followed by ":".
    std::string pathPrefix;
    TempDir dir;
    std::map<std::string, std::filesystem::path> tools;
    std::unique_ptr<FirebaseEmulator> emulator;
    ServiceThread service;
    std::string serviceBaseUrl;
    std::unique_ptr<ChildProcess> xvfb;
    std::unique_ptr<ChildProcess> sessionBus;
    std::string busAddress;
    std::unique_ptr<ChildProcess> window;
    std::string display;
    int runs = 0;
};

}  // namespace tessaran::test
