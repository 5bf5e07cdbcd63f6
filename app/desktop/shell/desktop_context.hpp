#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tessaran::desktop {

class AgentPageCore;
class CoreBridge;
class PowerApp;
struct PlatformWording;
struct GateServices;

// What a page controller needs from the window: the bridge to the core thread, a fresh core half
// for each page, the app-wide values, the platform's wording and the gates' core services.
struct DesktopContext {
    CoreBridge* bridge = nullptr;
    std::function<std::shared_ptr<AgentPageCore>()> makePageCore;
    PowerApp* app = nullptr;
    const PlatformWording* wording = nullptr;
    std::chrono::milliseconds pairingPollInterval{3000};
    // Sign-in, two-step verification and the update check; the gates stay idle without it.
    GateServices* gates = nullptr;

    // The window's context, used by the pages QML makes. Set once before QML loads.
    static void setCurrent(DesktopContext context);
    static void clearCurrent();
    // Nothing outside the window (the controller then stays idle).
    static const DesktopContext* current();
};

}  // namespace tessaran::desktop
