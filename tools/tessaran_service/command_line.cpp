/*
 * Turns the program's arguments into a CommandLine. One pass over the arguments stores the
 * settings and checks each value by itself; the checks after it cover required options and options
 * that depend on each other, and only then are the certificate, key and manifest read. Problems
 * found on the way are thrown as UsageError, so a returned result has passed the checks made here,
 * unless help was asked for.
 */
#include "tools/tessaran_service/command_line.hpp"

#include "app/core/port_number.hpp"

#include <boost/asio/ip/address.hpp>

#include <fstream>
#include <sstream>

namespace tessaran::service {
namespace {

// The option name serves only the error message. An empty file is refused like an unreadable one,
// so callers can take an empty string to mean that the option was not given. Binary mode hands the
// bytes on unchanged.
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

// The defaults named in the text are typed by hand, while the parser leaves an option that is not
// given at its ServiceOptions value, so a changed default has to be changed here too.
std::string usageText() {
    return "Usage: tessaran_service --cert FILE --key FILE --project-id ID [options]\n"
           "\n"
           "The quillarno product service for development and tests: account API, relay\n"
           "WebSocket at /connect, browser pairing check and update check, over HTTPS. The\n"
           "accounts' state is kept in the --database file, or in memory without one.\n"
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
           "  --database FILE                SQLite file that keeps the accounts' state\n"
           "  --auth-emulator-port N         a Firebase Authentication emulator on this\n"
           "                                 machine, fronted on --accounts-port so that its\n"
           "                                 accounts are kept in the database too\n"
           "  --accounts-port N              where that front listens (on --host)\n"
           "  --emulator-import DIR          written at start: the kept accounts, for the\n"
           "                                 emulator's --import\n"
           "  --confirm-email-links          confirm each address a verification link is\n"
           "                                 sent for, as opening the link would\n"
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
        // Takes the argument after the option and moves i onto it, so that the loop's own ++i
        // steps past both. For {"--port", "8443", "--help"}, i goes from 0 to 1 here and the next
        // round starts at 2. arg is bound to the element and not to i, so it still names the
        // option afterwards.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw UsageError(arg + " needs a value.");
            }
            return args[++i];
        };
        // Returns at once, so help works without the required options. Arguments before it have
        // already been checked and can still throw.
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            return result;
        } else if (arg == "--cert") {
            certFile = value();
        } else if (arg == "--key") {
            keyFile = value();
        } else if (arg == "--host") {
            options.host = value();
            // make_address only parses and looks nothing up, so a host name such as localhost is
            // refused.
            boost::system::error_code ec;
            boost::asio::ip::make_address(options.host, ec);
            if (ec) {
                throw UsageError("--host must be an IP address.");
            }
        } else if (arg == "--port") {
            const std::string& port = value();
            // 0 asks for any free port and is let through here, ahead of the parser shared with
            // the options whose range starts at 1.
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
            // Read during the pass, unlike the other files, so a bad file here is reported before
            // a missing --cert.
            options.firebaseCertsJson = readFile(arg, value());
        } else if (arg == "--update-manifest") {
            manifestFile = value();
        } else if (arg == "--installer") {
            options.installerFile = value();
        } else if (arg == "--database") {
            options.databaseFile = value();
        } else if (arg == "--auth-emulator-port" || arg == "--accounts-port") {
            // Both options have the same range, so they share a branch, and the conditional below
            // picks the field that is assigned.
            const auto parsed = parsePortNumber(value());
            if (!parsed) {
                throw UsageError(arg + " must be a number from 1 to 65535.");
            }
            (arg == "--accounts-port" ? options.accountsPort : options.authEmulatorPort) = *parsed;
        } else if (arg == "--emulator-import") {
            options.emulatorImport = value();
        } else if (arg == "--confirm-email-links") {
            options.confirmEmailLinks = true;
        } else if (arg == "--dev-accept-emulator-tokens") {
            options.acceptEmulatorTokens = true;
        } else if (arg == "--dev-open-relay-controllers") {
            options.openRelayControllers = true;
        } else {
            throw UsageError("Unknown option " + arg + ".");
        }
    }
    // These checks wait until the pass is over because options may come in any order.
    if (certFile.empty() || keyFile.empty()) {
        throw UsageError("--cert and --key are required.");
    }
    if (options.projectId.empty()) {
        throw UsageError("--project-id is required.");
    }
    // readFile refuses empty files, so an empty string here can only mean that --firebase-certs
    // was not given.
    if (options.firebaseCertsJson.empty() && !options.acceptEmulatorTokens) {
        throw UsageError(
            "No sign-in could ever be checked: give --firebase-certs FILE, or, for development "
            "against the Firebase Auth emulator, --dev-accept-emulator-tokens.");
    }
    // Port 0 stands for an option that was not given. With 9000 and 0 the comparison is false !=
    // true, which throws; both given or both left out passes.
    if ((options.authEmulatorPort == 0) != (options.accountsPort == 0)) {
        throw UsageError("--auth-emulator-port and --accounts-port go together.");
    }
    // The check above has made the two ports agree, so testing one of them is enough.
    if (options.authEmulatorPort == 0 &&
        (!options.emulatorImport.empty() || options.confirmEmailLinks)) {
        throw UsageError("--emulator-import and --confirm-email-links need --auth-emulator-port.");
    }
    if (manifestFile.empty() != options.installerFile.empty()) {
        throw UsageError("--update-manifest and --installer go together.");
    }
    // Read only after the combinations are settled, so a usage mistake is reported before these
    // files are opened.
    options.certificatePem = readFile("--cert", certFile);
    options.keyPem = readFile("--key", keyFile);
    if (!manifestFile.empty()) {
        // With exceptions off, a syntax error yields a discarded value, which is not an object
        // either, so both cases end in the same UsageError. The fields inside are not checked
        // here.
        Json manifest = Json::parse(readFile("--update-manifest", manifestFile), nullptr, false);
        if (!manifest.is_object()) {
            throw UsageError("The update manifest is not a JSON object.");
        }
        options.updateManifest = std::move(manifest);
    }
    // The warnings are handed back, not printed, so showing them is up to the caller. Both can be
    // present at once.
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
