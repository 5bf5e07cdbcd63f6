// The real window under a virtual display, driven from outside with keys only: it starts its
// agent copy, a terminal controller asks to pair, the approval dialog appears, the code is typed,
// the phone gets the secret, and the agent keeps answering after the window has closed.
#include "support/agent_copies.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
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
        for (const char* program : {"Xvfb", "xdotool", "import"}) {
            auto found = onPath(program);
            if (!found) {
                GTEST_SKIP() << program << " is not installed";
            }
            tools[program] = *found;
        }
        std::filesystem::create_directories(dir / "runtime");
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
    }

    std::vector<std::string> environment() const {
        const char* path = std::getenv("PATH");
        return {"DISPLAY=" + display,
                "APPDATA=" + (dir / "appdata").string(),
                "HOME=" + (dir / "home").string(),
                "XDG_CONFIG_HOME=" + (dir / "config").string(),
                "XDG_RUNTIME_DIR=" + (dir / "runtime").string(),
                "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                "ASAN_OPTIONS=detect_leaks=0"};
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

    // Clicks at a point of the window (which sits at 40,30).
    void click(int x, int y) {
        xdotool(
            {"mousemove", "--sync", std::to_string(40 + x), std::to_string(30 + y), "click", "1"});
        std::this_thread::sleep_for(400ms);
    }

    TempDir dir;
    std::map<std::string, std::filesystem::path> tools;
    std::unique_ptr<ChildProcess> xvfb;
    std::string display;
    int runs = 0;
};

TEST_F(WindowEndToEnd, APhoneIsApprovedWithTheKeyboardAndTheAgentOutlivesTheWindow) {
    // A network of loopback only has no adapter MAC address for the offer: a stored one serves.
    for (const char* folder : {"appdata", "config"}) {
        std::filesystem::create_directories(dir / folder / "Tessaran");
        writeFile(dir / folder / "Tessaran" / "agent.json",
                  R"({"pairingSettings":{"mac":"02:00:5e:10:00:02"}})");
    }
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

    // The agent copy serves the pairing code's offer.
    std::string offer;
    ASSERT_TRUE(waitUntil(
        [&] {
            offer = remote({"host", "--show-offer", "--address", "127.0.0.1"}).value_or("");
            return offer.starts_with("TESSARAN2:");
        },
        60s));
    offer.erase(offer.find_last_not_of('\n') + 1);
    std::this_thread::sleep_for(2s);  // the window settles
    const Pixels before = windowMiddle();
    ASSERT_FALSE(before.rgb.empty());

    auto pair = start(TESSARAN_REMOTE_PATH, {"pair", offer, "--name", "Test phone"}, "pair.out");
    std::string code;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto printed = readFile(dir / "pair.out");
            const auto at = printed.find("Pairing code: ");
            if (at != std::string::npos && printed.size() >= at + 20) {
                code = printed.substr(at + 14, 6);
            }
            return !code.empty() || pair->waitForExit(0ms);
        },
        30s));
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

// The window in a network of its own with one wired-looking adapter (a veth pair), so the pairing
// page has an address and a MAC address to put into its code.
class WindowPagesEndToEnd : public WindowEndToEnd {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "making a network of the window's own needs root";
        }
        for (const char* program : {"zbarimg", "unshare", "nsenter"}) {
            auto found = onPath(program);
            if (!found) {
                GTEST_SKIP() << program << " is not installed";
            }
            tools[program] = *found;
        }
        for (const char* ip : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
            if (::access(ip, X_OK) == 0) {
                tools["ip"] = ip;
                break;
            }
        }
        if (!tools.contains("ip")) {
            GTEST_SKIP() << "ip is not installed";
        }
        WindowEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const std::string ip = tools["ip"].string();
        writeFile(dir / "network.sh", "set -e\n" + ip + " link set lo up\n" + ip +
                                          " link add tq0 type veth peer name tq1\n" + ip +
                                          " addr add 10.77.0.2/24 dev tq0\n" + ip +
                                          " link set tq1 up\n" + ip +
                                          " link set tq0 up\nexec \"$@\"\n");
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

    // A terminal controller inside the window's network.
    std::optional<std::string> remoteInside(pid_t window, const std::vector<std::string>& args) {
        std::vector<std::string> all{"--net=/proc/" + std::to_string(window) + "/ns/net",
                                     TESSARAN_REMOTE_PATH};
        all.insert(all.end(), args.begin(), args.end());
        return runWith(tools["nsenter"], all);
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
    auto window = std::make_unique<ChildProcess>(
        tools["unshare"],
        std::vector<std::string>{"-n", "sh", (dir / "network.sh").string(), TESSARAN_CONTROL_PATH},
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
    const pid_t inside = window->pid();

    // Phone pairing in the sidebar. The adapter has no MAC address that the page accepts until one
    // is entered in the pairing settings ("Configure pairing", then the MAC field); the page then
    // shows its code.
    std::this_thread::sleep_for(10s);  // the window's start-up reaches its last step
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
        tools["nsenter"],
        std::vector<std::string>{"--net=/proc/" + std::to_string(inside) + "/ns/net",
                                 TESSARAN_REMOTE_PATH, "pair", offer, "--name", "Test phone"},
        environment(), dir / "pair.out");
    std::string code;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto printed = readFile(dir / "pair.out");
            const auto at = printed.find("Pairing code: ");
            if (at != std::string::npos && printed.size() >= at + 20) {
                code = printed.substr(at + 14, 6);
            }
            return !code.empty() || pair->waitForExit(0ms);
        },
        30s));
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
    std::optional<std::string> catalog;
    ASSERT_TRUE(waitUntil(
        [&] {
            catalog = remoteInside(inside, {"send", "catalog"});
            return catalog && catalog->find("Stand-in tool") != std::string::npos;
        },
        20s))
        << catalog.value_or("no answer");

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
    std::optional<std::string> modes;
    ASSERT_TRUE(waitUntil(
        [&] {
            modes = remoteInside(inside, {"send", "modes"});
            return modes && modes->find("Evening") != std::string::npos;
        },
        20s))
        << modes.value_or("no answer");

    // The terminal controller launches the collection's apps.
    std::smatch ids;
    ASSERT_TRUE(
        std::regex_search(*modes, ids, std::regex(R"re("itemIds":\s*\[\s*"([0-9a-f]{12})")re")))
        << *modes;
    ASSERT_TRUE(remoteInside(inside, {"send", "launch-selected/" + ids[1].str()}))
        << readFile(dir / ("inside" + std::to_string(runs) + ".out.err"));
    EXPECT_TRUE(waitUntil(
        [&] { return readFile(dir / "launched.txt").find(tool) != std::string::npos; }, 10s))
        << readFile(dir / "launched.txt");

    xdotool({"key", "--window", id, "ctrl+q"});
    EXPECT_EQ(window->waitForExit(30s), 0) << readFile(dir / "window.out.err");
}

}  // namespace
}  // namespace tessaran::test
