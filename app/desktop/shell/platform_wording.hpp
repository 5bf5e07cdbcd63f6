#pragma once

#include <string>

namespace tessaran::desktop {

// The texts that name Windows, and what a build for another system shows instead. Every text
// of the window that names the system takes its wording from here.
struct PlatformWording {
    std::string controlCaption;    // "WINDOWS CONTROL"
    std::string signInPhrase;      // "when you sign in to Windows"
    std::string startMenu;         // "Start menu"
    std::string agentPhrase;       // "Windows agent"
    std::string startWithSystem;   // "Start with Windows"
    std::string startsWithSystem;  // "Starts with Windows"
    std::string minimizeRequest;   // "Ask Windows to start these windows minimized"
};

const PlatformWording& windowsWording();
const PlatformWording& linuxWording();
// The wording of the system this module was built for.
const PlatformWording& platformWording();

}  // namespace tessaran::desktop
