// The check made before the window's toolkit starts, which would end the process without a
// display.
#include "app/platform/display.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tessaran {
namespace {

// Sets the variables of one case and puts the old values back afterwards.
class DisplayEnvironment : public ::testing::Test {
protected:
    // Each case starts with all four variables unset, so its result depends on what it sets itself
    // and not on the session that runs the tests.
    void SetUp() override {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
            if (const char* value = std::getenv(name)) {
                // The value is copied into a string here, because the pointer from getenv need not
                // stay valid once the environment changes.
                saved_.emplace_back(name, value);
            }
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        // A variable that a case set but that was absent before is not in saved_, so it has to be
        // cleared here; the loop below would leave it behind for the next test.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
            ::unsetenv(name);
        }
        for (const auto& [name, value] : saved_) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(DisplayEnvironment, NoDisplayAtAllIsOneSentence) {
    const auto reason = platform::missingDisplay();
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason,
              "Cannot open the quillarno window: no graphical display is available (neither "
              "DISPLAY nor WAYLAND_DISPLAY is set).");
}

TEST_F(DisplayEnvironment, ADisplayThatDoesNotAnswerIsNamed) {
    // Three names with a display number that no server is expected to use, and one without a
    // number. The sentence must repeat the variable's text unchanged.
    for (const char* display : {":64999", ":64999.0", "unix:64999", "nonsense"}) {
        ::setenv("DISPLAY", display, 1);
        const auto reason = platform::missingDisplay();
        ASSERT_TRUE(reason) << display;
        EXPECT_EQ(*reason, std::string("Cannot open the quillarno window: the display ") + display +
                               " does not answer.");
    }
}

// Qt's offscreen plugin draws without a display server, so missing variables are no obstacle to
// it. The xcb plugin is an X11 client and still needs one.
TEST_F(DisplayEnvironment, AChosenPlatformWithoutADisplayIsLeftToTheToolkit) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EXPECT_FALSE(platform::missingDisplay());
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    EXPECT_TRUE(platform::missingDisplay());
}

TEST_F(DisplayEnvironment, AWaylandSocketThatListensCounts) {
    char folder[] = "/tmp/tessaran-display-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/wayland-test";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and at most its size less one is copied, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening is enough for a client to connect: the kernel completes the connection from the
    // backlog, and no accept is needed here.
    ASSERT_EQ(::listen(listener, 1), 0);
    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    ::setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    EXPECT_FALSE(platform::missingDisplay());
    ::setenv("WAYLAND_DISPLAY", "wayland-other", 1);
    EXPECT_TRUE(platform::missingDisplay());
    ::close(listener);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tessaran
