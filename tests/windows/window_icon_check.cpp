// Built with the host's resource script, so this program carries the executable's icon group 101
// and manifest: a real window gets that icon at the sizes for its DPI.
#include "app/platform/window_icon.hpp"

#include "check_report.hpp"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Shared by the checks in main, whose exit code is what finish() returns.
CheckReport report("window icon");

LRESULT CALLBACK defaultProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return ::DefWindowProcW(window, message, w, l);
}

// An icon's size and colour pixels (32-bit, top-down); empty when it has none.
struct IconPixels {
    int width = 0;
    std::vector<std::uint32_t> pixels;
};

// GetIconInfo hands out copies of the icon's bitmaps, so both are deleted here while the icon
// stays the caller's. A null or unreadable icon gives width 0 and no pixels; an icon without a
// colour bitmap gives its mask's width and still no pixels.
IconPixels pixelsOf(HICON icon) {
    IconPixels read;
    ICONINFO info{};
    if (icon == nullptr || !::GetIconInfo(icon, &info)) {
        return read;
    }
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    read.width = bitmap.bmWidth;
    if (info.hbmColor) {
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = bitmap.bmWidth;
        // A negative height asks GetDIBits for rows from top to bottom.
        format.bmiHeader.biHeight = -bitmap.bmHeight;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        // At 32 bits a pixel the rows need no padding, so width times height elements hold exactly
        // the whole image.
        read.pixels.resize(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight);
        HDC screen = ::GetDC(nullptr);
        // GetDIBits returns the number of rows it copied; a short read is dropped so that a
        // partial image is not compared.
        if (::GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, read.pixels.data(), &format,
                        DIB_RGB_COLORS) != bitmap.bmHeight) {
            read.pixels.clear();
        }
        ::ReleaseDC(nullptr, screen);
        ::DeleteObject(info.hbmColor);
    }
    ::DeleteObject(info.hbmMask);
    return read;
}

// Icon group 101 of this program at the size, loaded afresh.
IconPixels executableIcon(int size) {
    // Loaded without LR_SHARED, so this copy belongs to the function and is destroyed once its
    // pixels are read.
    HICON icon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101),
                                                 IMAGE_ICON, size, size, 0));
    IconPixels read = pixelsOf(icon);
    if (icon != nullptr) {
        ::DestroyIcon(icon);
    }
    return read;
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
    // Kept as a number because the last check uses it again after the window is gone.
    const auto handle = reinterpret_cast<std::uintptr_t>(window);
    report.check("the executable's icon is set", tessaran::platform::setExecutableIcon(handle));
    const UINT dpi = ::GetDpiForWindow(window);
    const struct {
        WPARAM which;
        int metric;
        const char* name;
    } icons[] = {{ICON_BIG, SM_CXICON, "large"}, {ICON_SMALL, SM_CXSMICON, "small"}};
    for (const auto& icon : icons) {
        // The window's icon is only borrowed here: it is read but not destroyed, since the window
        // still uses it.
        const auto set = reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, icon.which, 0));
        // The expected size follows the window's DPI: at 96 DPI the large icon is 32 pixels wide
        // and the small one 16.
        const int expected = ::GetSystemMetricsForDpi(icon.metric, dpi);
        const IconPixels shown = pixelsOf(set);
        report.check(std::string("the ") + icon.name + " icon is " + std::to_string(expected) +
                         " pixels wide",
                     shown.width == expected, std::to_string(shown.width));
        const IconPixels group = executableIcon(expected);
        // Two failed reads would both be empty and compare equal, hence the test for pixels first.
        report.check(std::string("the ") + icon.name + " icon is the executable's icon 101",
                     !shown.pixels.empty() && shown.pixels == group.pixels);
    }
    // Comparing handles rather than pixels shows reuse: a second load would look the same but
    // normally carry another handle.
    const LRESULT first = ::SendMessageW(window, WM_GETICON, ICON_BIG, 0);
    const bool again = tessaran::platform::setExecutableIcon(handle);
    report.check("setting it again reuses the loaded icon",
                 again && ::SendMessageW(window, WM_GETICON, ICON_BIG, 0) == first);
    ::DestroyWindow(window);
    report.check("a destroyed window is refused", !tessaran::platform::setExecutableIcon(handle));
    return report.finish();
}
