#include "app/platform/rename_over.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace tessaran::platform {
namespace {

using namespace std::chrono_literals;

// Long enough for a scanner's look at a just-closed file, short enough that a caller on an event
// loop is not held up for long when the file stays busy.
constexpr auto kRetryLimit = 1s;
constexpr auto kFirstPause = 10ms;
constexpr auto kLongestPause = 100ms;

// Another handle without delete sharing on either file; it goes away when that handle closes.
bool isTransient(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

}  // namespace

std::error_code renameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto deadline = std::chrono::steady_clock::now() + kRetryLimit;
    auto pause = std::chrono::milliseconds(kFirstPause);
    for (;;) {
        if (::MoveFileExW(from.c_str(), to.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return {};
        }
        const DWORD error = ::GetLastError();
        const auto now = std::chrono::steady_clock::now();
        if (!isTransient(error) || now >= deadline) {
            return std::error_code(static_cast<int>(error), std::system_category());
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(kLongestPause));
    }
}

}  // namespace tessaran::platform
