#pragma once

#include "app/platform/process_runner.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>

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

}  // namespace tessaran::platform
