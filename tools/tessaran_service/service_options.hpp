#pragma once

#include "app/core/json.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessaran::service {

struct ServiceOptions {
    std::string host = "127.0.0.1";
    unsigned short port = 0;  // 0: any free port
    std::string certificatePem;
    std::string keyPem;
    // The Firebase project whose ID tokens are accepted.
    std::string projectId;
    // Development only: unsigned ("alg": "none") ID tokens of the Firebase Auth emulator.
    bool acceptEmulatorTokens = false;
    // {"key id": "PEM certificate", ...} as Google publishes them; RS256 tokens are checked
    // against these.
    std::string firebaseCertsJson;
    // Development only: admit a relay controller by the relay id alone.
    bool openRelayControllers = false;
    // requiredVersion, and optionally sha256, sizeBytes (checked against the installer) and
    // releaseNotes; downloadUrl is filled in by the service.
    std::optional<Json> updateManifest;
    std::filesystem::path installerFile;
    // https://HOST:PORT that clients reach this service at; https://<host>:<bound port> when
    // empty.
    std::string publicBaseUrl;
    // The SQLite file that keeps the accounts' state; empty keeps it in memory for this run.
    std::filesystem::path databaseFile;
    // A front for a Firebase Authentication emulator on this machine (see AccountsFront), on
    // accountsPort of host when authEmulatorPort is set. emulatorImport names the folder the
    // emulator imports its accounts from: written from the database at start.
    unsigned short authEmulatorPort = 0;
    unsigned short accountsPort = 0;
    std::filesystem::path emulatorImport;
    // Confirms each address a verification link is sent for.
    bool confirmEmailLinks = false;
    // Unix seconds; the system clock when unset. Tests move time with it.
    std::function<std::int64_t()> clock;
    // One line per start and relay connection change; standard error when unset.
    std::function<void(const std::string&)> log;
    // Lines for the person running the service: the links the emulator would have e-mailed, a
    // database kept aside. Standard output when unset.
    std::function<void(const std::string&)> notice;
};

}  // namespace tessaran::service
