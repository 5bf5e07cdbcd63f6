#include "app/platform/system_theme.hpp"

namespace tessaran::platform {

std::optional<bool> appsUseLightTheme() {
    return std::nullopt;
}

}  // namespace tessaran::platform
