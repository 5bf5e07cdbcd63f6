// Browser pairing requests as the agent reads them: peer, method, Origin and Authorization. The
// service address is a closed loopback port, so a request that passes every local check ends in
// the unreachable-service answer without leaving this machine.
#include "app/pairing/browser_pairing.hpp"
#include "app/pairing/pairing_paths.hpp"
#include "app/store/config_store.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_secret.hpp"
#include "fuzz/run_awaitable.hpp"
#include "fuzz/temp_folder.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace tessaran;

constexpr const char* kService = "https://127.0.0.1:9";

struct Harness {
    boost::asio::io_context io;
    agent::ConfigStore config{fuzz::processTempFolder()};
    agent::BrowserPairing pairing{config, agent::BrowserPairingOptions{.serviceBaseUrl = kService}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    http::Request request;
    request.method = input.part();
    request.target = request.path = std::string(agent::kBrowserPairingPath);
    request.peer = input.part();
    std::string origin = input.part();
    if (flags & 0x01) {
        origin = kService;
    }
    request.headers = {{"origin", origin}, {"authorization", input.part()}};
    const std::string extra = input.part();
    if (!extra.empty()) {
        request.headers.emplace_back("origin", extra);
    }
    const auto answer =
        fuzz::runAwaitable(harness.io, harness.pairing.handle(std::move(request), fuzz::kSecret));
    // Only the service's own origin ever gets the cross-origin headers.
    for (const auto& [name, value] : answer.headers) {
        if (name == "access-control-allow-origin" && value != kService) {
            std::abort();
        }
    }
    return 0;
}
