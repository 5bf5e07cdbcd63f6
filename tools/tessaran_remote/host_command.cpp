// The PC side of pairing for a PC without the desktop window.
#include "app/core/local_time.hpp"
#include "app/pairing/network_identity.hpp"
#include "app/pairing/pairing_offer.hpp"
#include "app/platform/host_name.hpp"
#include "app/platform/network_addresses.hpp"
#include "app/platform/secret_protector.hpp"
#include "app/store/config_store.hpp"
#include "app/store/pairing_settings.hpp"
#include "app/store/secrets.hpp"
#include "tools/tessaran_remote/commands.hpp"
#include "tools/tessaran_remote/pc_pairing_host.hpp"
#include "tools/tessaran_remote/terminal_qr.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <deque>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

namespace tessaran::remote {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Time between two unasked queries for waiting phones; a typed command can bring the next one
// forward.
constexpr auto kPollPeriod = 3s;
// A new code is made this long before the shown one expires, so a phone never scans a dead one.
constexpr std::int64_t kRefreshMargin = 15;

// Lines typed on standard input, read by a thread of their own (a console cannot be waited on
// portably) and handed to the event loop, which does all the work.
struct TypedLines {
    explicit TypedLines(asio::any_io_executor executor) : wake(executor) {}

    std::deque<std::string> lines;  // touched on the event loop only
    bool closed = false;            // likewise
    asio::steady_timer wake;

    std::mutex mutex;
    bool finished = false;  // once set, the reader posts nothing more

    // The detached thread holds its own shared_ptr, because it may still be blocked in getline
    // when interact has returned.
    static void start(std::shared_ptr<TypedLines> self) {
        std::thread([self] {
            std::string line;
            bool open = true;
            while (open) {
                open = static_cast<bool>(std::getline(std::cin, line));
                // The lock is held across the check and the post, so once finish has returned,
                // nothing more is posted to the event loop.
                const std::lock_guard lock(self->mutex);
                if (self->finished) {
                    return;
                }
                // The line is copied into the handler, as the thread goes on to overwrite its own.
                // The end of input takes the same path, so closed is set only after the lines read
                // before it are queued.
                asio::post(self->wake.get_executor(), [self, line, open] {
                    if (open) {
                        self->lines.push_back(line);
                    } else {
                        self->closed = true;
                    }
                    // Ends the wait in interact early. If nothing is waiting, this has no effect
                    // and the line is picked up on the next pass.
                    self->wake.cancel();
                });
            }
        }).detach();
    }

    void finish() {
        const std::lock_guard lock(mutex);
        finished = true;
    }
};

// Gathers what the host modes need to know about this PC, creating the pairing secret if there is
// none yet. The runner and protector are locals of the coroutine, so they live across both awaits.
asio::awaitable<PcFacts> readPcFacts(std::string addressOverride) {
    const auto store = agent::ConfigStore::forCurrentUser();
    auto runner = platform::makeSystemProcessRunner();
    auto protector = platform::makeSystemSecretProtector(*runner);
    PcFacts facts;
    facts.secret = co_await agent::Secrets(store, *protector).readOrCreateSecret();
    facts.settings = agent::readPairingSettings(store);
    facts.addresses = platform::localIpv4s();
    facts.identity = co_await actions::detectNetworkIdentity(*runner);
    facts.hostName = platform::hostName();
    // Keeps the name non-empty even when the system reports none.
    if (facts.hostName.empty()) {
        facts.hostName = "computer";
    }
    facts.addressOverride = std::move(addressOverride);
    co_return facts;
}

// Describes the agent on this same machine, reached over loopback with the PC's own secret. The
// approve and deny calls go through it.
LocalAgent localAgent(const std::string& secret, unsigned short port) {
    LocalAgent agent;
    agent.device.name = "this PC";
    agent.device.agentIp = "127.0.0.1";
    agent.device.secret = secret;
    agent.limits.port = port;
    return agent;
}

// Approves the phone that shows the code, waiting for it to ask for up to the wait.
asio::awaitable<int> approveWhenAsked(LocalAgent agent, std::string code, std::chrono::seconds wait,
                                      Console console) {
    asio::steady_timer pause(co_await asio::this_coro::executor);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Asking comes before the deadline check, so a wait of 0 still asks once, and one more
        // query follows the last pause.
        if (const auto phone = co_await approveByCode(agent, code)) {
            *console.out << "Approved " << phone->name << ".\n";
            co_return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            *console.err << "No waiting phone shows the code " << code << ".\n";
            co_return 1;
        }
        pause.expires_after(1s);
        co_await pause.async_wait(asio::use_awaitable);
    }
}

// Reads the expiry from the offer text itself, so the renewal follows what the phone will see.
std::int64_t offerExpiry(const agent::PairingQrOffer& offer) {
    // The offer is a prefix, a colon and JSON. Only the first colon is cut at, so those inside the
    // JSON stay. Without any colon, npos + 1 wraps to 0 and the whole text is parsed.
    return Json::parse(offer.qrText.substr(offer.qrText.find(':') + 1))["expires"]
        .get<std::int64_t>();
}

void showOffer(const agent::PairingQrOffer& offer, const relay::Device& pc, bool invert,
               std::ostream& out) {
    out << drawQrCode(offer.qrText, invert).text << "\n"
        << "Scan this code in the quillarno app to pair with " << pc.name << " (" << pc.agentIp
        << "). It expires after two minutes and is renewed here.\nAs text:\n"
        << offer.qrText << "\n\n"
        << "Type the code a phone shows to approve it, \"deny N\" to refuse waiting phone N,\n"
        << "\"refresh\" for a new code, \"quit\" to end." << std::endl;
}

