// Answers of the product's account service as its client reads them: status and body, then the
// members each call takes (two-step status and set-up, recovery codes, phones, linked PCs,
// profile, relay capability). Refusals are the client's own errors; nothing else may escape.
#include "app/account/remote_client.hpp"
#include "app/account/security_api_exception.hpp"
#include "app/account/service_answer.hpp"
#include "app/account/service_json.hpp"
#include "app/core/errors.hpp"
#include "fuzz/expect_refusal.hpp"
#include "fuzz/fuzz_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

using namespace tessaran;

// The client's own refusals.
template <typename Work>
void expectRefusalOnly(Work work) {
    fuzz::expectRefusalOnly<account::SecurityApiException, FormatError, StoredTypeError>(
        std::move(work));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    const int status = (flags & 0x01) ? 200 : 400 + (flags >> 1);
    const std::string body = input.rest();
    expectRefusalOnly([&] {
        const Json answer = account::serviceAnswer(status, body);
        expectRefusalOnly([&] { account::MfaStatus::fromJson(answer); });
        expectRefusalOnly([&] {
            account::requiredText(answer, "secret");
            account::requiredText(answer, "uri");
        });
        expectRefusalOnly([&] { account::recoveryCodesOf(answer); });
        expectRefusalOnly([&] {
            for (const Json& entry : account::requiredArray(answer, "clients")) {
                account::RemoteClient::fromJson(entry);
            }
        });
        expectRefusalOnly([&] {
            for (const Json& entry : account::requiredArray(answer, "devices")) {
                account::LinkedPc::fromJson(entry);
            }
        });
        expectRefusalOnly([&] { account::objectOrEmpty(answer, "profile"); });
        expectRefusalOnly([&] { account::requiredText(answer, "capability"); });
    });
    return 0;
}
