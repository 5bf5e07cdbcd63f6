/*
 * Converts the signed-in user between three shapes: the service's lookup entry, the structs the
 * client works with, and the JSON record kept between runs. Both readers share providersOf and the
 * same lenient field access, so a missing profile text becomes empty instead of an error. They
 * differ in how they refuse a record lacking its essentials: userFromLookup throws, while
 * sessionFromJson returns nothing.
 */
#include "app/account/firebase_user.hpp"

#include "app/account/firebase_auth_error.hpp"
#include "app/core/json_read.hpp"

namespace tessaran::account {

namespace {

// The name of the id member is a parameter because the two sources differ: the service's entries
// call it "rawId", the kept record "uid". A missing list gives no providers, and an entry without
// a "providerId" is skipped while the others are still read.
std::vector<FirebaseUserInfo> providersOf(const Json& object, const char* name,
                                          const char* uidName) {
    std::vector<FirebaseUserInfo> providers;
    const auto found = object.find(name);
    if (found == object.end() || !found->is_array()) {
        return providers;
    }
    for (const auto& entry : *found) {
        if (!entry.is_object() || json::textOr(entry, "providerId").empty()) {
            continue;
        }
        providers.push_back(FirebaseUserInfo{
            .providerId = json::textOr(entry, "providerId"),
            .uid = json::textOr(entry, uidName),
            .email = json::textOr(entry, "email"),
            .displayName = json::textOr(entry, "displayName"),
        });
    }
    return providers;
}

}  // namespace

FirebaseUser userFromLookup(const Json& entry) {
    if (!entry.is_object() || json::textOr(entry, "localId").empty()) {
        throw FirebaseAuthError(kInternalError,
                                "Firebase Authentication sent an unreadable user record.");
    }
    return FirebaseUser{
        .uid = json::textOr(entry, "localId"),
        .email = json::textOr(entry, "email"),
        .displayName = json::textOr(entry, "displayName"),
        .emailVerified = json::isTrue(entry, "emailVerified"),
        .providerData = providersOf(entry, "providerUserInfo", "rawId"),
    };
}

// The member names written here must stay the ones sessionFromJson reads. If "uid", "refreshToken"
// or "idToken" changed on one side only, every record already kept would be read as nothing; a
// changed profile name would silently come back empty.
Json sessionToJson(const FirebaseSession& session) {
    Json providers = Json::array();
    for (const auto& info : session.user.providerData) {
        providers.push_back(Json{{"providerId", info.providerId},
                                 {"uid", info.uid},
                                 {"email", info.email},
                                 {"displayName", info.displayName}});
    }
    return Json{{"uid", session.user.uid},
                {"email", session.user.email},
                {"displayName", session.user.displayName},
                {"emailVerified", session.user.emailVerified},
                {"providerData", std::move(providers)},
                {"refreshToken", session.refreshToken},
                {"idToken", session.idToken}};
}

std::optional<FirebaseSession> sessionFromJson(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    FirebaseSession session{
        .user =
            FirebaseUser{
                .uid = json::textOr(value, "uid"),
                .email = json::textOr(value, "email"),
                .displayName = json::textOr(value, "displayName"),
                .emailVerified = json::isTrue(value, "emailVerified"),
                .providerData = providersOf(value, "providerData", "uid"),
            },
        .refreshToken = json::textOr(value, "refreshToken"),
        .idToken = json::textOr(value, "idToken"),
    };
    // Wrongly typed members have already been read as empty texts, so this one test covers
    // missing, empty and mistyped values alike.
    if (session.user.uid.empty() || session.refreshToken.empty() || session.idToken.empty()) {
        return std::nullopt;
    }
    return session;
}

}  // namespace tessaran::account
