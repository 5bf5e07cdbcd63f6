/*
 * Reads the host name as UTF-16 and converts it to UTF-8 in two calls, the first of which only
 * measures.
 */
#include "app/platform/host_name.hpp"

#include <windows.h>

#include <string>

namespace tessaran::platform {

std::string hostName() {
    wchar_t name[256] = {};
    // Goes in as the capacity and comes back as the length without the terminator, so the text
    // built below holds none either.
    DWORD size = 256;
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &size) || size == 0) {
        return {};
    }
    // WC_ERR_INVALID_CHARS makes a name that is not valid UTF-16 fail with 0 instead of being
    // altered.
    const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name,
                                            static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, static_cast<int>(size), text.data(),
                          bytes, nullptr, nullptr);
    return text;
}

}  // namespace tessaran::platform
