#pragma once

#include "app/account/firebase_auth.hpp"
#include "app/platform/process_runner.hpp"
#include "app/updates/update_check.hpp"

#include <functional>
#include <string>

namespace tessaran::desktop {

// What the window's gates need from the core. The references outlive every gate; everything but
// endWindow is used on the core thread.
struct GateServices {
    account::FirebaseAuth& auth;
    std::function<std::string()> serviceBaseUrl;
    // Starts the downloaded installer.
    platform::ProcessRunner& runner;
    updates::UpdateCheckLimits updateCheckLimits{};
    // On the Qt thread: ends the window process with the code once an installer has started.
    std::function<void(int)> endWindow;
};

}  // namespace tessaran::desktop
