#pragma once

#include <windows.h>

namespace tessaran::platform {

// How setDarkTitleBar hands a window attribute to the window manager: DwmSetWindowAttribute
// unless a check has put a recorder in front of it (Wine takes the attribute but cannot report it
// back).
using WindowAttributeSetter = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
WindowAttributeSetter& windowAttributeSetter();

}  // namespace tessaran::platform
