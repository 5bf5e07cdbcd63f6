// A signed status through the relay against the same request sent straight to the agent on the
// loopback network. The agent, the reference service and the controller each run on their own
// thread, as in their own processes; the relay path is a phone holding its relay connection
// open, the direct path a phone on the home network making one request per connection.
//
// The agent admits 120 requests per peer address a minute, and every relayed request reaches it
// from 127.0.0.1, so both paths run on a shared virtual clock that moves a minute on every 100
// requests.
#include "app/account/relay_id.hpp"
#include "app/agent/power_agent.hpp"
#include "app/core/build_settings.hpp"
#include "app/core/http/websocket_client.hpp"
#include "app/core/local_time.hpp"
#include "app/platform/power_commands.hpp"
#include "app/relay/relay_messages.hpp"
#include "app/relay/request_action.hpp"
#include "app/store/pairing_settings.hpp"
#include "support/reference_service.hpp"

#include "bench/bench_fakes.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/executor_work_guard.hpp>

#include <atomic>
#include <thread>

namespace {

namespace asio = boost::asio;
using namespace tessaran;
using namespace std::chrono_literals;

constexpr const char* kStatusBody =
    R"({"ready":true,"catalogCount":0,"modeCount":0,"agentVersion":"2.7.26"})";
const std::string kSecret(64, '7');

std::atomic<std::int64_t> virtualNow = nowUnixSeconds();
std::atomic<int> requestsThisMinute = 0;

std::int64_t nextTimestamp() {
    if (++requestsThisMinute >= 100) {
        requestsThisMinute = 0;
        virtualNow += 61;
    }
    return virtualNow;
}

using bench::NoAutoStart;
using bench::NoProtector;
using bench::NoRunner;

// The reference service and the agent, each on its own thread, the agent holding its relay
// connection.
class Setup {
public:
    Setup()
        : store_(std::filesystem::temp_directory_path() /
                 ("tessaran-relay-bench-" + std::to_string(::getpid()))) {
        service_.start();
        ::setenv(build::kDevServiceBaseUrlVariable, service_.baseUrl().c_str(), 1);
        // The admin key the agent will read, made ahead so the PC is linked before it starts.
        const std::string adminKey = test::runUntilDone(
            serviceIo_, agent::Secrets(store_, protector_).readOrCreateAdminKey());
        service_.linkPc("bench", account::relayIdFor(kSecret), adminKey);
        test::runUntilDone(
            serviceIo_, agent::savePairingSettings(store_, "", "", "Bench PC", service_.baseUrl()));
        serviceThread_ = std::thread([this] { serviceIo_.run(); });

        agent::AgentServices services{store_,
                                      protector_,
                                      runner_,
                                      autoStart_,
                                      [] { return std::vector<std::string>{}; },
                                      platform::powerCommand,
                                      nullptr,
                                      0,
                                      0,
                                      [] { return virtualNow.load(); }};
        agent_ = std::make_unique<agent::PowerAgent>(agentIo_.get_executor(), services);
        std::atomic<bool> started = false;
        asio::co_spawn(agentIo_, agent_->ensureStarted(kSecret), [&](std::exception_ptr) {
            agent_->startRemoteRelayWatcher();
            started = true;
        });
        agentThread_ = std::thread([this] { agentIo_.run(); });
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!started || !agent_->relayConnected()) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("The agent did not connect to the relay.");
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    ~Setup() {
        agentIo_.stop();
        serviceIo_.stop();
        agentThread_.join();
        serviceThread_.join();
        std::filesystem::remove_all(store_.folder());
    }

    unsigned short agentPort() const { return agent_->port(); }
    unsigned short servicePort() const { return service_.port(); }

private:
    asio::io_context serviceIo_;
    asio::executor_work_guard<asio::io_context::executor_type> serviceWork_{
        serviceIo_.get_executor()};
    test::ReferenceService service_{serviceIo_};
    asio::io_context agentIo_;
    asio::executor_work_guard<asio::io_context::executor_type> agentWork_{agentIo_.get_executor()};
    agent::ConfigStore store_;
    NoProtector protector_;
    NoRunner runner_;
    NoAutoStart autoStart_;
    std::unique_ptr<agent::PowerAgent> agent_;
    std::thread serviceThread_;
    std::thread agentThread_;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_SignedStatusDirect(benchmark::State& state) {
    Setup& s = setup();
    asio::io_context io;
    relay::Device device;
    device.agentIp = "127.0.0.1";
    device.secret = kSecret;
    relay::LocalRequestLimits limits;
    limits.port = s.agentPort();
    for (auto _ : state) {
        const std::int64_t timestamp = nextTimestamp();
        const auto request = relay::signedRelayRequest(kSecret, "status", timestamp);
        const std::string body = test::runUntilDone(
            io, relay::requestLocalAction(device, "status", timestamp, request.nonce,
                                          request.signature, limits));
        if (body != kStatusBody) {
            state.SkipWithError("unexpected answer");
            break;
        }
    }
}

asio::awaitable<std::optional<relay::RelayResponse>> relayedStatus(http::WebSocketClient& socket) {
    const auto request = relay::signedRelayRequest(kSecret, "status", nextTimestamp());
    co_await socket.write(relay::sealRelayRequest(kSecret, request));
    while (auto frame = co_await socket.read()) {
        auto response = relay::openRelayResponse(kSecret, {frame->isText, std::move(frame->data)});
        if (response && response->nonce == request.nonce) {
            co_return response;
        }
    }
    co_return std::nullopt;
}

void BM_SignedStatusThroughRelay(benchmark::State& state) {
    Setup& s = setup();
    asio::io_context io;
    http::WebSocketClient socket(io.get_executor());
    test::runUntilDone(
        io, socket.connect("127.0.0.1", s.servicePort(), "/connect", {"quillarno.web.v1"},
                           {{"x-quillarno-relay", account::relayIdFor(kSecret)},
                            {"x-quillarno-role", "controller"}},
                           5s));
    for (auto _ : state) {
        const auto response = test::runUntilDone(io, relayedStatus(socket));
        if (!response || response->status != 200 || response->body != kStatusBody) {
            state.SkipWithError("unexpected answer");
            break;
        }
    }
    test::runUntilDone(io, socket.close());
}

BENCHMARK(BM_SignedStatusDirect)
    ->Iterations(200)
    ->Repetitions(10)
    ->UseRealTime()
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SignedStatusThroughRelay)
    ->Iterations(200)
    ->Repetitions(10)
    ->UseRealTime()
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
