/*
 * Loads the executable's icon at the sizes that fit a window's DPI and hands both to the window by
 * message. Loaded icons stay in a cache shared by all windows and guarded by a mutex.
 */
#include "app/platform/window_icon.hpp"

#include <windows.h>

#include <map>
#include <mutex>

namespace tessaran::platform {
namespace {

constexpr WORD executableIconId = 101;

// One icon per size, kept for the life of the process: windows may still show them.
HICON iconOfSize(int size) {
    static std::mutex mutex;
    static std::map<int, HICON> loaded;
    const std::lock_guard lock(mutex);
    HICON& icon = loaded[size];
    // A failed load leaves a null entry, so the next call for that size tries again.
    if (icon == nullptr) {
        icon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr),
                                               MAKEINTRESOURCEW(executableIconId), IMAGE_ICON, size,
                                               size, 0));
    }
    return icon;
}

}  // namespace

bool setExecutableIcon(std::uintptr_t nativeWindow) {
    const auto window = reinterpret_cast<HWND>(nativeWindow);
    if (!::IsWindow(window)) {
        return false;
    }
    const UINT dpi = ::GetDpiForWindow(window);
    // At 96 DPI the sizes are normally 32 and 16 pixels, at 144 DPI 48 and 24.
    HICON bigIcon = iconOfSize(::GetSystemMetricsForDpi(SM_CXICON, dpi));
    HICON smallIcon = iconOfSize(::GetSystemMetricsForDpi(SM_CXSMICON, dpi));
    if (bigIcon == nullptr || smallIcon == nullptr) {
        return false;
    }
    ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    return true;
}

}  // namespace tessaran::platform
