/*
 * Supplies the window's texts that name the operating system, with one set for Windows and one for
 * every other build. Each set is created on first use and then shared by reference.
 */
#include "app/desktop/shell/platform_wording.hpp"

#include "app/platform/os_family.hpp"

namespace tessaran::desktop {

const PlatformWording& windowsWording() {
    // Designated initializers must follow the order of the fields in PlatformWording, so a new
    // text goes in the same place in both sets.
    static const PlatformWording wording{
        .controlCaption = "WINDOWS CONTROL",
        .signInPhrase = "when you sign in to Windows",
        .startMenu = "Start menu",
        .agentPhrase = "Windows agent",
        .startWithSystem = "Start with Windows",
        .startsWithSystem = "Starts with Windows",
        .minimizeRequest = "Ask Windows to start these windows minimized",
    };
    return wording;
}

// Avoids naming a system, as this set serves any build that is not for Windows.
const PlatformWording& linuxWording() {
    static const PlatformWording wording{
        .controlCaption = "PC CONTROL",
        .signInPhrase = "when you sign in",
        .startMenu = "applications menu",
        .agentPhrase = "PC agent",
        .startWithSystem = "Start at sign-in",
        .startsWithSystem = "Starts at sign-in",
        .minimizeRequest = "Ask the desktop to start these windows minimized",
    };
    return wording;
}

// Both sets exist in every build, so either can also be asked for directly; only this choice
// follows the platform.
const PlatformWording& platformWording() {
    return platform::kWindowsBuild ? windowsWording() : linuxWording();
}

}  // namespace tessaran::desktop
