/*
 * Streams an installer into a new temporary file, then checks it and returns it held open. The
 * coroutine owns the path, the open file and the byte count, and the callbacks handed to the
 * transport share them by reference. The head callback has to accept the answer and create the
 * file before a chunk can be written. After the last chunk the file is closed and verified, and a
 * failure leads to the cleanup at the end.
 */
#include "app/updates/installer_download.hpp"

#include "app/core/http/https_client.hpp"
#include "app/platform/new_file.hpp"
#include "app/updates/update_error.hpp"
#include "app/updates/update_info.hpp"
#include "app/updates/update_texts.hpp"

#include <algorithm>
#include <chrono>

namespace tessaran::updates {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

fs::path newInstallerPath() {
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return fs::temp_directory_path() / ("quillarno-update-" + std::to_string(now.count()) + ".exe");
}

double fractionOf(std::uint64_t received, std::uint64_t expected) {
    // Avoids a division by zero. Otherwise 25 of 100 bytes gives 0.25, and the clamp caps a count
    // that has run past the expected size at 1.
    if (expected == 0) {
        return 0;
    }
    return std::clamp(static_cast<double>(received) / static_cast<double>(expected), 0.0, 1.0);
}

}  // namespace

asio::awaitable<InstallerFile> downloadWindowsInstaller(std::string url, std::string expectedSha256,
                                                        std::uint64_t expectedSize,
                                                        DownloadProgressHandler onProgress,
                                                        http::DownloadLimits limits) {
    if (!http::parseHttpsUrl(url)) {
        throw UpdateError("The update link must use HTTPS.");
    }
    fs::path path;
    std::optional<platform::NewFile> file;
    std::uint64_t received = 0;
    const auto report = [&](std::string_view status) {
        if (onProgress) {
            onProgress(DownloadProgress{received, fractionOf(received, expectedSize), status});
        }
    };

    const auto onHead = [&](const http::DownloadHead& head) {
        if (head.status != 200) {
            throw UpdateError("Download server returned " + std::to_string(head.status) + ".");
        }
        // A stated length is optional; without one, the running count in onChunk and the final
        // verification enforce the size.
        if (head.contentLength && *head.contentLength != expectedSize) {
            throw UpdateError("The update file size does not match its release manifest.");
        }
        path = newInstallerPath();
        file.emplace(platform::NewFile::create(path, true));
        return true;
    };
    const auto onChunk = [&](std::span<const char> chunk) {
        received += chunk.size();
        // Checked before writing, so the file never grows past the expected size even when the
        // server keeps sending. With 100 expected and 90 received, a chunk of 20 makes 110 and is
        // refused whole.
        if (received > expectedSize || received > kMaxInstallerSize) {
            throw UpdateError("The update download exceeded its expected size.");
        }
        file->write(chunk);
        report(kDownloadingText);
    };

    InstallerFile installer;
    try {
        co_await http::downloadHttps(url, onHead, onChunk, limits);
        report(kVerifyingText);
        file->close();
        // The digest is taken through the handle that stays open until the start, so what is
        // started is what was checked.
        installer = InstallerFile::verify(path, expectedSha256, expectedSize);
    } catch (...) {
        // Windows does not normally delete a file that is still open for writing, so the handle
        // goes first. The path is empty when the answer was refused before a file was made.
        // Removal errors are ignored so that the original failure is the one rethrown.
        file.reset();
        if (!path.empty()) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
        throw;
    }
    co_return installer;
}

}  // namespace tessaran::updates
