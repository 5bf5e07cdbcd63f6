#include "app/core/build_settings.hpp"

#include <cstdlib>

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

namespace tessaran::build {

std::string serviceBaseUrl() {
#ifdef TESSARAN_DEV_OVERRIDES
    if (const char* value = std::getenv(kDevServiceBaseUrlVariable); value != nullptr) {
        return value;
    }
#endif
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
    if (const char* value = std::getenv(kFirebaseAuthEmulatorHostVariable); value != nullptr) {
        return value;
    }
#endif
    return {};
}

}  // namespace tessaran::build
