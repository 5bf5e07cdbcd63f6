// Signed status round trips over one keep-alive loopback connection: the agent against a bare
// Beast server that answers a fixed 200. Each server runs on its own thread, as in its own process.
//
// The agent admits 120 requests per peer address a minute, so every repetition uses a fresh
// connection from its own loopback source address and makes 100 round trips on it.
//
// Besides the round trip, each server's own CPU time per request is counted from its thread's CPU
// clock over all repetitions but each server's first (its warm-up: first allocations, the route
// table's first use), connection set-up included, and printed at the end with the ratio. The
// repetitions are not interleaved: interleaving moves the threads between cores from one repetition
// to the next, and a client and server that happen to share a core answer far sooner than across
// cores.
#include "app/agent/power_agent.hpp"
#include "app/core/local_time.hpp"
#include "app/core/request_signing.hpp"
#include "app/platform/power_commands.hpp"

#include "bench/bench_fakes.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using namespace tessaran;

constexpr const char* kStatusBody =
    R"({"ready":true,"catalogCount":0,"modeCount":0,"agentVersion":"2.7.26"})";
const std::string kSecret(64, '7');

using bench::NoAutoStart;
using bench::NoProtector;
using bench::NoRunner;

// CPU time a thread has used so far.
std::chrono::nanoseconds threadCpuTime(std::thread& thread) {
    clockid_t clock{};
    timespec time{};
    if (::pthread_getcpuclockid(thread.native_handle(), &clock) != 0 ||
        ::clock_gettime(clock, &time) != 0) {
        return {};
    }
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

// A server's CPU time and the requests it answered, over every repetition after the first.
struct CpuTally {
    bool warmedUp = false;
    std::chrono::nanoseconds cpu{};
    std::int64_t requests = 0;

    double microsecondsPerRequest() const {
        return requests == 0 ? 0.0
                             : std::chrono::duration<double, std::micro>(cpu).count() /
                                   static_cast<double>(requests);
    }
};

// The agent's server with everything outside the process replaced.
class AgentThread {
public:
    AgentThread()
        : store_(std::filesystem::temp_directory_path() /
                 ("tessaran-bench-" + std::to_string(::getpid()))) {
        agent::AgentServices services{store_,
                                      protector_,
                                      runner_,
                                      autoStart_,
                                      [] { return std::vector<std::string>{}; },
                                      platform::powerCommand,
                                      nullptr,
                                      0,
                                      0};
        writeSettledConfig();
        agent_ = std::make_unique<agent::PowerAgent>(io_.get_executor(), services);
        std::atomic<bool> ready = false;
        asio::co_spawn(io_, agent_->ensureStarted(kSecret),
                       [&](std::exception_ptr) { ready = true; });
        thread_ = std::thread([this] { io_.run(); });
        while (!ready) {
            std::this_thread::yield();
        }
    }
    ~AgentThread() {
        io_.stop();
        thread_.join();
        std::filesystem::remove_all(store_.folder());
    }
    unsigned short port() const { return agent_->port(); }
    std::chrono::nanoseconds cpuTime() { return threadCpuTime(thread_); }

private:
    // A configuration file as a running agent has one, old enough that every request reuses the
    // last read of it (a file written within the last two seconds is read again each time).
    void writeSettledConfig() {
        std::filesystem::create_directories(store_.folder());
        std::ofstream(store_.configFile()) << R"({"secretProtected":")" << kSecret << R"("})";
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }

    asio::io_context io_;
    agent::ConfigStore store_;
    NoProtector protector_;
    NoRunner runner_;
    NoAutoStart autoStart_;
    std::unique_ptr<agent::PowerAgent> agent_;
    std::thread thread_;
};

asio::awaitable<void> bareSession(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    stream.socket().set_option(tcp::no_delay(true));
    beast::flat_buffer buffer;
    for (;;) {
        bhttp::request<bhttp::string_body> request;
        auto [readError, n] = co_await bhttp::async_read(stream, buffer, request,
                                                         asio::as_tuple(asio::use_awaitable));
        if (readError) {
            co_return;
        }
        bhttp::response<bhttp::string_body> response(bhttp::status::ok, 11);
        response.set(bhttp::field::content_type, "application/json; charset=utf-8");
        response.body() = kStatusBody;
        response.keep_alive(request.keep_alive());
        response.prepare_payload();
        auto [writeError, m] =
            co_await bhttp::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
        if (writeError) {
            co_return;
        }
    }
}

// The limit: a Beast server that only answers a fixed 200.
class BareServerThread {
public:
    BareServerThread() : acceptor_(io_, {asio::ip::make_address("0.0.0.0"), 0}) {
        asio::co_spawn(io_, accept(), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    ~BareServerThread() {
        io_.stop();
        thread_.join();
    }
    unsigned short port() const { return acceptor_.local_endpoint().port(); }
    std::chrono::nanoseconds cpuTime() { return threadCpuTime(thread_); }

private:
    asio::awaitable<void> accept() {
        for (;;) {
            auto socket = co_await acceptor_.async_accept(asio::use_awaitable);
            asio::co_spawn(io_, bareSession(std::move(socket)), asio::detached);
        }
    }
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

// Next loopback source address, so each connection is a new peer for the rate limit.
tcp::endpoint nextSource() {
    static std::uint32_t next = 0x7f010001;  // 127.1.0.1
    return {asio::ip::address_v4(next++), 0};
}

template <typename Server>
void roundTrips(benchmark::State& state, Server& server, CpuTally& tally) {
    const auto cpuBefore = server.cpuTime();
    const auto port = server.port();
    asio::io_context io;
    tcp::socket socket(io);
    socket.open(tcp::v4());
    socket.bind(nextSource());
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    socket.set_option(tcp::no_delay(true));
    beast::flat_buffer buffer;
    for (auto _ : state) {
        const auto timestamp = nowUnixSeconds();
        const auto nonce = signing::newNonce();
        bhttp::request<bhttp::empty_body> request(bhttp::verb::post, "/status", 11);
        request.set(bhttp::field::host, "127.0.0.1");
        for (const auto& [name, value] : signing::signedHeaders(
                 timestamp, nonce,
                 signing::requestSignature(kSecret, timestamp, nonce, "status"))) {
            request.set(name, value);
        }
        request.keep_alive(true);
        bhttp::write(socket, request);
        bhttp::response<bhttp::string_body> response;
        bhttp::read(socket, buffer, response);
        if (response.result_int() != 200 || response.body() != kStatusBody) {
            state.SkipWithError("unexpected answer");
            break;
        }
    }
    if (tally.warmedUp) {
        tally.cpu += server.cpuTime() - cpuBefore;
        tally.requests += state.iterations();
    }
    tally.warmedUp = true;
}

CpuTally agentCpu;
CpuTally bareCpu;

void BM_SignedStatusAgent(benchmark::State& state) {
    static AgentThread agent;
    roundTrips(state, agent, agentCpu);
}

void BM_FixedAnswerBareBeast(benchmark::State& state) {
    static BareServerThread bare;
    roundTrips(state, bare, bareCpu);
}

BENCHMARK(BM_SignedStatusAgent)
    ->Iterations(100)
    ->Repetitions(30)
    ->UseRealTime()
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FixedAnswerBareBeast)
    ->Iterations(100)
    ->Repetitions(30)
    ->UseRealTime()
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (agentCpu.requests > 0 && bareCpu.requests > 0) {
        const double agent = agentCpu.microsecondsPerRequest();
        const double bare = bareCpu.microsecondsPerRequest();
        std::printf(
            "server CPU per request: agent %.1f us over %lld signed status, bare Beast %.1f us "
            "over "
            "%lld (%.2fx)\n",
            agent, static_cast<long long>(agentCpu.requests), bare,
            static_cast<long long>(bareCpu.requests), agent / bare);
    }
    return 0;
}
