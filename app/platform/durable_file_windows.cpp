#include "app/platform/durable_file.hpp"

#include <windows.h>

namespace tessaran::platform {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(
        what, path, std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

}  // namespace

void writeFileDurably(const std::filesystem::path& path, std::string_view bytes) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail("Could not create the file", path);
    }
    DWORD written = 0;
    const bool ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && ::FlushFileBuffers(file);
    if (!ok) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        ::SetLastError(error);
        fail("Could not write the file", path);
    }
    ::CloseHandle(file);
}

// The roaming profile folder is already private to the user.
void createPrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
}

}  // namespace tessaran::platform
