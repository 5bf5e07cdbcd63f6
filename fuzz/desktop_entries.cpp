// Desktop entries (*.desktop) as discovery and the icon lookup read them.
#include "app/library/desktop_entry.hpp"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto entry = tessaran::actions::parseDesktopEntry(text)) {
        entry->isVisibleApplication();
    }
    tessaran::actions::isDesktopEntryPath(text);
    return 0;
}
