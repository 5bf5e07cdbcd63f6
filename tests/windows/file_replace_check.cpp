// Replacing a file while another program holds one of the files without delete sharing, as a
// scanner or an indexer does for a moment after a file is closed: the replacement waits for the
// holder when it lets go within the retry time, and otherwise fails with the old file intact.
#include "app/platform/durable_file.hpp"
#include "app/platform/replace_file.hpp"
#include "check_report.hpp"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

fs::path tempFolder() {
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    return fs::path(folder) / (L"tessaran-replace-" + std::to_wstring(::GetCurrentProcessId()));
}

// Opened for reading with read and write sharing but no delete sharing; created when missing.
HANDLE holdWithoutDeleteSharing(const fs::path& file) {
    return ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int main() {
    CheckReport report("file replacement");
    const fs::path folder = tempFolder();
    fs::create_directories(folder);

    struct Case {
        const char* name;
        bool holdTemporary;  // else the file being replaced
        bool letGoSoon;      // after 300 ms, else only once the replacement has given up
    };
    const Case cases[] = {
        {"temporary held for part of the retry time", true, true},
        {"temporary held for all of the retry time", true, false},
        {"file held for part of the retry time", false, true},
        {"file held for all of the retry time", false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = c.name;
        const fs::path file = folder / ("agent-" + std::to_string(n) + ".json");
        const fs::path temporary = folder / ("agent-" + std::to_string(n++) + ".json.tmp-1-2");
        const std::string before = R"({"secretProtected":"old"})";
        const std::string after = R"({"secretProtected":"new","launchItems":[]})";
        tessaran::platform::writeFileDurably(file, before);

        HANDLE holder = holdWithoutDeleteSharing(c.holdTemporary ? temporary : file);
        report.check(name + ": the holder opens the file", holder != INVALID_HANDLE_VALUE,
                     "error " + std::to_string(::GetLastError()));
        std::thread letGo;
        if (c.letGoSoon) {
            letGo = std::thread([holder] {
                std::this_thread::sleep_for(300ms);
                ::CloseHandle(holder);
            });
        }
        const auto started = std::chrono::steady_clock::now();
        std::string failure;
        try {
            tessaran::platform::replaceFile(file, after, temporary);
        } catch (const fs::filesystem_error& e) {
            failure = e.what();
        }
        const auto waited = std::chrono::steady_clock::now() - started;
        if (letGo.joinable()) {
            letGo.join();
        } else {
            ::CloseHandle(holder);
        }
        const auto content = tessaran::platform::readFileIfExists(file);
        if (c.letGoSoon) {
            report.check(name + ": the replacement succeeds", failure.empty(), failure);
            report.check(name + ": the file holds the new content", content == after,
                         content.value_or("(no file)"));
            report.check(name + ": it waited for the holder", waited >= 250ms,
                         std::to_string(waited / 1ms) + " ms");
        } else {
            report.check(name + ": the caller gets the error", !failure.empty());
            report.check(name + ": the old file is intact", content == before,
                         content.value_or("(no file)"));
            report.check(name + ": the retries end within a short time",
                         waited >= 500ms && waited < 5s, std::to_string(waited / 1ms) + " ms");
        }
        // A held temporary cannot be removed while it is held; a free one must be gone.
        if (!(c.holdTemporary && !c.letGoSoon)) {
            report.check(name + ": no temporary is left", !fs::exists(temporary));
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return report.finish();
}
