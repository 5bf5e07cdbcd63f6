// The agent's HTTP server with the agent's limits, on a loopback port: each input arrives on one
// connection as it is (any number of keep-alive requests, Content-Length and chunked bodies),
// the sending side is then shut, and every answer is read until the server closes.
#include "app/agent/agent_server_options.hpp"
#include "app/core/http/http_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

namespace asio = boost::asio;
using namespace tessaran;

// Answers as a route handler does: its status, and a body that depends on what was read.
asio::awaitable<http::Response> echo(http::Request request) {
    if (!request.bodyAccepted) {
        co_return http::Response::empty(413);
    }
    co_return http::Response::text(
        200, request.method + " " + request.path + " " + std::to_string(request.body.size()));
}

struct Agent {
    asio::io_context io;
    http::Server server{io.get_executor(), agent::agentServerOptions(std::nullopt), &echo};
    unsigned short port = 0;

    Agent() {
        if (server.listen("127.0.0.1", 0)) {
            std::abort();
        }
        port = server.port();
        server.start();
    }
};

asio::awaitable<void> exchange(unsigned short port, std::string input, bool& done) {
    auto executor = co_await asio::this_coro::executor;
    asio::ip::tcp::socket socket(executor);
    constexpr auto tuple = asio::as_tuple(asio::use_awaitable);
    auto [connectError] =
        co_await socket.async_connect({asio::ip::make_address_v4("127.0.0.1"), port}, tuple);
    if (!connectError) {
        co_await asio::async_write(socket, asio::buffer(input), tuple);
        boost::system::error_code ignored;
        socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        std::string answers;
        co_await asio::async_read(socket, asio::dynamic_buffer(answers), tuple);
    }
    done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Agent agent;
    bool done = false;
    asio::co_spawn(
        agent.io,
        exchange(agent.port, std::string(reinterpret_cast<const char*>(data), size), done),
        asio::detached);
    agent.io.restart();
    while (!done) {
        agent.io.run_one();
    }
    // Let the server's session end its connection before the next input.
    while (agent.server.openConnections() > 0) {
        agent.io.run_one();
    }
    return 0;
}
