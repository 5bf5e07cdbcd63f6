/*
 * Writes and reads whole files through Win32 handles. Failures leave through fail, which takes its
 * code from GetLastError, so nothing that could overwrite that code may run between the failing
 * call and fail. The writer closes its handle by hand, while the reader gives it to OpenFile,
 * which closes it on return and on throw alike.
 */
#include "app/platform/durable_file.hpp"

#include <windows.h>

#include <memory>

namespace tessaran::platform {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(
        what, path, std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using OpenFile = std::unique_ptr<void, HandleCloser>;

}  // namespace

void writeFileDurably(const std::filesystem::path& path, std::string_view bytes) {
    // Readers (a scanner or an indexer looking at a new file) may open it meanwhile; nobody else
    // may change it.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail("Could not create the file", path);
    }
    DWORD written = 0;
    // The chain stops at the first failure, so the flush runs only after a complete write, and a
    // short write counts as a failure too.
    const bool ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && ::FlushFileBuffers(file);
    if (!ok) {
        // CloseHandle may replace the thread's last error, so the code is saved and put back for
        // fail to read.
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        ::SetLastError(error);
        fail("Could not write the file", path);
    }
    ::CloseHandle(file);
}

std::optional<std::string> readFileIfExists(const std::filesystem::path& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // ERROR_PATH_NOT_FOUND means that a folder on the way is missing, which also counts as no
        // file.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return std::nullopt;
        }
        fail("Could not open the file", path);
    }
    const OpenFile open(file);
    std::string content;
    char chunk[16384];
    for (;;) {
        DWORD read = 0;
        // A read that fails part-way is an error, never a shorter file.
        if (!::ReadFile(file, chunk, sizeof chunk, &read, nullptr)) {
            fail("Could not read the file", path);
        }
        // At the end of the file ReadFile succeeds with zero bytes; an empty file gets here on the
        // first pass.
        if (read == 0) {
            return content;
        }
        content.append(chunk, read);
    }
}

// The roaming profile folder is already private to the user.
void createPrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
}

}  // namespace tessaran::platform
