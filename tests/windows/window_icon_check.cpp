// Built with the host's resource script, so this program carries the executable's icon group 101
// and manifest: a real window gets that icon at the sizes for its DPI.
#include "app/platform/window_icon.hpp"

#include "check_report.hpp"

#include <windows.h>

#include <string>

namespace {

CheckReport report("window icon");

LRESULT CALLBACK defaultProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return ::DefWindowProcW(window, message, w, l);
}

int iconWidth(HICON icon) {
    ICONINFO info{};
    BITMAP bitmap{};
    if (icon == nullptr || !::GetIconInfo(icon, &info)) {
        return 0;
    }
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor) {
        ::DeleteObject(info.hbmColor);
    }
    ::DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

}  // namespace

int main() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = defaultProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TessaranIconCheck";
    ::RegisterClassW(&windowClass);
    HWND window =
        ::CreateWindowExW(0, windowClass.lpszClassName, L"quillarno", WS_OVERLAPPEDWINDOW, 40, 30,
                          400, 300, nullptr, nullptr, windowClass.hInstance, nullptr);
    report.check("a top-level window is created", window != nullptr);
    const auto handle = reinterpret_cast<std::uintptr_t>(window);
    report.check("the executable's icon is set", tessaran::platform::setExecutableIcon(handle));
    const UINT dpi = ::GetDpiForWindow(window);
    const struct {
        WPARAM which;
        int metric;
        const char* name;
    } icons[] = {{ICON_BIG, SM_CXICON, "large"}, {ICON_SMALL, SM_CXSMICON, "small"}};
    for (const auto& icon : icons) {
        const auto set = reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, icon.which, 0));
        const int expected = ::GetSystemMetricsForDpi(icon.metric, dpi);
        const int width = iconWidth(set);
        report.check(std::string("the ") + icon.name + " icon is " + std::to_string(expected) +
                         " pixels wide",
                     width == expected, std::to_string(width));
    }
    const LRESULT first = ::SendMessageW(window, WM_GETICON, ICON_BIG, 0);
    const bool again = tessaran::platform::setExecutableIcon(handle);
    report.check("setting it again reuses the loaded icon",
                 again && ::SendMessageW(window, WM_GETICON, ICON_BIG, 0) == first);
    ::DestroyWindow(window);
    report.check("a destroyed window is refused", !tessaran::platform::setExecutableIcon(handle));
    return report.finish();
}
