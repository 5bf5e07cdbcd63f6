#pragma once

#include "tools/tessaran_service/account_records.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tessaran::service {

// Opens the service's database file, making it when missing (readable by the user only). A file
// that cannot be opened or read as a database, or fails SQLite's quick check, is not replaced
// silently: it is renamed to FILE.corrupt-<milliseconds> (its -wal and -shm companions beside
// it), one line says so through report, and a new database is started. Throws std::runtime_error
// when the file is in use by another process, was written by a newer version of the service, or
// cannot be kept aside.
std::unique_ptr<AccountRecords> openAccountDatabase(
    const std::filesystem::path& file, const std::function<void(const std::string&)>& report);

}  // namespace tessaran::service
