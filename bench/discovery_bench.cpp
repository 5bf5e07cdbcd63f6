// Discovery probes answered per second on loopback: the responder against a bare UDP echo of the
// same payload size, each on its own thread as in its own process.
#include "app/agent/discovery_responder.hpp"
#include "app/agent/request_auth.hpp"
#include "app/core/crypto.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <thread>

namespace {

namespace asio = boost::asio;
using udp = asio::ip::udp;
using namespace tessaran;

const std::string kSecret(64, '5');

// Builds the request datagram: the nonce in clear and an HMAC over it under kSecret, which the
// responder is also constructed with. The nonce enters the JSON unescaped, so it must hold no
// quotes or backslashes.
std::string probe(const std::string& nonce) {
    return R"({"nonce":")" + nonce + R"(","proof":")" +
           crypto::hmacSha256Hex(kSecret, "discover\\n" + nonce) + R"("})";
}

class ResponderThread {
public:
    ResponderThread() : responder_(io_.get_executor(), kSecret) {
        // Port 0 lets the system pick a free port, which port() reports afterwards. Both calls
        // come before the thread starts, so they cannot race with a handler.
        responder_.bind(0);
        responder_.start();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~ResponderThread() {
        io_.stop();
        thread_.join();
    }
    unsigned short port() const { return responder_.port(); }

private:
    asio::io_context io_;
    agent::DiscoveryResponder responder_;
    std::thread thread_;
};

// The limit: answers every datagram with a payload of the same size as a discovery answer.
class EchoThread {
public:
    EchoThread() : socket_(io_, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
        asio::co_spawn(io_, serve(), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    ~EchoThread() {
        // serve() loops without an end, so stop() is what makes run() return; without it join()
        // would keep waiting.
        io_.stop();
        thread_.join();
    }
    unsigned short port() const { return socket_.local_endpoint().port(); }

private:
    asio::awaitable<void> serve() {
        // Buffer and sender live in the coroutine frame and so stay valid across each suspension.
        char buffer[2048];
        udp::endpoint sender;
        for (;;) {
            const auto n = co_await socket_.async_receive_from(asio::buffer(buffer), sender,
                                                               asio::use_awaitable);
            co_await socket_.async_send_to(asio::buffer(buffer, n), sender, asio::use_awaitable);
        }
    }
    asio::io_context io_;
    udp::socket socket_;
    std::thread thread_;
};

void exchange(benchmark::State& state, unsigned short port) {
    asio::io_context io;
    udp::socket socket(io, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    const udp::endpoint target(asio::ip::make_address_v4("127.0.0.1"), port);
    // Built once, outside the timed loop, so the client's own HMAC is not measured.
    const std::string datagram = probe("0123456789abcdef0123456789abcdef");
    char answer[2048];
    for (auto _ : state) {
        // One datagram is in flight at a time, so the rate is the inverse of the round trip: 20 us
        // per exchange would give 50,000 items per second.
        socket.send_to(asio::buffer(datagram), target);
        udp::endpoint from;
        const auto n = socket.receive_from(asio::buffer(answer), from);
        if (n == 0) {
            state.SkipWithError("no answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DiscoveryResponder(benchmark::State& state) {
    static ResponderThread responder;
    exchange(state, responder.port());
}

void BM_BareUdpEcho(benchmark::State& state) {
    static EchoThread echo;
    exchange(state, echo.port());
}

// Real time, because the server works on another thread, whose CPU time the benchmark thread's
// clock leaves out.
BENCHMARK(BM_DiscoveryResponder)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareUdpEcho)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
