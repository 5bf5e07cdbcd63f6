#include "app/account/firebase_user.hpp"

#include "app/account/firebase_auth_error.hpp"

namespace tessaran::account {

namespace {

std::string textOf(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool flagOf(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

std::vector<FirebaseUserInfo> providersOf(const Json& object, const char* name,
                                          const char* uidName) {
    std::vector<FirebaseUserInfo> providers;
    const auto found = object.find(name);
    if (found == object.end() || !found->is_array()) {
        return providers;
    }
    for (const auto& entry : *found) {
        if (!entry.is_object() || textOf(entry, "providerId").empty()) {
            continue;
        }
        providers.push_back(FirebaseUserInfo{
            .providerId = textOf(entry, "providerId"),
            .uid = textOf(entry, uidName),
            .email = textOf(entry, "email"),
            .displayName = textOf(entry, "displayName"),
        });
    }
    return providers;
}

}  // namespace

FirebaseUser userFromLookup(const Json& entry) {
    if (!entry.is_object() || textOf(entry, "localId").empty()) {
        throw FirebaseAuthError(kInternalError,
                                "Firebase Authentication sent an unreadable user record.");
    }
    return FirebaseUser{
        .uid = textOf(entry, "localId"),
        .email = textOf(entry, "email"),
        .displayName = textOf(entry, "displayName"),
        .emailVerified = flagOf(entry, "emailVerified"),
        .providerData = providersOf(entry, "providerUserInfo", "rawId"),
    };
}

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
                .uid = textOf(value, "uid"),
                .email = textOf(value, "email"),
                .displayName = textOf(value, "displayName"),
                .emailVerified = flagOf(value, "emailVerified"),
                .providerData = providersOf(value, "providerData", "uid"),
            },
        .refreshToken = textOf(value, "refreshToken"),
        .idToken = textOf(value, "idToken"),
    };
    if (session.user.uid.empty() || session.refreshToken.empty() || session.idToken.empty()) {
        return std::nullopt;
    }
    return session;
}

}  // namespace tessaran::account
