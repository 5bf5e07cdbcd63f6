/*
 * Parses the command line from one table that lists, for each command, its positional counts,
 * options, flags and help text. parseArguments looks up the command, sorts the remaining words by
 * that entry and checks the count last. The result keeps option values as text; port() turns its
 * text into a number only when a caller asks. The command list and each command's help come from
 * the same table, while the general overview is written out separately.
 */
#include "tools/tessaran_remote/cli_arguments.hpp"
#include "app/core/port_number.hpp"

#include <algorithm>
#include <charconv>

namespace tessaran::remote {
namespace {

// One row of the command table. Option and flag names are stored without the leading "--", as
// parseArguments strips it before looking them up.
struct CommandSpec {
    std::string name;
    // The command itself is not counted: "send status" has one positional argument.
    std::size_t minPositionals;
    std::size_t maxPositionals;
    std::vector<std::string> valueOptions;
    std::vector<std::string> flags;
    std::string help;
};

// Built on the first call and constant afterwards, so pointers to its entries stay valid until the
// program ends. The order of the entries is the order commandNames returns. The maximum of 3 for
// "send" leaves room for its longest form, "end-task PID NAME"; the finer checks of each form
// happen in actionRoute.
const std::vector<CommandSpec>& specs() {
    static const std::vector<CommandSpec> list = {
        {"pair",
         0,
         1,
         {"file", "name", "model", "address", "port"},
         {},
         R"(Usage: tessaran_remote pair OFFER_TEXT|--file FILE [--name NAME] [--model MODEL]
                            [--address ADDRESS] [--port PORT]

Pairs with a PC that shows a pairing QR code. OFFER_TEXT is the text of the code (it starts
with TESSARAN2:). A six-digit code is shown: approve it on the PC. The PC is then stored
under its name.
  --file FILE        read the offer text from a file instead
  --name NAME        the name the PC shows for this controller (default: this computer's name)
  --model MODEL      the model the PC shows (default: tessaran_remote)
  --address ADDRESS  reach the PC at this address instead of the one in the offer
  --port PORT        the PC's API port (default 47821)
)"},
        {"devices", 0, 0, {}, {}, R"(Usage: tessaran_remote devices

Lists the paired PCs (never their keys). The last one is used when --device is not given.
)"},
        {"send",
         1,
         3,
         {"device", "port"},
         {"relay"},
         R"(Usage: tessaran_remote send ACTION [--device NAME] [--port PORT] [--relay]

Sends one signed action to a paired PC and prints its answer. ACTION is any route of the PC,
for example status, diagnostics, logs, running-apps, lock, sleep, cancel, shutdown/60,
restart/30. These forms encode their argument for you:
  send open-url https://example.com/
  send end-app GROUP
  send end-task PID [NAME]
  send mode-upsert FILE.json

The PC is tried on the local network first. When it cannot be reached there and its pairing
offer carried a relay address, the action goes through the relay service instead, sealed with
the PC's key; the answer is believed only when its signature proves the PC made it.
  --relay  always go through the relay service
A relay service that admits controllers only with a capability reads it from the environment
variable TESSARAN_RELAY_CAPABILITY.
)"},
        {"discover",
         0,
         0,
         {"address", "device", "port", "wait"},
         {},
         R"(Usage: tessaran_remote discover [--address ADDRESS] [--device NAME] [--port PORT] [--wait MS]

Finds a paired PC on the local network with a signed probe, sent to ADDRESS when given, else
to the stored broadcast address (or 255.255.255.255) and the stored address. Only answers that
prove the PC's key count; the stored address is updated to the one that answered.
  --port PORT  the discovery port (default 47822)
  --wait MS    how long to wait for answers (default 2000)
)"},
        {"wake", 0, 0, {"device"}, {}, R"(Usage: tessaran_remote wake [--device NAME]

Sends a Wake-on-LAN packet to the stored MAC address of a paired PC, on its broadcast address
(or 255.255.255.255), UDP ports 9 and 7.
)"},
        {"host",
         0,
         0,
         {"approve-code", "address", "port", "wait"},
         {"show-offer", "invert"},
         R"(Usage: tessaran_remote host [--show-offer] [--approve-code CODE [--wait SECONDS]]
                            [--address ADDRESS] [--port PORT] [--invert]

Run on the PC itself: shows this PC's pairing QR code, lists phones waiting to pair and
approves or refuses them through the local agent. Type the code a phone shows to approve it,
"deny N" to refuse waiting phone N, "refresh" for a new QR code, "quit" to end.
  --show-offer         print only the offer text and end
  --approve-code CODE  approve the waiting phone that shows CODE and end; waits up to
                       --wait seconds (default 30) for it to appear
  --address ADDRESS    the address put into the offer (default: the detected one)
  --port PORT          the agent's API port (default 47821)
  --invert             draw dark modules instead of light ones (for light terminals)
)"},
    };
    return list;
}

// Returns null for an unknown name; callers decide whether that is an error (parseArguments) or
// means the general overview (helpText).
const CommandSpec* findSpec(const std::string& name) {
    for (const auto& spec : specs()) {
        if (spec.name == name) {
            return &spec;
        }
    }
    return nullptr;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// A flag that was given yields an empty text, not an empty optional, so the two cases stay
// distinct.
std::optional<std::string> Arguments::value(const std::string& name) const {
    const auto it = options.find(name);
    return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// The text is checked here and not during parsing, so a bad --port raises UsageError only once a
// command asks for its port. The fallback is returned as given, without a check.
unsigned short Arguments::port(unsigned short fallback) const {
    const auto text = value("port");
    if (!text) {
        return fallback;
    }
    const auto port = parsePortNumber(*text);
    if (!port) {
        throw UsageError("The port must be a number from 1 to 65535.");
    }
    return *port;
}

const std::vector<std::string>& commandNames() {
    // Collected from the table once, so a new entry there also appears in the message for a
    // missing command.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& spec : specs()) {
            out.push_back(spec.name);
        }
        return out;
    }();
    return names;
}

Arguments parseArguments(const std::vector<std::string>& args) {
    Arguments parsed;
    if (args.empty()) {
        throw UsageError("Name a command: " + [] {
            std::string list;
            for (const auto& name : commandNames()) {
                list += (list.empty() ? "" : ", ") + name;
            }
            return list;
        }() + ".");
    }
    parsed.command = args[0];
    // Both spellings end up as the command "help", which is not in the table; this must come
    // before the lookup or it would be refused as unknown. Words after it are ignored.
    if (parsed.command == "--help" || parsed.command == "help") {
        parsed.command = "help";
        return parsed;
    }
    const CommandSpec* spec = findSpec(parsed.command);
    if (!spec) {
        throw UsageError("Unknown command \"" + parsed.command +
                         "\". Run tessaran_remote --help for the list.");
    }
    // The whole line is searched before any option is read, so "send --port --help" shows help
    // instead of taking "--help" as the port. Positionals stay empty in this case, so callers need
    // to look for "help" before using them.
    if (contains(args, "--help")) {
        parsed.options["help"] = "";
        return parsed;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only two dashes mark an option: "-x" counts as a positional argument. A bare "--" leaves
        // an empty name, which is in no list, and is refused below.
        if (!arg.starts_with("--")) {
            parsed.positionals.push_back(arg);
            continue;
        }
        const std::string name = arg.substr(2);
        if (contains(spec->flags, name)) {
            parsed.options[name] = "";
        } else if (contains(spec->valueOptions, name)) {
            if (i + 1 >= args.size()) {
                throw UsageError("The option " + arg + " needs a value.");
            }
            // Takes the next word whatever it looks like, so "--name --file" stores "--file" as
            // the name. The increment keeps that word from being read again as an argument. When
            // an option is repeated, the last value wins.
            parsed.options[name] = args[++i];
        } else {
            throw UsageError("The command " + parsed.command + " has no option " + arg + ".");
        }
    }
    // Only the number is checked. "pair --file offer.txt" passes with no positional argument, and
    // so does "pair" alone, because the table sets no rule between options and positionals.
    const auto count = parsed.positionals.size();
    if (count < spec->minPositionals || count > spec->maxPositionals) {
        throw UsageError("Wrong number of arguments for " + parsed.command + ".\n" + spec->help);
    }
    return parsed;
}

std::string usageText() {
    // This list is written by hand: a command added to the table needs a line here as well to be
    // shown in the overview.
    std::string text =
        "Usage: tessaran_remote COMMAND [OPTIONS]\n\n"
        "Controls a quillarno PC from a terminal, as a phone does.\n\nCommands:\n"
        "  pair      pair with a PC that shows a pairing code\n"
        "  devices   list the paired PCs\n"
        "  send      send a signed action to a paired PC\n"
        "  discover  find a paired PC on the local network\n"
        "  wake      wake a paired PC with a Wake-on-LAN packet\n"
        "  host      on the PC: show its pairing code and approve waiting phones\n\n"
        "Run tessaran_remote COMMAND --help for the options of one command.\n";
    return text;
}

std::string helpText(const std::string& command) {
    // "help" has no entry, so it gets the general overview, as does any unknown name.
    const CommandSpec* spec = findSpec(command);
    return spec ? spec->help : usageText();
}

}  // namespace tessaran::remote
