#pragma once

#include <string>

namespace tessaran::build {

// The https address of the product service (scheme and host, no path), fixed when the module is
// built. Empty when the build configures none: remote control and browser pairing stay off.
// Development builds (TESSARAN_DEV_OVERRIDES) take TESSARAN_DEV_SERVICE_BASE_URL instead when it
// is set, so tests can run against a service on this machine.
std::string serviceBaseUrl();

inline constexpr const char* kDevServiceBaseUrlVariable = "TESSARAN_DEV_SERVICE_BASE_URL";

// The Firebase project that holds the user accounts, fixed when the module is built. Every field
// is empty when the build configures none.
struct FirebaseProject {
    std::string apiKey;
    std::string appId;
    std::string projectId;
    std::string authDomain;
    std::string storageBucket;
};
FirebaseProject firebaseProject();

// host:port of a Firebase Authentication emulator, the Firebase tools' own convention. Only
// development builds (TESSARAN_DEV_OVERRIDES) read it; elsewhere the answer is always empty, so
// account traffic can never be turned to plain HTTP from outside.
std::string firebaseAuthEmulatorHost();

inline constexpr const char* kFirebaseAuthEmulatorHostVariable = "FIREBASE_AUTH_EMULATOR_HOST";

}  // namespace tessaran::build
