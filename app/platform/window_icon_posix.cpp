#include "app/platform/window_icon.hpp"

// Desktop entries name the icon of a Linux window; there is no executable icon to set.
namespace tessaran::platform {

bool setExecutableIcon(std::uintptr_t) {
    return false;
}

}  // namespace tessaran::platform
