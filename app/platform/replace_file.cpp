#include "app/platform/replace_file.hpp"

#include "app/platform/durable_file.hpp"

namespace tessaran::platform {

void replaceFile(const std::filesystem::path& file, std::string_view bytes,
                 const std::filesystem::path& temporary) {
    try {
        writeFileDurably(temporary, bytes);
        std::error_code ec;
        std::filesystem::rename(temporary, file, ec);
        if (ec) {
            if (std::filesystem::exists(file)) {
                std::filesystem::remove(file);
            }
            std::filesystem::rename(temporary, file);
        }
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

}  // namespace tessaran::platform
