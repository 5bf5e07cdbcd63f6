#include "tools/tessaran_service/emulator_import.hpp"

#include <fstream>
#include <stdexcept>
#include <string>

namespace tessaran::service {
namespace {

namespace fs = std::filesystem;

// Written beside the file and renamed over it, so the emulator never reads half a file. The
// emulator imports every file whose name holds "accounts", so the temporary one's does not.
void writePrivateFile(const fs::path& file, const std::string& text) {
    const fs::path temporary = file.parent_path() / "next.tmp";
    std::error_code error;
    { std::ofstream(temporary, std::ios::binary | std::ios::trunc); }
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, error);
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (error || !out) {
        throw std::runtime_error("Cannot write " + temporary.string() + ".");
    }
    fs::rename(temporary, file, error);
    if (error) {
        throw std::runtime_error("Cannot write " + file.string() + ": " + error.message() + ".");
    }
}

Json metadata() {
    return Json{{"version", "tessaran_service"},
                {"auth", {{"version", "tessaran_service"}, {"path", "auth_export"}}}};
}

}  // namespace

void writeEmulatorImport(const fs::path& folder, const std::vector<Json>& accounts) {
    std::error_code error;
    fs::create_directories(folder / "auth_export", error);
    if (error) {
        throw std::runtime_error("Cannot make " + folder.string() + ": " + error.message() + ".");
    }
    fs::permissions(folder, fs::perms::owner_all, error);
    writePrivateFile(
        folder / "auth_export" / "accounts.json",
        Json{{"kind", "identitytoolkit#DownloadAccountResponse"}, {"users", Json(accounts)}}
            .dump());
    writePrivateFile(folder / "firebase-export-metadata.json", metadata().dump());
}

}  // namespace tessaran::service
