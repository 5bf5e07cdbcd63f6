/*
 * Opens the SQLite file behind AccountRecords and recovers from a damaged one. The first attempt
 * opens and checks the file. On an SQLite error other than a lock, the file is renamed with its
 * companions, the caller gets one line about it, and a second attempt starts afresh.
 */
#include "tools/tessaran_service/account_database.hpp"

#include "tools/tessaran_service/sqlite_account_records.hpp"

#include <sqlite3.h>

#include <chrono>
#include <stdexcept>

namespace tessaran::service {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<AccountRecords> open(const fs::path& file) {
    SqliteDatabase database(file.string());
    std::error_code ignored;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ignored);
    // A damaged file can still open without an error, so a failed check throws the same exception
    // type and takes the same recovery path.
    if (const std::string check = database.value("PRAGMA quick_check"); check != "ok") {
        throw SqliteError(SQLITE_CORRUPT, check);
    }
    return std::make_unique<SqliteAccountRecords>(std::move(database));
}

// SQLite's check reports each problem on a line of its own, under a heading.
std::string oneLine(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    // When no line break is left, start moves one past the size and the loop ends. A "*** x ***"
    // heading followed by lines A and B gives "A; B".
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && !line.starts_with("***")) {
            out += (out.empty() ? "" : "; ") + line;
        }
        start = end + 1;
    }
    return out;
}

void keepAside(const fs::path& file, const std::string& suffix) {
    // The empty companion is the database itself. The suffix goes before "-wal" and "-shm", so the
    // kept set still has the names SQLite expects.
    for (const char* companion : {"", "-wal", "-shm"}) {
        const fs::path from = file.string() + companion;
        std::error_code error;
        if (!fs::exists(from, error)) {
            continue;
        }
        fs::rename(from, file.string() + suffix + companion, error);
        if (error) {
            throw std::runtime_error(
                "The database " + file.string() +
                " cannot be read and cannot be kept aside: " + error.message() + ".");
        }
    }
}

}  // namespace

std::unique_ptr<AccountRecords> openAccountDatabase(
    const fs::path& file, const std::function<void(const std::string&)>& report) {
    try {
        return open(file);
    } catch (const SqliteError& e) {
        // A lock is no sign of damage, and renaming would pull the file from under its user.
        if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED) {
            throw std::runtime_error("The database " + file.string() +
                                     " is in use by another process.");
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        const std::string suffix = ".corrupt-" + std::to_string(ms);
        keepAside(file, suffix);
        report("The database " + file.string() + " could not be read (" + oneLine(e.what()) +
               "); it was kept as " + file.filename().string() + suffix +
               " and a new one was started.");
    }
    // Outside the try, so a second failure reaches the caller.
    return open(file);
}

}  // namespace tessaran::service
