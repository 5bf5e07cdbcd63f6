// Answers of the update check as the update gate reads them, against the service address this
// build would use. Refusals are UpdateError; nothing else may escape.
#include "app/updates/update_error.hpp"
#include "app/updates/update_info.hpp"
#include "fuzz/expect_refusal.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaran;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    fuzz::expectRefusalOnly<updates::UpdateError>([&] {
        if (const auto update = updates::readUpdateInformation(body, "https://service.example")) {
            if (update->sha256.size() != 64 || update->sizeBytes == 0 ||
                update->sizeBytes > updates::kMaxInstallerSize ||
                !update->downloadUrl.starts_with("https://service.example/")) {
                std::abort();
            }
        }
    });
    return 0;
}
