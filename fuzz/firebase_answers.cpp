// Answers of Firebase Authentication as its client reads them: the error of a failed answer,
// the users of an accounts:lookup answer, the ID tokens of sign-in and token answers (their
// claims are read without a signature check), and a session as the secure store gives it back.
// Refusals are the client's own FirebaseAuthError; nothing else may escape.
#include "app/account/firebase_auth_error.hpp"
#include "app/account/firebase_id_token.hpp"
#include "app/account/firebase_user.hpp"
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
    fuzz::expectRefusalOnly<account::FirebaseAuthError>(std::move(work));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    const std::string token = input.part();
    const std::string body = input.rest();
    if (!(flags & 0x01)) {
        const auto error = account::firebaseErrorFromAnswer(400 + (flags >> 1), body);
        if (error.code().empty()) {
            std::abort();
        }
        account::firebaseErrorCode(body);
    }
    expectRefusalOnly([&] { account::decodeIdToken(token); });
    const Json answer = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!answer.is_object()) {
        return 0;
    }
    expectRefusalOnly([&] {
        if (const auto users = answer.find("users");
            users != answer.end() && users->is_array() && !users->empty()) {
            account::userFromLookup(users->front());
        }
    });
    for (const char* key : {"idToken", "id_token"}) {
        if (const auto found = answer.find(key); found != answer.end() && found->is_string()) {
            expectRefusalOnly([&] { account::decodeIdToken(found->get<std::string>()); });
        }
    }
    expectRefusalOnly([&] {
        if (const auto session = account::sessionFromJson(answer)) {
            // What is kept reads back the same.
            if (account::sessionFromJson(account::sessionToJson(*session))->user != session->user) {
                std::abort();
            }
        }
    });
    return 0;
}
