// Answers of the update check as the update gate reads them, against the service address this
// build would use. Refusals are UpdateError; nothing else may escape, and an accepted answer's
// installer link is on the service's own origin (host names compared without case, as DNS does).
#include "app/core/text.hpp"
#include "app/updates/update_error.hpp"
#include "app/updates/update_info.hpp"
#include "fuzz/expect_refusal.hpp"

#include <boost/url/parse.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool onTheServiceOrigin(std::string_view link) {
    const auto url = boost::urls::parse_absolute_uri(link);
    using tessaran::text::toLowerAscii;
    return url && toLowerAscii(url->scheme()) == "https" &&
           toLowerAscii(url->host()) == "service.example" &&
           (!url->has_port() || url->port_number() == 443);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaran;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    fuzz::expectRefusalOnly<updates::UpdateError>([&] {
        if (const auto update = updates::readUpdateInformation(body, "https://service.example")) {
            if (update->sha256.size() != 64 || update->sizeBytes == 0 ||
                update->sizeBytes > updates::kMaxInstallerSize ||
                !onTheServiceOrigin(update->downloadUrl)) {
                std::abort();
            }
        }
    });
    return 0;
}
