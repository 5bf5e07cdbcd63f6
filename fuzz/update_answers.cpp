// Answers of the update check as the update gate reads them, against the service address this
// build would use. Refusals are UpdateError; nothing else may escape.
#include "app/updates/update_error.hpp"
#include "app/updates/update_info.hpp"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaran;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        if (const auto update = updates::readUpdateInformation(body, "https://service.example")) {
            if (update->sha256.size() != 64 || update->sizeBytes == 0 ||
                update->sizeBytes > updates::kMaxInstallerSize ||
                !update->downloadUrl.starts_with("https://service.example/")) {
                std::abort();
            }
        }
    } catch (const updates::UpdateError&) {
    } catch (const std::exception& error) {
        std::cerr << "unexpected failure: " << error.what() << '\n';
        std::abort();
    }
    return 0;
}
