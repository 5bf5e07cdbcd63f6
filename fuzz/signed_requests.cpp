// The signed-request check as the agent runs it: the route looked up in the signed routes, then
// the rate limit, signature, freshness, nonce and single-header checks. The target signs some
// inputs itself, so an accepted request is reachable without the fuzzer forging an HMAC; the
// route patterns are compared with a plain reading of the route table.
#include "app/agent/known_routes.hpp"
#include "app/agent/request_auth.hpp"
#include "app/core/request_signing.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_secret.hpp"
#include "fuzz/route_reference.hpp"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

using namespace tessaran;

void compareRoutes(const std::string& route) {
    for (const bool loose : {false, true}) {
        agent::RouteParts parts;
        const bool found = agent::signedRoutes().find(route, parts, loose) != nullptr;
        const auto expected = fuzz::referenceRouteParts(route, loose);
        if (found != expected.has_value() || (found && parts != *expected)) {
            std::cerr << "route table and reference differ for \"" << route << "\" (loose " << loose
                      << ")\n";
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    const std::int8_t skew = static_cast<std::int8_t>(input.byte());

    http::Request request;
    request.method = "POST";
    request.target = input.part();
    request.path = request.target.substr(0, request.target.find('?'));
    request.peer = (flags & 0x01) ? "192.168.1.30" : "::1";
    std::string timestamp = input.part();
    const std::string nonce = input.part();
    std::string signature = input.part();
    const std::string route = agent::routeOf(request.path);
    if (flags & 0x02) {
        timestamp = std::to_string(fuzz::kNow + skew);
    }
    if (flags & 0x04) {
        if (const auto parsed = signing::parseTimestamp(timestamp)) {
            signature = signing::requestSignature(fuzz::kSecret, *parsed, nonce, route);
        }
    }
    request.headers = {{signing::kTimestampHeader, timestamp},
                       {signing::kNonceHeader, nonce},
                       {signing::kSignatureHeader, signature}};
    // Further header lines, "name: value" each, names in lower case as the server gives them.
    const std::string extra = input.rest();
    for (std::size_t at = 0; at < extra.size();) {
        const auto end = std::min(extra.find('\n', at), extra.size());
        const std::string line = extra.substr(at, end - at);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            request.headers.emplace_back(std::move(name), line.substr(colon + 1));
        }
        at = end + 1;
    }

    compareRoutes(route);

    agent::RequestAuthenticator auth;
    agent::RouteParts parts;
    const bool known = agent::signedRoutes().find(agent::routeView(request.path), parts) != nullptr;
    const auto first = auth.check(request, fuzz::kSecret, fuzz::kNow, known);
    if (first == agent::RequestAuthenticator::Verdict::Authorised) {
        // A nonce is good once.
        if (auth.check(request, fuzz::kSecret, fuzz::kNow, known) !=
            agent::RequestAuthenticator::Verdict::Refused) {
            std::cerr << "a signed request was accepted twice\n";
            std::abort();
        }
    }
    return 0;
}
