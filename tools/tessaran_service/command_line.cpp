#include "tools/tessaran_service/command_line.hpp"

#include "app/core/port_number.hpp"

#include <boost/asio/ip/address.hpp>

#include <fstream>
#include <sstream>

namespace tessaran::service {
namespace {

std::string readFile(const std::string& option, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty()) {
        throw UsageError("The file given with " + option + " cannot be read: " + file);
    }
    return text.str();
}

}  // namespace

std::string usageText() {
    return "Usage: tessaran_service --cert FILE --key FILE --project-id ID [options]\n"
           "\n"
           "The quillarno product service for development and tests: account API, relay\n"
           "WebSocket at /connect, browser pairing check and update check, over HTTPS. All\n"
           "state is kept in memory and lost when the service ends.\n"
           "\n"
           "  --cert FILE                    TLS certificate chain (PEM)\n"
           "  --key FILE                     its private key (PEM)\n"
           "  --host H                       address to listen on (default 127.0.0.1)\n"
           "  --port N                       port to listen on (default 0: any free port)\n"
           "  --public-url URL               https://HOST[:PORT] that clients use, for links\n"
           "  --project-id ID                Firebase project whose ID tokens are accepted\n"
           "  --firebase-certs FILE          Google's token certificates {\"kid\": \"PEM\"}\n"
           "  --update-manifest FILE         required Windows release (JSON: requiredVersion,\n"
           "                                 optional sha256, sizeBytes, releaseNotes)\n"
           "  --installer FILE               its installer (.exe), served for download\n"
           "  --dev-accept-emulator-tokens   DEVELOPMENT ONLY: accept unsigned tokens of the\n"
           "                                 Firebase Auth emulator\n"
           "  --dev-open-relay-controllers   DEVELOPMENT ONLY: admit relay controllers by\n"
           "                                 relay id alone\n"
           "  --help                         show this text\n"
           "\n"
           "Prints \"Listening on https://HOST:PORT\" once it accepts connections.\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    ServiceOptions& options = result.options;
    std::string certFile;
    std::string keyFile;
    std::string manifestFile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw UsageError(arg + " needs a value.");
            }
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            return result;
        } else if (arg == "--cert") {
            certFile = value();
        } else if (arg == "--key") {
            keyFile = value();
        } else if (arg == "--host") {
            options.host = value();
            boost::system::error_code ec;
            boost::asio::ip::make_address(options.host, ec);
            if (ec) {
                throw UsageError("--host must be an IP address.");
            }
        } else if (arg == "--port") {
            const std::string& port = value();
            if (port != "0") {
                const auto parsed = parsePortNumber(port);
                if (!parsed) {
                    throw UsageError("--port must be a number from 0 to 65535.");
                }
                options.port = *parsed;
            }
        } else if (arg == "--public-url") {
            options.publicBaseUrl = value();
            if (!options.publicBaseUrl.starts_with("https://") ||
                options.publicBaseUrl.find_first_of("/?#@", 8) != std::string::npos) {
                throw UsageError("--public-url must be https://HOST[:PORT] without a path.");
            }
        } else if (arg == "--project-id") {
            options.projectId = value();
        } else if (arg == "--firebase-certs") {
            options.firebaseCertsJson = readFile(arg, value());
        } else if (arg == "--update-manifest") {
            manifestFile = value();
        } else if (arg == "--installer") {
            options.installerFile = value();
        } else if (arg == "--dev-accept-emulator-tokens") {
            options.acceptEmulatorTokens = true;
        } else if (arg == "--dev-open-relay-controllers") {
            options.openRelayControllers = true;
        } else {
            throw UsageError("Unknown option " + arg + ".");
        }
    }
    if (certFile.empty() || keyFile.empty()) {
        throw UsageError("--cert and --key are required.");
    }
    if (options.projectId.empty()) {
        throw UsageError("--project-id is required.");
    }
    if (options.firebaseCertsJson.empty() && !options.acceptEmulatorTokens) {
        throw UsageError(
            "No sign-in could ever be checked: give --firebase-certs FILE, or, for development "
            "against the Firebase Auth emulator, --dev-accept-emulator-tokens.");
    }
    if (manifestFile.empty() != options.installerFile.empty()) {
        throw UsageError("--update-manifest and --installer go together.");
    }
    options.certificatePem = readFile("--cert", certFile);
    options.keyPem = readFile("--key", keyFile);
    if (!manifestFile.empty()) {
        Json manifest = Json::parse(readFile("--update-manifest", manifestFile), nullptr, false);
        if (!manifest.is_object()) {
            throw UsageError("The update manifest is not a JSON object.");
        }
        options.updateManifest = std::move(manifest);
    }
    if (options.acceptEmulatorTokens) {
        result.warnings.push_back(
            "WARNING: development mode: unsigned Firebase emulator ID tokens are accepted. "
            "Never expose this service.");
    }
    if (options.openRelayControllers) {
        result.warnings.push_back(
            "WARNING: development mode: relay controllers are admitted by relay id alone. "
            "Never expose this service.");
    }
    return result;
}

}  // namespace tessaran::service
