// Starts a Qt Quick program and observes it from outside: the time from its start to the first
// frame the scene graph swaps to the screen (QSG_RENDER_TIMING=1 makes Qt log every frame on
// standard error), its resident memory once it has settled, and the frames it renders and the CPU
// time it uses while nobody touches it.
//
// Usage: window_bench [--idle SECONDS] [--settle SECONDS] PROGRAM [ARGUMENTS...]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The program's last line that is not a scene graph timing, shown when no frame comes.
std::string lastOtherLine;

struct Child {
    pid_t pid = -1;
    int errorOutput = -1;
};

Child startWithTiming(const std::vector<std::string>& command) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    ::setenv("QSG_RENDER_TIMING", "1", 1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        std::vector<char*> argv;
        for (const auto& part : command) {
            argv.push_back(const_cast<char*>(part.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    return {pid, pipeEnds[0]};
}

// A frame line of the basic ("Frame rendered with ...") or the threaded render loop ("...
// syncAndRender: frame rendered in 3ms, sync=0, render=0, swap=3"). With swappedOnly, only
// frames that reached the screen: the threaded loop also reports a first sync that renders nothing.
bool isFrame(const std::string& line, bool swappedOnly) {
    if (line.find("rame rendered") == std::string::npos) {
        return false;
    }
    const auto swap = line.find("swap=");
    return !swappedOnly || (swap != std::string::npos && std::atoi(line.c_str() + swap + 5) > 0);
}

// Reads what is there (waiting at most the given time) and counts the frame lines in it.
int readFrames(int fd, std::string& pending, std::chrono::milliseconds wait,
               bool swappedOnly = false) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) {
        return 0;
    }
    char buffer[8192];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    int frames = 0;
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        if (isFrame(line, swappedOnly)) {
            ++frames;
        } else if (line.find("qt.scenegraph") == std::string::npos) {
            lastOtherLine = line;
        }
        pending.erase(0, end + 1);
    }
    return frames;
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// User and system CPU time of the process, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            utime = std::stol(field);
        } else if (index == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

}  // namespace

int main(int argc, char** argv) {
    int idleSeconds = 30;
    int settleSeconds = 3;
    int at = 1;
    for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
        if (std::strcmp(argv[at], "--idle") == 0) {
            idleSeconds = std::atoi(argv[at + 1]);
        } else if (std::strcmp(argv[at], "--settle") == 0) {
            settleSeconds = std::atoi(argv[at + 1]);
        }
    }
    if (at >= argc) {
        std::fprintf(stderr, "Usage: window_bench [--idle S] [--settle S] PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::vector<std::string> command(argv + at, argv + argc);

    const auto started = Clock::now();
    const Child child = startWithTiming(command);
    std::string pending;
    int frames = 0;
    while (frames == 0 && Clock::now() - started < std::chrono::seconds(60)) {
        frames = readFrames(child.errorOutput, pending, std::chrono::milliseconds(50), true);
    }
    if (frames == 0) {
        std::fprintf(stderr, "No frame within 60 s. Last line: %s\n", lastOtherLine.c_str());
        ::kill(child.pid, SIGKILL);
        return 1;
    }
    const auto firstFrame = std::chrono::duration<double, std::milli>(Clock::now() - started);

    // Let start-up work finish, then watch the idle window.
    const auto settleEnd = Clock::now() + std::chrono::seconds(settleSeconds);
    while (Clock::now() < settleEnd) {
        readFrames(child.errorOutput, pending, std::chrono::milliseconds(100));
    }
    const long resident = residentKiB(child.pid);
    const long ticksBefore = cpuTicks(child.pid);
    int idleFrames = 0;
    const auto idleStart = Clock::now();
    const auto idleEnd = idleStart + std::chrono::seconds(idleSeconds);
    while (Clock::now() < idleEnd) {
        idleFrames += readFrames(child.errorOutput, pending, std::chrono::milliseconds(200));
    }
    const double idleWall = std::chrono::duration<double>(Clock::now() - idleStart).count();
    const long ticks = cpuTicks(child.pid) - ticksBefore;
    const double cpuPercent = 100.0 * double(ticks) / double(::sysconf(_SC_CLK_TCK)) / idleWall;

    std::printf("first frame after start: %.0f ms\n", firstFrame.count());
    std::printf("resident memory after %d s: %.1f MiB\n", settleSeconds, double(resident) / 1024);
    std::printf("idle %d s: %d frames, CPU %.2f %%\n", idleSeconds, idleFrames, cpuPercent);
    ::kill(child.pid, SIGTERM);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    return 0;
}
