// The pieces of the terminal controller: arguments, the devices file, action forms, answers,
// Wake-on-LAN, discovery probes, pairing codes and the QR drawing.
#include "app/agent/discovery_responder.hpp"
#include "app/agent/known_routes.hpp"
#include "app/core/base64.hpp"
#include "app/core/errors.hpp"
#include "app/pairing/pairing_offer.hpp"
#include "support/async.hpp"
#include "support/plain_protector.hpp"
#include "support/temp_dir.hpp"
#include "support/test_secrets.hpp"
#include "tools/tessaran_remote/action_forms.hpp"
#include "tools/tessaran_remote/cli_arguments.hpp"
#include "tools/tessaran_remote/device_store.hpp"
#include "tools/tessaran_remote/discovery_probe.hpp"
#include "tools/tessaran_remote/pc_pairing_host.hpp"
#include "tools/tessaran_remote/phone_pairing_client.hpp"
#include "tools/tessaran_remote/terminal_qr.hpp"
#include "tools/tessaran_remote/wake_on_lan.hpp"

#include <gtest/gtest.h>
#include <boost/asio/ip/udp.hpp>
#include <qrcodegen.hpp>

#include <sys/stat.h>

#include <set>

namespace tessaran::remote {
namespace {

using test::kPairingSecret;

using namespace std::chrono_literals;
namespace asio = boost::asio;

// Has the shape of a real key, 64 lower-case hex digits, so a check that uses it fails because the
// key differs and not because it is malformed.
const std::string kOtherSecret(64, 'a');

// Masks off the file type bits and keeps the permission bits. If stat fails, the test is marked as
// failed and the zeroed struct makes the result 0 instead of a random mode.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// Devices built here differ in name and secret alone. A test that needs to tell two records apart
// by address must change that field itself.
relay::Device pc(const std::string& name, const std::string& secret) {
    relay::Device device;
    device.name = name;
    device.agentIp = "192.168.1.20";
    device.broadcast = "192.168.1.255";
    device.mac = "00:11:22:aa:bb:cc";
    device.secret = secret;
    return device;
}

// ---- arguments

TEST(RemoteArguments, ReadsCommandsOptionsAndPositionals) {
    const auto args = parseArguments({"send", "end-task", "42", "--device", "Desk PC"});
    EXPECT_EQ(args.command, "send");
    EXPECT_EQ(args.positionals, (std::vector<std::string>{"end-task", "42"}));
    EXPECT_EQ(args.value("device"), "Desk PC");
    // No --port was given, so the fallback passed to port() comes back. In the later case the
    // given 8080 wins over the fallback 1.
    EXPECT_EQ(args.port(47821), 47821);
    EXPECT_TRUE(parseArguments({"host", "--show-offer"}).has("show-offer"));
    // The option stands between the command and its positional, so options are accepted anywhere
    // after the command.
    EXPECT_EQ(parseArguments({"send", "--port", "8080", "status"}).port(1), 8080);
    // --help wins over everything else that is wrong.
    EXPECT_TRUE(parseArguments({"pair", "--nonsense", "--help"}).has("help"));
    EXPECT_EQ(parseArguments({"--help"}).command, "help");
}

// Each case is matched by a fragment of the message, so the wording around it may change freely
// while the reason for the refusal must stay recognisable.
TEST(RemoteArguments, RefusesWhatDoesNotFit) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // In the last case --show-offer is a flag and takes no value, so "yes" is counted as a
    // positional, and host accepts none.
    const std::vector<Case> cases = {
        {{}, "Name a command"},
        {{"reboot"}, "Unknown command \"reboot\""},
        {{"send", "status", "--secret", "x"}, "has no option --secret"},
        {{"send", "status", "--device"}, "--device needs a value"},
        {{"send"}, "Wrong number of arguments for send"},
        {{"devices", "extra"}, "Wrong number of arguments for devices"},
        {{"pair", "a", "b"}, "Wrong number of arguments for pair"},
        {{"host", "--show-offer", "yes"}, "Wrong number of arguments for host"},
    };
    for (const auto& c : cases) {
        try {
            parseArguments(c.args);
            // Reached when nothing was thrown. An exception that is not a UsageError escapes the
            // handler and fails the test as well.
            ADD_FAILURE() << "accepted: " << testing::PrintToString(c.args);
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The edges of a 16-bit port: 0 and 65536 lie just outside 1 to 65535. "80x" shows that the
    // whole text must be a number, not just its start. Parsing and port() share one expression, so
    // either may be the one that throws.
    for (const std::string port : {"0", "65536", "80x", "", "-1"}) {
        EXPECT_THROW(parseArguments({"send", "status", "--port", port}).port(47821), UsageError)
            << port;
    }
}

// ---- devices file

struct DeviceFile : ::testing::Test {
    // Members are built in this order and destroyed in reverse. The folder must exist before the
    // protector and the store use paths in it, and the protector must precede the store, which is
    // constructed from it.
    test::TempDir dir;
    std::unique_ptr<platform::SecretProtector> protector =
        platform::makeKeyFileSecretProtector(dir / "data" / "device.key");
    DeviceStore store{dir / "config" / "tessaran-remote", *protector};
    asio::io_context io;
};

TEST_F(DeviceFile, KeepsDevicesByNameWithTheKeyOnlyInProtectedForm) {
    // A devices file that does not exist yet counts as an empty list, not as an error. Opening the
    // default device does fail then, because there is none.
    EXPECT_TRUE(store.list().empty());
    EXPECT_THROW(test::runUntilDone(io, store.open("")), std::runtime_error);

    test::runUntilDone(io, store.remember(pc("Desk PC", kPairingSecret)));
    test::runUntilDone(io, store.remember(pc("Laptop", kOtherSecret)));
    auto list = store.list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Desk PC");
    EXPECT_EQ(list[1].name, "Laptop");
    // Listing leaves the secret empty; it takes open() to get the key back in plain form.
    EXPECT_TRUE(list[0].secret.empty());
    EXPECT_EQ(list[0].mac, "00:11:22:aa:bb:cc");

    // The last one is the default; a name picks another.
    EXPECT_EQ(test::runUntilDone(io, store.open("")).secret, kOtherSecret);
    const auto desk = test::runUntilDone(io, store.open("Desk PC"));
    EXPECT_EQ(desk.secret, kPairingSecret);
    // Comparing the JSON forms checks every serialised field in one go, so a field lost on the way
    // through the file shows up here.
    EXPECT_EQ(desk.toJson(), pc("Desk PC", kPairingSecret).toJson());
    EXPECT_THROW(test::runUntilDone(io, store.open("Kitchen")), std::runtime_error);

    // Pairing again under a known name replaces it and makes it the default.
    auto renewed = pc("Desk PC", kOtherSecret);
    // This record now has the same secret as Laptop, so the new address is what lets the check on
    // the default below tell the two devices apart.
    renewed.agentIp = "192.168.1.77";
    test::runUntilDone(io, store.remember(renewed));
    list = store.list();
    // The count stays at two because the old entry is replaced. The renewed one moves to the end,
    // which gives Laptop, Desk PC.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name, "Desk PC");
    EXPECT_EQ(test::runUntilDone(io, store.open("")).agentIp, "192.168.1.77");

    // Changing an address keeps the entry's place: Laptop stays at index 0, so the default device
    // does not change as a side effect.
    store.updateAddress("Laptop", "10.0.0.9");
    EXPECT_EQ(store.list()[0].agentIp, "10.0.0.9");

    // Searches the raw bytes of the file, so a key leaking into any field would be found, not just
    // one in the expected place.
    const std::string content = test::readFile(store.file());
    EXPECT_EQ(content.find(kPairingSecret), std::string::npos);
    EXPECT_EQ(content.find(kOtherSecret), std::string::npos);
    EXPECT_NE(content.find("secretProtected"), std::string::npos);
    // Owner-only access for both the file and its folder, which the store has to create with these
    // modes itself.
    EXPECT_EQ(modeOf(store.file()), 0600u);
    EXPECT_EQ(modeOf(store.file().parent_path()), 0700u);
}

// The four texts fail at different depths: not JSON at all, a wrong top-level type, a wrong type
// for the list, and a wrong type for an entry.
TEST_F(DeviceFile, ADamagedFileIsReportedAndNeverOverwritten) {
    for (const std::string damaged :
         {"{not json", "[]", R"({"devices":{}})", R"({"devices":[1]})"}) {
        test::writeFile(store.file(), damaged);
        EXPECT_THROW(store.list(), StoredTypeError) << damaged;
        // remember() has to read the existing list before it adds to it, so the damage stops it
        // before anything is written. Treating the file as empty instead would lose the user's
        // devices.
        EXPECT_THROW(test::runUntilDone(io, store.remember(pc("Desk PC", kPairingSecret))),
                     StoredTypeError);
        EXPECT_EQ(test::readFile(store.file()), damaged);
    }
}

TEST_F(DeviceFile, AKeyThatCannotBeUnprotectedIsRefused) {
    test::runUntilDone(io, store.remember(pc("Desk PC", kPairingSecret)));
    test::PlainProtector otherAccount;
    // Points at the same folder and so reads the same file. The entry is found by name, and it is
    // the differing protector that makes open() fail.
    DeviceStore elsewhere(store.file().parent_path(), otherAccount);
    EXPECT_THROW(test::runUntilDone(io, elsewhere.open("Desk PC")), std::runtime_error);
}

// ---- action forms and answers

TEST(RemoteActions, FormsEncodeTheirDataAsKnownRoutes) {
    // Throws if a form asks for a file, which proves that the forms below work from their
    // arguments alone. Its error is no UsageError, so it cannot pass for a refusal in the list of
    // bad forms either.
    const auto noFile = [](const std::string&) -> std::string {
        throw std::runtime_error("no file");
    };
    struct Case {
        std::vector<std::string> args;
        std::string route;
    };
    // A leading slash is dropped, so a route can be typed as it appears in a URL. The optional
    // third argument of end-task adds an encoded segment after the number.
    const std::vector<Case> cases = {
        {{"status"}, "status"},
        {{"/shutdown/60"}, "shutdown/60"},
        {{"end-task", "42"}, "end-task/42"},
        {{"end-task", "42", "notepad.exe"}, "end-task/42/" + routeData("notepad.exe")},
        {{"end-app", "firefox"}, "end-app/" + routeData("firefox")},
        {{"open-url", "https://example.com/?q=a b"},
         "open-url/" + routeData("https://example.com/?q=a b")},
    };
    for (const auto& c : cases) {
        const auto route = actionRoute(c.args, noFile);
        EXPECT_EQ(route, c.route);
        EXPECT_TRUE(agent::isKnownRoute(route)) << route;
        // The encoded data goes out without base64 padding. For example, the 7 bytes of "firefox"
        // would give 12 characters ending in "==", and 10 of them are sent.
        EXPECT_EQ(route.find('='), std::string::npos) << route;
    }
    // The data decodes back to exactly what was given.
    const auto encoded = actionRoute({"end-task", "7", "Ünïcode app"}, noFile);
    // Cuts off the plain prefix so that just the encoded segment is decoded. The non-ASCII name
    // shows that UTF-8 bytes survive the trip.
    EXPECT_EQ(base64::decodeUrlPadded(encoded.substr(std::string("end-task/7/").size())),
              "Ünïcode app");

    const auto files = [](const std::string& name) -> std::string {
        return name == "mode.json" ? "{ \"name\" : \"Work\", \"actions\" : [] }" : "[1]";
    };
    // The file is parsed and written again in compact form: the spaces disappear, while "name"
    // stays ahead of "actions", so the key order of the file is kept.
    const auto mode = actionRoute({"mode-upsert", "mode.json"}, files);
    EXPECT_EQ(base64::decodeUrlPadded(mode.substr(std::string("mode-upsert/").size())),
              R"({"name":"Work","actions":[]})");
    // This file holds valid JSON, but an array, and a mode has to be an object.
    EXPECT_THROW(actionRoute({"mode-upsert", "list.json"}, files), UsageError);

    // Task numbers must be positive, without leading zeros and of limited length; 12345678901
    // would not fit in 32 bits. A lone slash leaves an empty route once the slash is dropped.
    for (const auto& bad : std::vector<std::vector<std::string>>{{"end-task", "0"},
                                                                 {"end-task", "042"},
                                                                 {"end-task", "12345678901"},
                                                                 {"end-task", "x"},
                                                                 {"open-url", "a", "b"},
                                                                 {"status", "now"},
                                                                 {"/"}}) {
        EXPECT_THROW(actionRoute(bad, noFile), UsageError) << testing::PrintToString(bad);
    }
}

TEST(RemoteActions, AnswersArePrettyPrintedWhenTheyAreJson) {
    // The keys come out in the order they were received, not sorted. Text that is not JSON, the
    // empty answer included, passes through unchanged so that the agent's plain messages stay
    // readable.
    EXPECT_EQ(prettyAnswer(R"({"ready":true,"catalogCount":0,"agentVersion":"2.7.26"})"),
              "{\n  \"ready\": true,\n  \"catalogCount\": 0,\n  \"agentVersion\": \"2.7.26\"\n}");
    EXPECT_EQ(prettyAnswer("Power command failed: denied"), "Power command failed: denied");
    EXPECT_EQ(prettyAnswer(""), "");
}

// ---- Wake-on-LAN

TEST(RemoteWake, ReadsMacAddressesInTheirUsualForms) {
    const MacAddress expected{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xef};
    for (const std::string text : {"00:1a:2b:3c:4d:ef", "00-1A-2B-3C-4D-EF", "001a2b3c4def"}) {
        EXPECT_EQ(parseMacAddress(text), expected) << text;
    }
    // Refused are too few bytes, a digit that is not hex, mixed separators, spaces as separators,
    // and eleven digits instead of twelve.
    for (const std::string text : {"", "00:1a:2b:3c:4d", "00:1a:2b:3c:4d:eg", "00:1a-2b:3c:4d:ef",
                                   "00 1a 2b 3c 4d ef", "001a2b3c4de"}) {
        EXPECT_THROW(parseMacAddress(text), FormatError) << text;
    }
}

TEST(RemoteWake, TheMagicPacketReachesTheAddress) {
    const MacAddress mac{0x00, 0x11, 0x22, 0xaa, 0xbb, 0xcc};
    const auto packet = magicPacket(mac);
    // 6 bytes of 0xff plus 16 copies of the 6-byte address make 6 + 96 = 102. This is an ASSERT
    // because the checks below index into the packet.
    ASSERT_EQ(packet.size(), 102u);
    EXPECT_EQ(std::vector<std::uint8_t>(packet.begin(), packet.begin() + 6),
              std::vector<std::uint8_t>(6, 0xff));
    // Copy i starts at byte 6 + 6 * i, so the last one covers bytes 96 to 101 and ends exactly
    // with the packet.
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_TRUE(std::equal(mac.begin(), mac.end(), packet.begin() + 6 + 6 * i)) << i;
    }

    asio::io_context io;
    // Port 0 lets the system pick a free port. The socket is bound before the packet is sent, so
    // the datagram waits in its queue until the blocking receive below.
    asio::ip::udp::socket receiver(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
    const unsigned short port = receiver.local_endpoint().port();
    test::runUntilDone(io, sendWakeOnLan(mac, "127.0.0.1", {port}));
    // Larger than the 102 bytes expected, so a packet that is too long shows up as a wrong size
    // instead of being cut to fit.
    std::vector<std::uint8_t> received(200);
    const auto size = receiver.receive(asio::buffer(received));
    received.resize(size);
    EXPECT_EQ(received, packet);
    // The target must be a literal address: a host name is refused as a format error, not looked
    // up.
    EXPECT_THROW(test::runUntilDone(io, sendWakeOnLan(mac, "example.com", {port})), FormatError);
}

// ---- discovery

TEST(RemoteDiscovery, ProbesAreWhatTheResponderAnswers) {
    // The nonce ties an answer to its probe. The same answer checked against "n-2" is refused, so
    // an old answer cannot be taken for a new one.
    const auto probe = discoveryProbe(kPairingSecret, "n-1");
    const auto answer = agent::discoveryAnswer(probe, kPairingSecret);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(isDiscoveryAnswer(*answer, kPairingSecret, "n-1"));
    EXPECT_FALSE(isDiscoveryAnswer(*answer, kPairingSecret, "n-2"));
    EXPECT_FALSE(isDiscoveryAnswer(*answer, kOtherSecret, "n-1"));
    // For a probe made with another key the responder gives no answer at all, so it does not
    // reveal itself to such a sender.
    EXPECT_FALSE(agent::discoveryAnswer(discoveryProbe(kOtherSecret, "n-1"), kPairingSecret));
    // An answer that only echoes the probe proves nothing.
    EXPECT_FALSE(isDiscoveryAnswer(probe, kPairingSecret, "n-1"));
    EXPECT_FALSE(isDiscoveryAnswer("not json", kPairingSecret, "n-1"));
}

TEST(RemoteDiscovery, FindsTheAgentThatKnowsTheKeyOnly) {
    asio::io_context io;
    agent::DiscoveryResponder responder(io.get_executor(), kPairingSecret);
    // Binding to port 0 picks a free port, which is known from here on and handed to the run
    // below.
    responder.bind(0);
    // The responder shares io with the search, so its handlers run while runUntilDone drives that
    // context. No second thread is needed.
    responder.start();
    DiscoveryRun run;
    run.secret = kPairingSecret;
    run.targets = {"127.0.0.1"};
    run.port = responder.port();
    run.wait = 500ms;
    EXPECT_EQ(test::runUntilDone(io, discoverAgents(run)), std::vector<std::string>{"127.0.0.1"});
    // The responder is still listening, but the key does not match. A search that finds nobody
    // ends with an empty list and does not throw.
    run.secret = kOtherSecret;
    EXPECT_TRUE(test::runUntilDone(io, discoverAgents(run)).empty());
}

// ---- pairing offers and codes (phone side)

TEST(RemotePairingOffer, ReadsAndChecksOffersAsAPhoneDoes) {
    constexpr std::int64_t now = 1'800'000'000;
    const auto qrText = agent::createPairingQrOffer(pc("Desk PC", kPairingSecret), now).qrText;
    // Surrounding spaces and line breaks are tolerated, as they easily come along when an offer is
    // pasted.
    const Json offer = parsePairingOffer("  " + qrText + "\n");
    EXPECT_EQ(offer["name"], "Desk PC");
    EXPECT_NO_THROW(checkOfferFreshness(offer, now));
    // The offer expires at now + 120, and that second still counts as valid; one second later it
    // is refused. An expiry too far ahead is refused as well, which catches clocks that disagree.
    EXPECT_NO_THROW(checkOfferFreshness(offer, now + 120));
    EXPECT_THROW(checkOfferFreshness(offer, now + 121), FormatError);
    EXPECT_THROW(checkOfferFreshness(offer, now - 61), FormatError);  // 181 s ahead
    EXPECT_TRUE(offerProvenBy(offer, kPairingSecret));
    EXPECT_FALSE(offerProvenBy(offer, kOtherSecret));
    Json altered = offer;
    // The proof covers the address, so changing it while keeping the old proof breaks the match
    // even with the right key.
    altered["agentIp"] = "192.168.1.66";
    EXPECT_FALSE(offerProvenBy(altered, kPairingSecret));

    // Skips the 10 characters of "TESSARAN2:". The body left over is valid, so in the first bad
    // text the prefix is the sole reason for refusal.
    const std::string body = qrText.substr(10);
    for (const std::string& bad : {"TESSARAN1:" + body, std::string("TESSARAN2:[]"),
                                   std::string("TESSARAN2:{"), std::string("Desk PC")}) {
        EXPECT_THROW(parsePairingOffer(bad), FormatError) << bad;
    }
    // Each round starts from a fresh copy of the good offer, so the missing key is its one defect.
    for (const char* key : {"expires", "nonce", "proof", "agentIp"}) {
        Json damaged = offer;
        damaged.erase(key);
        EXPECT_THROW(parsePairingOffer("TESSARAN2:" + damaged.dump()), FormatError) << key;
    }
    // The proof here has the right length but upper-case digits, so lower case is required. The
    // other values are too short or of the wrong JSON type.
    for (const auto& [key, value] :
         std::vector<std::pair<const char*, Json>>{{"proof", std::string(64, 'A')},
                                                   {"nonce", "short"},
                                                   {"expires", "soon"},
                                                   {"name", 7}}) {
        Json damaged = offer;
        damaged[key] = value;
        EXPECT_THROW(parsePairingOffer("TESSARAN2:" + damaged.dump()), FormatError) << key;
    }
}

TEST(RemotePairingOffer, CodesAreSixRandomDigits) {
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        const auto code = makePairingCode();
        // The code is text of fixed length, so leading zeros have to be kept: 42 would be
        // "000042".
        ASSERT_EQ(code.size(), 6u);
        EXPECT_TRUE(std::all_of(code.begin(), code.end(), ::isdigit)) << code;
        seen.insert(code);
    }
    // Among 40 draws from a million codes even one repeat is very unlikely. The bound of 30 leaves
    // ample room for chance and still catches a generator that is stuck or has a small range.
    EXPECT_GT(seen.size(), 30u);
}

TEST(RemotePairingOffer, TheRequestBodyIsThePhonesLayout) {
    ClientInfo client{"My phone", "Terminal", "linux", "6.1", "2.7.26"};
    const Json offer = Json::parse(R"({"name":"PC","expires":1})");
    // Comparing the dumped text fixes the order of the keys as well as their values. The code is
    // sent as a string, which keeps its leading zero.
    EXPECT_EQ(
        pairingRequestBody(offer, client, "012345").dump(),
        R"({"offer":{"name":"PC","expires":1},"client":{"name":"My phone","model":"Terminal",)"
        R"("platform":"linux","osVersion":"6.1","appVersion":"2.7.26"},"code":"012345"})");
}

// ---- the PC side

TEST(RemoteHost, ThePairingDeviceIsFormedAsTheWindowFormsIt) {
    // No identity is set at first, so the address comes from the first entry of the list and the
    // MAC and broadcast come from the stored settings.
    PcFacts facts;
    facts.secret = kPairingSecret;
    facts.hostName = "host-name";
    facts.addresses = {"10.0.0.5", "192.168.1.9"};
    facts.settings = Json::parse(
        R"({"name":"Den PC","mac":"00-11-22-33-44-55","broadcast":"10.0.0.255","remoteRelayUrl":" wss://r "})");

    auto device = pairingDevice(facts);
    EXPECT_EQ(device.name, "Den PC");
    EXPECT_EQ(device.agentIp, "10.0.0.5");
    EXPECT_EQ(device.mac, "00-11-22-33-44-55");
    EXPECT_EQ(device.broadcast, "10.0.0.255");
    // The stored relay address has a space on either side, and both are trimmed.
    EXPECT_EQ(device.remoteRelayUrl, "wss://r");
    EXPECT_EQ(device.secret, kPairingSecret);

    // A detected identity wins over the stored values; an override wins over both.
    facts.identity = actions::NetworkIdentity{"192.168.1.9", "aa:bb:cc:dd:ee:ff", "192.168.1.255"};
    device = pairingDevice(facts);
    EXPECT_EQ(device.agentIp, "192.168.1.9");
    EXPECT_EQ(device.mac, "aa:bb:cc:dd:ee:ff");
    EXPECT_EQ(device.broadcast, "192.168.1.255");
    // The override replaces the address alone.
    facts.addressOverride = "127.0.0.1";
    EXPECT_EQ(pairingDevice(facts).agentIp, "127.0.0.1");

    // A name made of blanks counts as missing, so the host name takes its place.
    facts.settings["name"] = "  ";
    EXPECT_EQ(pairingDevice(facts).name, "host-name");

    // The copy still has its address override, so the MAC, one byte short, is what makes this
    // fail.
    PcFacts noMac = facts;
    noMac.identity.reset();
    noMac.settings["mac"] = "00:11:22:33:44";
    EXPECT_THROW(pairingDevice(noMac), std::runtime_error);
    // An address can come from the identity, the list or the override, so all three are emptied.
    // The MAC in the settings is still valid here, because the change above was made to another
    // copy.
    PcFacts noAddress = facts;
    noAddress.identity.reset();
    noAddress.addresses.clear();
    noAddress.addressOverride.clear();
    EXPECT_THROW(pairingDevice(noAddress), std::runtime_error);
}

TEST(RemoteHost, WaitingPhonesAreListedAndTypedLinesUnderstood) {
    const auto phones = parsePendingPhones(
        R"({"requests":[{"id":"A","name":"Pixel","model":"Pixel 8","platform":"android","osVersion":"15","expires":1090},)"
        R"({"id":"B","name":"Tab","model":"","platform":"","osVersion":"","expires":1000}]})");
    ASSERT_EQ(phones.size(), 2u);
    // The time left is the expiry minus the given clock: 1090 - 1000 = 90. A phone at its last
    // second is still listed with 0 s. Empty details drop the whole bracket, and numbering starts
    // at 1 to match what is typed after deny.
    EXPECT_EQ(describePendingPhones(phones, 1000),
              "1. Pixel (Pixel 8, android 15), 90 s left\n2. Tab, 0 s left\n");
    EXPECT_EQ(describePendingPhones({}, 0), "No phone is waiting to pair.\n");
    // An entry with missing fields is refused as a whole instead of being listed with gaps.
    EXPECT_THROW(parsePendingPhones(R"({"requests":[{"id":"A"}]})"), std::runtime_error);
    EXPECT_THROW(parsePendingPhones("[]"), std::runtime_error);

    using Kind = HostInput::Kind;
    struct Case {
        std::string line;
        Kind kind;
        std::string code;
        // The number as typed, counted from 1; 0 means that the line names no phone.
        std::size_t index;
    };
    // Six digits alone are enough to approve, while five or seven are not. The code stays text, so
    // "000123" keeps its zeros. "deny 0" is unknown because the list starts at 1, and an empty
    // line shows the list again.
    const std::vector<Case> cases = {
        {"123456", Kind::Approve, "123456", 0},
        {" approve 000123 ", Kind::Approve, "000123", 0},
        {"a 654321", Kind::Approve, "654321", 0},
        {"deny 2", Kind::Deny, "", 2},
        {"d 1", Kind::Deny, "", 1},
        {"deny 0", Kind::Unknown, "", 0},
        {"12345", Kind::Unknown, "", 0},
        {"1234567", Kind::Unknown, "", 0},
        {"refresh", Kind::Refresh, "", 0},
        {"", Kind::List, "", 0},
        {"quit", Kind::Quit, "", 0},
        {"reboot", Kind::Unknown, "", 0},
    };
    for (const auto& c : cases) {
        const auto input = parseHostLine(c.line);
        EXPECT_EQ(input.kind, c.kind) << c.line;
        EXPECT_EQ(input.code, c.code) << c.line;
        EXPECT_EQ(input.index, c.index) << c.line;
    }
}

// ---- QR drawing

// Reads the drawing back into modules: each character holds an upper and a lower one.
std::vector<std::vector<bool>> modulesOf(const std::string& drawing) {
    std::vector<std::vector<bool>> rows;
    std::size_t at = 0;
    while (at < drawing.size()) {
        std::vector<bool> top;
        std::vector<bool> bottom;
        // Each line must end in a newline, the last one included, since the newline is what ends
        // this loop.
        while (drawing[at] != '\n') {
            const auto symbol = [&](std::string_view s) {
                return drawing.compare(at, s.size(), s) == 0;
            };
            const bool full = symbol("█");
            const bool upper = symbol("▀");
            const bool lower = symbol("▄");
            EXPECT_TRUE(full || upper || lower || drawing[at] == ' ');
            top.push_back(full || upper);
            bottom.push_back(full || lower);
            // Each block character takes three bytes in UTF-8 and a space takes one, so the
            // position advances by bytes while the rows grow by one module per character.
            at += drawing[at] == ' ' ? 1 : 3;
        }
        ++at;
        rows.push_back(top);
        rows.push_back(bottom);
    }
    return rows;
}

TEST(RemoteQr, DrawsEveryModuleInsideAQuietZone) {
    const std::string text = "TESSARAN2:{\"name\":\"Desk PC\"}";
    // A second encoding of the same text serves as the reference. The drawing must use a matching
    // size and error correction, or the comparison of modules below would fail.
    const auto code = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
    for (const bool drawDark : {false, true}) {
        const auto drawing = drawQrCode(text, drawDark);
        ASSERT_EQ(drawing.modules, code.getSize());
        const int full = code.getSize() + 2 * kQuietZone;
        const auto rows = modulesOf(drawing.text);
        // A QR code has 4v + 17 modules per side for version v, which is odd, and the margin on
        // both sides adds an even number. Two rows per text line therefore give one row more than
        // the code needs.
        ASSERT_EQ(static_cast<int>(rows.size()), full + 1);  // an odd height leaves half a line
        for (int y = 0; y < full; ++y) {
            ASSERT_EQ(static_cast<int>(rows[y].size()), full);
            for (int x = 0; x < full; ++x) {
                // Coordinates outside the code are light in this library, so the same call also
                // gives the expected value for the quiet zone.
                const bool dark = code.getModule(x - kQuietZone, y - kQuietZone);
                // With drawDark the blocks stand for dark modules. Without it they stand for light
                // ones, so the quiet zone is then drawn filled, which suits light text on a dark
                // terminal.
                ASSERT_EQ(rows[y][x], dark == drawDark) << x << "," << y << " dark=" << drawDark;
            }
        }
        // The half line below the code draws nothing.
        for (bool cell : rows[full]) {
            EXPECT_FALSE(cell);
        }
    }
}

}  // namespace
}  // namespace tessaran::remote
