/*
 * Supplies the texts that name the operating system, as one fixed set for Windows and one for
 * other systems, and picks between them by the build's platform flag.
 */
#include "app/desktop/platform_wording.hpp"

#include "app/platform/os_family.hpp"

namespace tessaran::desktop {

// The set is built on the first call and lives until the program ends, so callers may keep the
// reference.
const PlatformWording& windowsWording() {
    static const PlatformWording wording{
        .controlCaption = "WINDOWS CONTROL",
        .signInPhrase = "when you sign in to Windows",
        .startMenu = "Start menu",
        .agentPhrase = "Windows agent",
    };
    return wording;
}

const PlatformWording& linuxWording() {
    static const PlatformWording wording{
        .controlCaption = "PC CONTROL",
        .signInPhrase = "when you sign in",
        .startMenu = "applications menu",
        .agentPhrase = "PC agent",
    };
    return wording;
}

// The choice depends on the build alone, not on anything found at run time.
const PlatformWording& platformWording() {
    return platform::kWindowsBuild ? windowsWording() : linuxWording();
}

}  // namespace tessaran::desktop
