#pragma once

#include "app/platform/os_family.hpp"

#include <string_view>
#include <vector>

namespace tessaran::platform {

// A clipboard format put beside a copied text, and the bytes it carries.
struct ClipboardMark {
    std::string_view format;
    std::string_view bytes;
};

// The formats that keep a copied secret out of the system's clipboard history and cloud
// clipboard. Windows reads them from the clipboard itself: any data in the first format excludes
// the copy from both, and a DWORD 0 in the others denies each one. Other systems have none.
inline std::vector<ClipboardMark> secretClipboardMarks() {
    static constexpr char kDwordZero[4] = {};
    constexpr std::string_view zero(kDwordZero, sizeof kDwordZero);
    if constexpr (!kWindowsBuild) {
        return {};
    }
    return {{"ExcludeClipboardContentFromMonitorProcessing", zero},
            {"CanIncludeInClipboardHistory", zero},
            {"CanUploadToCloudClipboard", zero}};
}

}  // namespace tessaran::platform
