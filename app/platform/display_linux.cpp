/*
 * Finds out whether a window could be opened by connecting to the display's socket, without
 * speaking the X11 or Wayland protocol. missingDisplay reads the environment, then x11Answers and
 * waylandAnswers turn the display names into Unix or TCP addresses, and connectsWithin makes the
 * timed connection. A connection that succeeds counts as an answer and is closed again at once.
 */
#include "app/platform/display.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tessaran::platform {
namespace {

constexpr int kConnectWaitMs = 2000;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time, perhaps after the number was given to
    // another file.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// A connect that gives up after a short wait, so an unreachable remote display cannot hang the
// start.
bool connectsWithin(int family, const sockaddr* address, socklen_t length) {
    // Non-blocking, so that connect returns at once and the wait happens in poll, where it can be
    // limited.
    Socket socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd() < 0) {
        return false;
    }
    if (::connect(socket.fd(), address, length) == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        return false;
    }
    pollfd wait{socket.fd(), POLLOUT, 0};
    // A result of 0 means the time ran out and -1 an error; both count as no answer.
    if (::poll(&wait, 1, kConnectWaitMs) != 1) {
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // poll also wakes for a failed connection, so SO_ERROR decides: 0 means connected, while a
    // refusal shows up here as ECONNREFUSED.
    return ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool unixSocketAnswers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    // Leaves room for the extra zero byte, which closes a file name or leads an abstract one. The
    // zeroed structure already supplies that byte.
    if (path.size() + offset >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // A file name counts its closing zero; an abstract name its leading one instead.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return connectsWithin(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

bool tcpAnswers(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    bool answered = false;
    // A host may have several addresses, such as IPv6 and IPv4. They are tried in turn until one
    // answers, and each can take the full wait.
    for (addrinfo* entry = found; entry != nullptr && !answered; entry = entry->ai_next) {
        answered = connectsWithin(entry->ai_family, entry->ai_addr, entry->ai_addrlen);
    }
    ::freeaddrinfo(found);
    return answered;
}

// DISPLAY is [host]:number[.screen]; a local display listens on /tmp/.X11-unix/X<number> (and
// on the same name in the abstract namespace).
bool x11Answers(const std::string& display) {
    // The last colon separates the number, as an IPv6 host contains colons of its own.
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    // Digits only and at most five of them, so std::stoi below can neither throw nor overflow.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
        number.size() > 5) {
        return false;
    }
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + number;
        return unixSocketAnswers(path, false) || unixSocketAnswers(path, true);
    }
    // X servers listen on TCP port 6000 plus the display number: "localhost:10.0" gives host
    // localhost, number 10 and port 6010.
    return tcpAnswers(host, 6000 + std::stoi(number));
}

bool waylandAnswers(const std::string& display) {
    // WAYLAND_DISPLAY may be an absolute path; otherwise it is a name inside XDG_RUNTIME_DIR, and
    // without that folder there is nothing to connect to.
    if (display.starts_with('/')) {
        return unixSocketAnswers(display, false);
    }
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    return !runtime.empty() && unixSocketAnswers(runtime + "/" + display, false);
}

}  // namespace

std::optional<std::string> missingDisplay() {
    // A platform chosen on purpose (offscreen, vnc, ...) needs no display of the session.
    const std::string platform = environment("QT_QPA_PLATFORM");
    if (!platform.empty() && !platform.starts_with("xcb") && !platform.starts_with("wayland")) {
        return std::nullopt;
    }
    const std::string x11 = environment("DISPLAY");
    const std::string wayland = environment("WAYLAND_DISPLAY");
    if (x11.empty() && wayland.empty()) {
        return "Cannot open the quillarno window: no graphical display is available (neither "
               "DISPLAY nor WAYLAND_DISPLAY is set).";
    }
    // One answering display is enough, and Wayland is tried only when X11 is unset or silent.
    if ((!x11.empty() && x11Answers(x11)) || (!wayland.empty() && waylandAnswers(wayland))) {
        return std::nullopt;
    }
    // When both are set and neither answers, the message names the X11 display.
    return "Cannot open the quillarno window: the display " + (x11.empty() ? wayland : x11) +
           " does not answer.";
}

}  // namespace tessaran::platform
