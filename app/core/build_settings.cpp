/*
 * Answers which service and accounts the module uses, and which extra certificate file, from
 * values compiled in and, in some builds, environment variables. The address and certificate
 * functions try the development override first, then the local service folder, and take the first
 * that applies. The variables are looked up again on each call, so these answers can change while
 * the process runs; the Firebase fields come from the build alone.
 */
#include "app/core/build_settings.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>

// Defined for this file only, so changing the value rebuilds nothing else.
#ifndef TESSARAN_SERVICE_BASE_URL
#define TESSARAN_SERVICE_BASE_URL ""
#endif
#ifndef TESSARAN_FIREBASE_API_KEY
#define TESSARAN_FIREBASE_API_KEY ""
#endif
#ifndef TESSARAN_FIREBASE_APP_ID
#define TESSARAN_FIREBASE_APP_ID ""
#endif
#ifndef TESSARAN_FIREBASE_PROJECT_ID
#define TESSARAN_FIREBASE_PROJECT_ID ""
#endif
#ifndef TESSARAN_FIREBASE_AUTH_DOMAIN
#define TESSARAN_FIREBASE_AUTH_DOMAIN ""
#endif
#ifndef TESSARAN_FIREBASE_STORAGE_BUCKET
#define TESSARAN_FIREBASE_STORAGE_BUCKET ""
#endif

#ifdef TESSARAN_LOCAL_SERVICE
// The build files refuse this combination already; a build with a service or project of its own
// must never trust the local one.
static_assert(sizeof(TESSARAN_SERVICE_BASE_URL) == 1 && sizeof(TESSARAN_FIREBASE_API_KEY) == 1 &&
                  sizeof(TESSARAN_FIREBASE_APP_ID) == 1 &&
                  sizeof(TESSARAN_FIREBASE_PROJECT_ID) == 1 &&
                  sizeof(TESSARAN_FIREBASE_AUTH_DOMAIN) == 1 &&
                  sizeof(TESSARAN_FIREBASE_STORAGE_BUCKET) == 1,
              "The local account service is only for builds without a service and project");
#endif

namespace tessaran::build {
namespace {

#ifdef TESSARAN_DEV_OVERRIDES
// A variable that is set but empty still counts and yields an empty string; only an unset one
// yields nothing. An empty value therefore makes serviceBaseUrl() return an empty address without
// trying its later choices.
std::optional<std::string> devOverride(const char* name) {
    if (const char* value = std::getenv(name); value != nullptr) {
        return value;
    }
    return std::nullopt;
}
#endif

// The local account service's folder while the build uses it.
std::optional<std::filesystem::path> localServiceFolder() {
#ifdef TESSARAN_LOCAL_SERVICE
    if (const char* value = std::getenv(kLocalServiceDirVariable); value != nullptr) {
        std::filesystem::path folder(value);
        // A relative path such as run/service would depend on the working directory, so it counts
        // as no folder. Whether the folder exists is not checked.
        if (folder.is_absolute()) {
            return folder;
        }
    }
#endif
    return std::nullopt;
}

}  // namespace

std::string serviceBaseUrl() {
#ifdef TESSARAN_DEV_OVERRIDES
    if (auto value = devOverride(kDevServiceBaseUrlVariable)) {
        return *value;
    }
#endif
    if (localServiceFolder()) {
        return "https://127.0.0.1:" + std::to_string(kLocalServicePort);
    }
    return TESSARAN_SERVICE_BASE_URL;
}

FirebaseProject firebaseProject() {
    return FirebaseProject{
        .apiKey = TESSARAN_FIREBASE_API_KEY,
        .appId = TESSARAN_FIREBASE_APP_ID,
        .projectId = TESSARAN_FIREBASE_PROJECT_ID,
        .authDomain = TESSARAN_FIREBASE_AUTH_DOMAIN,
        .storageBucket = TESSARAN_FIREBASE_STORAGE_BUCKET,
    };
}

std::string firebaseAuthEmulatorHost() {
#ifdef TESSARAN_DEV_OVERRIDES
    if (auto value = devOverride(kFirebaseAuthEmulatorHostVariable)) {
        return *value;
    }
#endif
    if (localServiceFolder()) {
        return "127.0.0.1:" + std::to_string(kLocalAccountsPort);
    }
    return {};
}

std::string extraTrustedCertificates() {
#ifdef TESSARAN_DEV_OVERRIDES
    // Unlike in the two address functions, an empty override is passed over here, so the local
    // service's certificate can still apply.
    if (auto value = devOverride(kDevExtraCaFileVariable); value && !value->empty()) {
        return *value;
    }
#endif
    if (const auto folder = localServiceFolder()) {
        // Only the path is built: the folder /tmp/svc gives /tmp/svc/service-cert.pem.
        return (*folder / kLocalServiceCertificateFile).string();
    }
    return {};
}

}  // namespace tessaran::build
