/*
 * Runs one parsed command as a coroutine that yields its exit code. runCommand answers help
 * requests itself and otherwise picks a handler by name; the handlers here reach the paired PCs
 * through a Stores bundle built for each run. Sending an action opens a device with its key, tries
 * the local network and may fall back to the relay, while pairing ends by storing the device it
 * obtained. Errors leave as exceptions, and a non-zero result from discover stands for an outcome
 * it has already printed.
 */
#include "tools/tessaran_remote/commands.hpp"

#include "app/core/http/http_client.hpp"
#include "app/platform/process_runner.hpp"
#include "app/relay/request_action.hpp"
#include "tools/tessaran_remote/action_forms.hpp"
#include "tools/tessaran_remote/device_store.hpp"
#include "tools/tessaran_remote/discovery_probe.hpp"
#include "tools/tessaran_remote/phone_pairing_client.hpp"
#include "tools/tessaran_remote/relay_sender.hpp"
#include "tools/tessaran_remote/wake_on_lan.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>

namespace tessaran::remote {
namespace {

namespace asio = boost::asio;

// Binary mode keeps Windows from translating line ends. An empty file gives an empty string; one
// that cannot be opened throws. send also passes this function to actionRoute.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Could not read the file " + path + ".");
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Members are initialised in declaration order and build on one another: protector is made from
// *runner, and devices keeps a reference to *protector. Reordering them would use a pointer that
// is not set yet.
struct Stores {
    std::unique_ptr<platform::ProcessRunner> runner = platform::makeSystemProcessRunner();
    std::unique_ptr<platform::SecretProtector> protector = makeDeviceSecretProtector(*runner);
    DeviceStore devices{remoteConfigFolder(), *protector};
};

std::string displayOr(const std::string& value) {
    return value.empty() ? "-" : value;
}

// Coroutines below call this rather than choose between a literal and a string inline.
std::string broadcastOf(const relay::Device& device) {
    return device.broadcast.empty() ? "255.255.255.255" : device.broadcast;
}

// The last entry is the default because DeviceStore::remember moves a newly paired PC to the end.
std::string defaultName(const std::vector<relay::Device>& list) {
    return list.empty() ? std::string() : list.back().name;
}

RelaySendOptions relayOptions(Console console) {
    RelaySendOptions options;
    // An unset variable leaves the capability at its default; building a string from a null
    // pointer would be undefined.
    if (const char* capability = std::getenv(kRelayCapabilityVariable); capability != nullptr) {
        options.capability = capability;
    }
    // The callback outlives this function's console parameter, so it copies the stream pointer.
    // The stream itself must live until the relay request ends.
    options.onPresence = [err = console.err](bool present) {
        if (!present) {
            *err << "The PC is not connected to the relay service.\n";
        }
    };
    return options;
}

// The local network first; the relay when the PC cannot be reached there (or always with
// --relay). A PC that answers locally, even with a refusal, is never asked again.
asio::awaitable<std::string> sendAction(relay::Device device, std::string route, Arguments args,
                                        Console console) {
    const bool canRelay = !device.remoteRelayUrl.empty();
    if (args.has("relay")) {
        if (!canRelay) {
            throw std::runtime_error("No relay address is stored for " + device.name + ".");
        }
        co_return co_await requestThroughRelay(device, route, relayOptions(console));
    }
    relay::LocalRequestLimits limits;
    limits.port = args.port(relay::kAgentPort);
    try {
        co_return co_await relay::requestAction(device, route, limits);
    } catch (const http::ClientError& e) {
        // With a relay address stored, a Timeout falls through to the relay; without one, the same
        // Timeout goes on to the caller. Other kinds are rethrown in both cases.
        if (!canRelay || (e.kind() != http::ClientError::Kind::Connect &&
                          e.kind() != http::ClientError::Kind::Timeout)) {
            throw;
        }
        *console.err << device.name
                     << " is not reachable on the local network; trying the relay service.\n";
    }
    // This await stands after the handler because C++ does not allow co_await inside a catch
    // block.
    co_return co_await requestThroughRelay(device, route, relayOptions(console));
}

// The --name and --model options describe this client, not the PC; the PC's name comes back with
// the device that pairWithOffer yields.
asio::awaitable<int> pair(Arguments args, Console console) {
    std::string offerText;
    if (const auto file = args.value("file")) {
        if (!args.positionals.empty()) {
            throw UsageError("Give the offer text or --file, not both.");
        }
        offerText = readWholeFile(*file);
    } else if (!args.positionals.empty()) {
        offerText = args.positionals[0];
    } else {
        throw UsageError("Give the offer text (TESSARAN2:...) or --file FILE.");
    }
    PairingRun run;
    run.offer = parsePairingOffer(offerText);
    run.client = defaultClientInfo();
    run.client.name = args.value("name").value_or(run.client.name);
    run.client.model = args.value("model").value_or(run.client.model);
    run.endpoint.address = args.value("address").value_or("");
    run.endpoint.port = args.port(relay::kAgentPort);
    std::ostream& out = *console.out;
    // std::endl flushes, so the code is visible while the PC still waits for approval.
    run.showCode = [&out](const std::string& code) {
        out << "Pairing code: " << code << "\n"
            << "Check that the PC shows this code and approve it there." << std::endl;
    };
    // Built before the exchange, so an exception from setting up the store ends the command before
    // any pairing starts.
    Stores stores;
    const relay::Device device = co_await pairWithOffer(run);
    co_await stores.devices.remember(device);
    out << "Paired with " << device.name << " (" << device.agentIp << ")." << std::endl;
    co_return 0;
}

asio::awaitable<int> devices(Arguments, Console console) {
    Stores stores;
    const auto list = stores.devices.list();
    if (list.empty()) {
        *console.out << "No PC is paired yet.\n";
        co_return 0;
    }
    // The index serves to mark the last entry, the one used without --device. With three PCs, i +
    // 1 == 3 holds only at i = 2.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& d = list[i];
        *console.out << d.name << std::string(i + 1 == list.size() ? "  (default)" : "") << "\n"
                     << "  address:   " << displayOr(d.agentIp) << "\n"
                     << "  mac:       " << displayOr(d.mac) << "\n"
                     << "  broadcast: " << displayOr(d.broadcast) << "\n"
                     << "  relay:     " << displayOr(d.remoteRelayUrl) << "\n";
    }
    co_return 0;
}

asio::awaitable<int> send(Arguments args, Console console) {
    // The route is built first, so wrong action arguments throw before the device's key is opened.
    const std::string route = actionRoute(args.positionals, readWholeFile);
    Stores stores;
    const relay::Device device = co_await stores.devices.open(args.value("device").value_or(""));
    const std::string body = co_await sendAction(device, route, args, console);
    const std::string shown = prettyAnswer(body);
    if (!shown.empty()) {
        *console.out << shown << "\n";
    }
    co_return 0;
}

asio::awaitable<int> discover(Arguments args, Console console) {
    Stores stores;
    const relay::Device device = co_await stores.devices.open(args.value("device").value_or(""));
    DiscoveryRun run;
    run.secret = device.secret;
    run.port = args.port(kDiscoveryPort);
    if (const auto wait = args.value("wait")) {
        try {
            // std::stoul throws both for text without a leading number and for a value out of
            // range; either becomes a usage error.
            run.wait = std::chrono::milliseconds(std::stoul(*wait));
        } catch (const std::exception&) {
            throw UsageError("--wait takes a number of milliseconds.");
        }
    }
    if (const auto address = args.value("address")) {
        run.targets = {*address};
    } else {
        run.targets = {broadcastOf(device)};
        // The known address is probed besides the broadcast one, unless they are equal, which
        // would send the probe twice.
        if (!device.agentIp.empty() && device.agentIp != run.targets[0]) {
            run.targets.push_back(device.agentIp);
        }
    }
    const auto answered = co_await discoverAgents(run);
    if (answered.empty()) {
        *console.err << "No PC answered with the key of " << device.name << ".\n";
        co_return 1;
    }
    for (const auto& address : answered) {
        *console.out << device.name << " answered from " << address << "\n";
    }
    // When several addresses answered, the earliest one is kept, since answered is in order of
    // arrival.
    if (answered.front() != device.agentIp) {
        stores.devices.updateAddress(device.name, answered.front());
        *console.out << "Stored address updated to " << answered.front() << ".\n";
    }
    co_return 0;
}

// Uses list rather than open because waking needs no pairing key, so a key that cannot be read
// does not get in the way.
asio::awaitable<int> wake(Arguments args, Console console) {
    Stores stores;
    const auto list = stores.devices.list();
    const std::string name = args.value("device").value_or(defaultName(list));
    // The iterator points into list, which must stay unchanged until the command ends. An empty
    // list also gives end here, and the message below tells the two cases apart.
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const relay::Device& d) { return d.name == name; });
    if (it == list.end()) {
        throw std::runtime_error(list.empty() ? std::string("No PC is paired yet.")
                                              : "No paired PC is named \"" + name + "\".");
    }
    if (it->mac.empty()) {
        throw std::runtime_error("The PC " + it->name + " has no stored MAC address.");
    }
    const std::string address = broadcastOf(*it);
    co_await sendWakeOnLan(parseMacAddress(it->mac), address, wakePorts());
    *console.out << "Wake-on-LAN packet sent to " << it->mac << " on " << address << ".\n";
    co_return 0;
}

}  // namespace

asio::awaitable<int> runCommand(Arguments args, Console console) {
    if (args.command == "help") {
        *console.out << usageText();
        co_return 0;
    }
    // Checked before the dispatch, so a command given with --help is explained and not carried
    // out.
    if (args.has("help")) {
        *console.out << helpText(args.command);
        co_return 0;
    }
    if (args.command == "pair") {
        co_return co_await pair(args, console);
    }
    if (args.command == "devices") {
        co_return co_await devices(args, console);
    }
    if (args.command == "send") {
        co_return co_await send(args, console);
    }
    if (args.command == "discover") {
        co_return co_await discover(args, console);
    }
    if (args.command == "wake") {
        co_return co_await wake(args, console);
    }
    // Any name not matched above runs the host command, so a new command needs its own branch
    // before this line.
    co_return co_await runHost(args, console);
}

}  // namespace tessaran::remote
