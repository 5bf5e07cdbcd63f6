/*
 * Copies the line because OutputDebugStringA needs a closing zero, which a string_view may lack.
 */
#include "app/platform/debug_output.hpp"

#include <windows.h>

#include <string>

namespace tessaran::platform {

void writeDebugLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    OutputDebugStringA(text.c_str());
}

}  // namespace tessaran::platform
