#pragma once

#include "app/platform/process_runner.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace tessaran::platform {

// Registration of the agent to start when the user signs in.
class AutoStart {
public:
    virtual ~AutoStart() = default;
    virtual boost::asio::awaitable<bool> isEnabled() = 0;
    // Registers "<executable>" --agent; throws when the system refuses.
    virtual boost::asio::awaitable<void> enable() = 0;
};

// Windows: the Run value TessaranAgent through reg.exe. Linux: an XDG autostart entry.
std::unique_ptr<AutoStart> makeSystemAutoStart(ProcessRunner& runner,
                                               std::filesystem::path executable);

// The Windows registration, built everywhere so that it can be checked on any system: the value
// TessaranAgent under HKCU\Software\Microsoft\Windows\CurrentVersion\Run, written and queried
// with reg.exe.
std::unique_ptr<AutoStart> makeWindowsAutoStart(ProcessRunner& runner,
                                                std::filesystem::path executable);

// The registering program refused; the message is its error output.
class AutoStartRefused : public std::runtime_error {
public:
    AutoStartRefused(std::string program, const std::string& message)
        : std::runtime_error(message), program_(std::move(program)) {}
    const std::string& program() const { return program_; }

private:
    std::string program_;
};

}  // namespace tessaran::platform