// Runs the interactive session on the event loop. Each pass carries out the typed lines, renews
// the offer when it is due, queries the agent when it is time and then sleeps for up to a second.
// Quitting or the end of input yields 0, an agent that fails the query yields 1.
asio::awaitable<int> interact(relay::Device pc, LocalAgent agent, bool invert, Console console) {
    auto typed = std::make_shared<TypedLines>(co_await asio::this_coro::executor);
    TypedLines::start(typed);
    std::ostream& out = *console.out;
    agent::PairingQrOffer offer;
    // Zero counts as expired, so the first pass creates and shows an offer.
    std::int64_t expires = 0;
    std::vector<PendingPhone> shown;
    std::set<std::string> shownIds;
    auto nextPoll = std::chrono::steady_clock::now();
    // Makes the first list appear even when it is empty; an empty set of ids would otherwise equal
    // shownIds and print nothing.
    bool listedOnce = false;
    int exitCode = 0;
    for (;;) {
        const std::int64_t now = nowUnixSeconds();
        bool listAgain = false;
        while (!typed->lines.empty()) {
            const HostInput input = parseHostLine(typed->lines.front());
            typed->lines.pop_front();
            // A failure here concerns one typed line: it is printed and the next line is handled.
            // A failure of the query further down ends the session instead.
            try {
                switch (input.kind) {
                    case HostInput::Kind::Approve:
                        if (const auto phone = co_await approveByCode(agent, input.code)) {
                            out << "Approved " << phone->name << "." << std::endl;
                        } else {
                            out << "No waiting phone shows " << input.code << "." << std::endl;
                        }
                        listAgain = true;
                        break;
                    case HostInput::Kind::Deny:
                        // Phones are numbered from 1: with two waiting, "deny 2" takes shown[1]
                        // and "deny 3" is turned down. The list is not fetched again until the
                        // typed lines are done, so lines handled together share one numbering.
                        if (input.index > shown.size()) {
                            out << "There is no waiting phone " << input.index << "." << std::endl;
                        } else {
                            co_await denyPhone(agent, shown[input.index - 1].id);
                            out << "Refused " << shown[input.index - 1].name << "." << std::endl;
                        }
                        listAgain = true;
                        break;
                    case HostInput::Kind::Refresh:
                        // Makes the offer count as expired, so the check below renews it in this
                        // same pass.
                        expires = 0;
                        break;
                    case HostInput::Kind::List:
                        listAgain = true;
                        shownIds.clear();
                        break;
                    case HostInput::Kind::Quit:
                        // Shares the exit with the end of input. Lines already queued behind this
                        // one are still carried out first.
                        typed->closed = true;
                        break;
                    case HostInput::Kind::Unknown:
                        out << "Type a six-digit code, \"deny N\", \"refresh\" or \"quit\"."
                            << std::endl;
                        break;
                }
            } catch (const std::exception& e) {
                *console.err << e.what() << std::endl;
            }
        }
        // Tested after the queue is empty, so piped input is fully handled before its end closes
        // the session.
        if (typed->closed) {
            break;
        }
        // An offer that expires at 1000 is replaced from 985 on.
        if (now + kRefreshMargin >= expires) {
            offer = agent::createPairingQrOffer(pc);
            expires = offerExpiry(offer);
            showOffer(offer, pc, invert, out);
        }
        if (listAgain || std::chrono::steady_clock::now() >= nextPoll) {
            nextPoll = std::chrono::steady_clock::now() + kPollPeriod;
            try {
                shown = co_await listPendingPhones(agent);
                std::set<std::string> ids;
                for (const auto& phone : shown) {
                    ids.insert(phone.id);
                }
                // The list is printed again only when the set of waiting phones changed or a
                // command asked for it; otherwise each poll would repeat it.
                if (ids != shownIds || listAgain || !listedOnce) {
                    listedOnce = true;
                    out << describePendingPhones(shown, nowUnixSeconds()) << std::flush;
                    shownIds = std::move(ids);
                }
            } catch (const std::exception& e) {
                *console.err << "The agent did not answer: " << e.what() << std::endl;
                exitCode = 1;
                break;
            }
        }
        // The one-second limit keeps the renewal and poll checks running while nobody types. The
        // result of the wait is ignored, as a cancelled wait simply means that input has arrived.
        typed->wake.expires_after(1s);
        co_await typed->wake.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    // Must run before returning, since the reader thread outlives this coroutine and could
    // otherwise post to an event loop that has ended.
    typed->finish();
    co_return exitCode;
}

}  // namespace

// Chooses between three modes: approving one known code, printing a single offer as text, or the
// interactive session. The facts are read first in each of them, because the local agent needs the
// secret.
asio::awaitable<int> runHost(Arguments args, Console console) {
    const unsigned short port = args.port(relay::kAgentPort);
    const PcFacts facts = co_await readPcFacts(args.value("address").value_or(""));
    const LocalAgent agent = localAgent(facts.secret, port);
    // Takes precedence over --show-offer when both are given.
    if (const auto code = args.value("approve-code")) {
        std::chrono::seconds wait(30);
        if (const auto text = args.value("wait")) {
            try {
                wait = std::chrono::seconds(std::stoul(*text));
            } catch (const std::exception&) {
                throw UsageError("--wait takes a number of seconds.");
            }
        }
        co_return co_await approveWhenAsked(agent, *code, wait, console);
    }
    const relay::Device pc = pairingDevice(facts);
    // Prints the offer once and ends, without renewing it or watching for phones; approval then
    // needs a separate run.
    if (args.has("show-offer")) {
        *console.out << agent::createPairingQrOffer(pc).qrText << std::endl;
        co_return 0;
    }
    co_return co_await interact(pc, agent, args.has("invert"), console);
}

}  // namespace tessaran::remote
