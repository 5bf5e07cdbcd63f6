#pragma once

#include <string>

namespace tessaran::build {

// The https address of the product service (scheme and host, no path), fixed when the module is
// built. Empty when the build configures none: remote control and browser pairing stay off.
// Development builds (TESSARAN_DEV_OVERRIDES) take TESSARAN_DEV_SERVICE_BASE_URL instead when it
// is set, so tests can run against a service on this machine; builds for the local account service
// (below) take that service's address while it runs.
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
// development builds (TESSARAN_DEV_OVERRIDES) read it, and builds for the local account service
// give that service's address while it runs; elsewhere the answer is always empty, so account
// traffic can never be turned to plain HTTP from outside.
std::string firebaseAuthEmulatorHost();

inline constexpr const char* kFirebaseAuthEmulatorHostVariable = "FIREBASE_AUTH_EMULATOR_HOST";

// A PEM file of certificates trusted besides the system's roots, read once per process at the
// first HTTPS request; empty for none. Development builds take TESSARAN_DEV_EXTRA_CA_FILE, builds
// for the local account service that service's own certificate; other builds trust the system's
// roots alone.
std::string extraTrustedCertificates();

inline constexpr const char* kDevExtraCaFileVariable = "TESSARAN_DEV_EXTRA_CA_FILE";

// The local account service: the reference product service and the Firebase Authentication
// emulator on this machine's loopback address, for builds without a service address and Firebase
// project of their own. A build made with TESSARAN_LOCAL_SERVICE (scripts/run.sh makes one) uses
// it while TESSARAN_LOCAL_SERVICE_DIR names the service's folder (an absolute path), as
// scripts/local-service.sh sets it; the certificate trusted for it is the one in that folder.
inline constexpr const char* kLocalServiceDirVariable = "TESSARAN_LOCAL_SERVICE_DIR";
inline constexpr unsigned short kLocalServicePort = 47830;
inline constexpr unsigned short kLocalAccountsPort = 47831;
inline constexpr const char* kLocalServiceCertificateFile = "service-cert.pem";

}  // namespace tessaran::build
