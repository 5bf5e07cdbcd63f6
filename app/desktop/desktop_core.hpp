#pragma once

#include "app/desktop/agent_pages/agent_page_core.hpp"
#include "app/desktop/shell/gate_services.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace tessaran::desktop {

// The window process's core: the configuration store and secrets, the agent service the window
// may host, launch discovery, automatic start and the account client's sign-in, all for the
// current user and all on the core thread's executor. Made before the core thread starts and
// destroyed after it has stopped.
class DesktopCore {
public:
    // agentHeadStartEnd: until then the agent copy the host started has the port to itself.
    DesktopCore(boost::asio::any_io_executor executor,
                std::chrono::steady_clock::time_point agentHeadStartEnd);
    ~DesktopCore();
    DesktopCore(const DesktopCore&) = delete;
    DesktopCore& operator=(const DesktopCore&) = delete;

    // On the core thread: restores the stored sign-in and hands it to the account client.
    void start();

    PageServices pageServices();
    // endWindow is the window's; everything else lives here.
    GateServices gateServices(std::function<void(int)> endWindow);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace tessaran::desktop
