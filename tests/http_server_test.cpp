/*
 * Runs the HTTP server on a loopback port and drives it with the project's own client and with raw
 * sockets, to pin down keep-alive, size limits, time limits, connection caps and framing. Server
 * and clients share one io_context, which moves only while a helper such as runUntilDone or pump
 * runs it, so handlers wait on timers and do not block. A fixture test first calls start with a
 * handler and options, then compares the answers with counters and flags that the handler changes
 * through references. The last test turns to the client and the errors it reports.
 */
#include "app/core/http/http_server.hpp"
#include "app/core/http/http_client.hpp"
#include "support/async.hpp"

#include <gtest/gtest.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace tessaran::http {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// The server exists only after start, and fetchOnce and rawExchange ask it for its port, so start
// has to come first. Members are destroyed in reverse order, so the server goes before the
// io_context whose executor it uses.
struct ServerFixture : ::testing::Test {
    asio::io_context io;
    std::unique_ptr<Server> server;
    int handled = 0;

    // Port 0 lets the system pick a free port, which is why the other helpers read it back from
    // the server. listen returns an error code, so ASSERT_FALSE means success; a failed assertion
    // leaves only this function, not the test that called it.
    void start(Server::Handler handler, Server::Options options = {}) {
        // Unless a test sets its own rule, /upload takes bodies of up to 16 bytes and other paths
        // take none.
        if (!options.bodyLimit) {
            options.bodyLimit = [](std::string_view path) -> std::size_t {
                return path == "/upload" ? 16 : 0;
            };
        }
        server = std::make_unique<Server>(io.get_executor(), options, std::move(handler));
        ASSERT_FALSE(server->listen("127.0.0.1", 0));
        server->start();
    }

    ClientResponse fetchOnce(ClientRequest request) {
        return test::runUntilDone(io, fetch("127.0.0.1", server->port(), std::move(request)));
    }

    // Sends raw bytes and reads until the server closes or the time is up.
    std::string rawExchange(std::string bytes) {
        // The lambda takes its data as parameters because these are kept in the coroutine's frame,
        // while captures stay in the lambda object, which a coroutine does not keep alive.
        return test::runUntilDone(
            io, [](unsigned short port, std::string out) -> asio::awaitable<std::string> {
                asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
                co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port},
                                              asio::use_awaitable);
                co_await asio::async_write(socket, asio::buffer(out), asio::use_awaitable);
                std::string in;
                char chunk[4096];
                for (;;) {
                    // as_tuple hands back the error beside the byte count instead of throwing, so
                    // bytes already received are kept when the connection ends. The loop itself
                    // has no time limit: it stops at the first read error, so the bytes sent
                    // should lead the server to close.
                    auto [ec, n] = co_await socket.async_read_some(
                        asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
                    in.append(chunk, n);
                    if (ec) {
                        co_return in;
                    }
                }
            }(server->port(), std::move(bytes)));
    }
};

// The count rises as soon as the handler runs, so it stays at 0 when the server refuses a request
// by itself. The body is method, path and request body joined by spaces; with no request body it
// ends in a space, as in "GET /y ".
Server::Handler echoPath(int* handled) {
    return [handled](Request request) -> asio::awaitable<Response> {
        ++*handled;
        co_return Response::text(200, request.method + " " + request.path + " " + request.body);
    };
}

// Waits, without blocking the loop, until the condition holds; false after two seconds.
template <typename Condition>
asio::awaitable<bool> eventually(Condition condition) {
    asio::steady_timer pause(co_await asio::this_coro::executor);
    for (int round = 0; round < 200; ++round) {
        if (condition()) {
            co_return true;
        }
        pause.expires_after(10ms);
        co_await pause.async_wait(asio::use_awaitable);
    }
    // One more check after the final pause, so a condition that became true during that pause
    // still counts.
    co_return condition();
}

asio::awaitable<asio::ip::tcp::socket> connectFrom(const char* source, unsigned short port) {
    asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
    socket.open(asio::ip::tcp::v4());
    socket.bind({asio::ip::make_address(source), 0});
    co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
    co_return socket;
}

// True once the server has closed the connection: a read finds its end at once.
bool closedByServer(asio::ip::tcp::socket& socket) {
    // In non-blocking mode the read returns at once: an open connection with nothing to read gives
    // would_block, hence false. A waiting byte would be consumed and also give false, so call this
    // only where no answer is pending. The mode stays on, which later asynchronous operations
    // allow.
    socket.non_blocking(true);
    char byte = 0;
    boost::system::error_code ec;
    socket.read_some(asio::buffer(&byte, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
}

// Reads until the text has arrived or the connection ends.
asio::awaitable<std::string> readUntil(asio::ip::tcp::socket& socket, std::string text) {
    std::string in;
    char chunk[4096];
    // The search covers everything received so far, so a text split over two reads is still found.
    // Bytes that arrive after it in the same read are returned too.
    while (in.find(text) == std::string::npos) {
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk),
                                                       asio::as_tuple(asio::use_awaitable));
        in.append(chunk, n);
        if (ec) {
            break;
        }
    }
    co_return in;
}

// The bytes are taken by value so that the coroutine's frame owns them until the write ends;
// asio::buffer only points at them. The socket is a reference and must outlive the call.
asio::awaitable<void> send(asio::ip::tcp::socket& socket, std::string bytes) {
    co_await asio::async_write(socket, asio::buffer(bytes), asio::use_awaitable);
}

TEST_F(ServerFixture, KeepsConnectionsAliveAcrossRequests) {
    start(echoPath(&handled));
    auto responses = test::runUntilDone(
        io, [](unsigned short port) -> asio::awaitable<std::vector<ClientResponse>> {
            Connection connection(co_await asio::this_coro::executor);
            co_await connection.connect("127.0.0.1", port, 3s);
            std::vector<ClientResponse> out;
            for (const char* target : {"/a?x=1", "/b", "/c"}) {
                ClientRequest request;
                request.target = target;
                out.push_back(co_await connection.send(request, 3s));
            }
            co_return out;
        }(server->port()));
    ASSERT_EQ(responses.size(), 3u);
    // The client's default method is POST, and the query is not part of request.path, so "/a?x=1"
    // comes back as "POST /a ".
    EXPECT_EQ(responses[0].body, "POST /a ");
    EXPECT_EQ(responses[2].body, "POST /c ");
    EXPECT_EQ(responses[0].header("content-type"), "text/plain; charset=utf-8");
}

TEST_F(ServerFixture, AnswersBeyondTheInFlightBoundWith503) {
    bool release = false;
    int running = 0;
    Server::Options options;
    // Three held requests use up the bound, so the fourth gets the server's own empty 503 and not
    // the handler's "done".
    options.maxInFlight = 3;
    start(
        [&](Request request) -> asio::awaitable<Response> {
            ++running;
            asio::steady_timer wait(co_await asio::this_coro::executor);
            while (request.path == "/hold" && !release) {
                wait.expires_after(10ms);
                co_await wait.async_wait(asio::use_awaitable);
            }
            --running;
            co_return Response::text(200, "done");
        },
        options);

    std::vector<int> held;
    for (int i = 0; i < 3; ++i) {
        ClientRequest request;
        request.target = "/hold";
        // A fetch that throws still calls this handler, with a default response, so the wait for
        // three entries below ends either way.
        asio::co_spawn(io, fetch("127.0.0.1", server->port(), request),
                       [&](std::exception_ptr, ClientResponse r) { held.push_back(r.status); });
    }
    // Waiting until the handlers run, and not merely until the fetches are spawned, makes sure all
    // three places are taken before the fourth request goes out.
    while (running < 3) {
        test::pump(io, 1s);
    }
    const auto refused = fetchOnce({});
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(refused.body.empty());
    EXPECT_TRUE(refused.header("content-type").empty());
    EXPECT_EQ(server->inFlight(), 3u);

    release = true;
    while (held.size() < 3) {
        test::pump(io, 1s);
    }
    EXPECT_EQ(held, (std::vector<int>{200, 200, 200}));
    EXPECT_EQ(fetchOnce({}).status, 200);
    EXPECT_EQ(server->inFlight(), 0u);
}

TEST_F(ServerFixture, AnEscapingErrorBecomesAnEmpty400) {
    start([](Request) -> asio::awaitable<Response> {
        throw std::runtime_error("unexpected");
        // Never reached, but a co_return in the body is what makes this lambda a coroutine, so the
        // error comes out when the result is awaited and not from the call itself.
        co_return Response::text(200, "never");
    });
    const auto response = fetchOnce({});
    EXPECT_EQ(response.status, 400);
    EXPECT_TRUE(response.body.empty());
    // A failed request must give its place back, or repeated errors would use up the in-flight
    // bound.
    EXPECT_EQ(server->inFlight(), 0u);
}

TEST_F(ServerFixture, BodiesAreReadOnlyWhereAPathTakesThem) {
    bool sawRefusedBody = false;
    start([&](Request request) -> asio::awaitable<Response> {
        ++handled;
        sawRefusedBody = !request.bodyAccepted;
        co_return Response::text(200, request.body);
    });
    ClientRequest upload;
    upload.target = "/upload";
    upload.body = "0123456789";
    EXPECT_EQ(fetchOnce(upload).body, "0123456789");

    ClientRequest tooLarge = upload;
    // One byte over the 16 that /upload allows. The handler still runs, with bodyAccepted false
    // and an empty body, and chooses the status itself, here 200.
    tooLarge.body = std::string(17, 'x');
    const auto answer = fetchOnce(tooLarge);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(sawRefusedBody);
    EXPECT_TRUE(answer.body.empty());

    ClientRequest unexpected;
    unexpected.target = "/status";
    unexpected.body = "x";
    // Where the limit is 0 the server answers 413 on its own; the unchanged count shows that the
    // handler was not called.
    const int before = handled;
    EXPECT_EQ(fetchOnce(unexpected).status, 413);
    EXPECT_EQ(handled, before);
}

TEST_F(ServerFixture, RefusesOversizedAndMalformedHeads) {
    start(echoPath(&handled));
    const auto oversized =
        rawExchange("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20'000, 'a') + "\r\n\r\n");
    EXPECT_TRUE(oversized.starts_with("HTTP/1.1 431")) << oversized.substr(0, 40);
    const auto malformed = rawExchange("NOT HTTP AT ALL\r\n\r\n");
    EXPECT_TRUE(malformed.starts_with("HTTP/1.1 400")) << malformed.substr(0, 40);
    EXPECT_EQ(handled, 0);
}

TEST_F(ServerFixture, ClosesIdleConnections) {
    Server::Options options;
    options.idleTimeout = 200ms;
    start(echoPath(&handled), options);
    const auto started = std::chrono::steady_clock::now();
    const auto answer = rawExchange("GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    // rawExchange returns once the server closes, so the time measured holds the answer plus the
    // idle wait after it and cannot be shorter than the limit.
    EXPECT_GE(elapsed, 200ms);
    EXPECT_LT(elapsed, 5s);
}

// The idle limit is for a connection without a request: a request sent late on a kept-alive
// connection, or a handler slower than the limit, is still answered; an idle connection after
// that still closes.
TEST_F(ServerFixture, TheIdleLimitDoesNotRunWhileARequestIsHandled) {
    Server::Options options;
    options.idleTimeout = 400ms;
    start(
        [](Request request) -> asio::awaitable<Response> {
            // The path carries the delay: "/600" makes the handler wait 600 ms before it answers.
            const auto ms = std::stoi(request.path.substr(1));
            asio::steady_timer wait(co_await asio::this_coro::executor,
                                    std::chrono::milliseconds(ms));
            co_await wait.async_wait(asio::use_awaitable);
            co_return Response::text(200, request.path);
        },
        options);
    struct Step {
        std::chrono::milliseconds pauseBefore;
        int handlerMs;
    };
    // Each pause stays under the 400 ms limit, but pause and handling together exceed it. If the
    // clock ran on from the previous answer, it would fire 100 ms into the second handler, after
    // its 300 ms pause. The 1000 ms step tests a slow handler alone, and the 350 ms pause after it
    // needs a clock that starts afresh.
    const std::vector<Step> steps = {{300ms, 600}, {300ms, 600}, {0ms, 1000}, {350ms, 100}};
    auto outcome = test::runUntilDone(
        io,
        [](unsigned short port,
           std::vector<Step> steps) -> asio::awaitable<std::vector<std::string>> {
            Connection connection(co_await asio::this_coro::executor);
            co_await connection.connect("127.0.0.1", port, 3s);
            asio::steady_timer pause(co_await asio::this_coro::executor);
            std::vector<std::string> bodies;
            for (const auto& step : steps) {
                pause.expires_after(step.pauseBefore);
                co_await pause.async_wait(asio::use_awaitable);
                ClientRequest request;
                request.target = "/" + std::to_string(step.handlerMs);
                auto response = co_await connection.send(request, 5s);
                bodies.push_back(response.body);
            }
            // Idle for longer than the limit: the server has closed the connection.
            pause.expires_after(800ms);
            co_await pause.async_wait(asio::use_awaitable);
            ClientRequest late;
            try {
                // A ClientError is the wanted outcome and adds nothing. An answer of any status
                // adds a fifth entry, which makes the comparison below fail.
                co_await connection.send(late, 2s);
                bodies.push_back("answered after the idle limit");
            } catch (const ClientError&) {
            }
            co_return bodies;
        }(server->port(), steps));
    EXPECT_EQ(outcome, (std::vector<std::string>{"/600", "/600", "/1000", "/100"}));
}

// A request that has begun must arrive in full within the read limit, however long the idle
// limit is: a client that sends slowly cannot hold a connection.
TEST_F(ServerFixture, ARequestThatStallsIsClosedAtTheReadLimit) {
    Server::Options options;
    // Far above the 3 s bound checked below, so a close within that bound cannot come from the
    // idle limit.
    options.idleTimeout = 10s;
    options.readTimeout = 300ms;
    start(echoPath(&handled), options);
    // The first request stops in the middle of its head, the second after 5 of the 10 body bytes
    // it announced. Both are closed without an answer, so the exchange returns an empty string.
    for (const auto& partial :
         {std::string("GET /x HTTP/1.1\r\nHost: x\r\nX-Slow: "),
          std::string("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n01234")}) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(rawExchange(partial), "") << partial;
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_GE(elapsed, 300ms) << partial;
        EXPECT_LT(elapsed, 3s) << partial;
    }
    EXPECT_EQ(handled, 0);
}

// One address holding idle connections cannot take the server from another. Beyond its cap each
// new connection of that address closes the oldest idle one of it, never one whose request is in
// progress; beyond the total cap the oldest idle connection of any address makes room; when all
// are busy the new connection is refused. Another address is answered at once throughout.
TEST_F(ServerFixture, ConnectionCapsCloseTheOldestIdleConnection) {
    Server::Options options;
    options.connectionsPerPeer = 4;
    options.mostConnections = 6;
    bool release = false;
    int holding = 0;
    start(
        [&](Request request) -> asio::awaitable<Response> {
            asio::steady_timer wait(co_await asio::this_coro::executor);
            ++holding;
            while (request.path == "/hold" && !release) {
                wait.expires_after(10ms);
                co_await wait.async_wait(asio::use_awaitable);
            }
            --holding;
            co_return Response::text(200, "done " + request.peer);
        },
        options);
    const std::string hold = "GET /hold HTTP/1.1\r\nHost: x\r\n\r\n";
    // Capturing by reference works here because the lambda object lives until the end of this
    // statement, and runUntilDone runs the coroutine within it.
    test::runUntilDone(io, [&](unsigned short port) -> asio::awaitable<void> {
        auto busy = co_await connectFrom("127.0.0.1", port);
        co_await send(busy, hold);
        // This connection is older than the whole flood, so closing by age alone would take it
        // first. The wait makes sure the server has its request in progress before the flood
        // starts.
        EXPECT_TRUE(co_await eventually([&] { return holding == 1; }));

        std::vector<asio::ip::tcp::socket> flood;
        for (int i = 0; i < 12; ++i) {
            auto socket = co_await connectFrom("127.0.0.1", port);
            flood.push_back(std::move(socket));
            // The busy connection takes one of the four places, which leaves three for idle ones.
            // The socket with i = 3 therefore pushes out flood[0], and so on until i = 11 pushes
            // out flood[8], leaving 9, 10 and 11.
            if (i >= 3) {
                // The busy connection and the three newest idle ones remain.
                EXPECT_TRUE(co_await eventually([&] { return closedByServer(flood[i - 3]); })) << i;
            }
        }
        EXPECT_EQ(server->openConnections(), 4u);
        for (int i = 9; i < 12; ++i) {
            EXPECT_FALSE(closedByServer(flood[i])) << i;
        }

        auto phone = co_await connectFrom("127.0.0.2", port);
        const auto asked = std::chrono::steady_clock::now();
        // "Connection: close" ends this connection after its answer, so it takes no place in the
        // total counted below.
        co_await send(phone, "GET /status HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const auto answer = co_await readUntil(phone, "done 127.0.0.2");
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);

        // Four of 127.0.0.1 and two of 127.0.0.3 fill the total; one of 127.0.0.4 closes the
        // oldest idle connection of any address.
        std::vector<asio::ip::tcp::socket> others;
        for (const char* source : {"127.0.0.3", "127.0.0.3", "127.0.0.4"}) {
            auto socket = co_await connectFrom(source, port);
            others.push_back(std::move(socket));
        }
        // flood[0] to flood[8] are already gone and the busy connection is exempt, so flood[9] is
        // now the oldest idle one.
        EXPECT_TRUE(co_await eventually([&] { return closedByServer(flood[9]); }));
        EXPECT_TRUE(co_await eventually([&] { return server->openConnections() == 6u; }));

        // Every remaining connection busy: a new one is refused and none of them is closed.
        std::vector<asio::ip::tcp::socket*> held = {&busy, &flood[10], &flood[11]};
        // These pointers stay valid only while flood and others do not grow, so no socket may be
        // added to either vector from here on.
        for (auto& other : others) {
            held.push_back(&other);
        }
        // Starts at 1 because held[0] is the busy connection, which sent its request at the
        // beginning. With flood[10], flood[11] and the three others, holding reaches 6, the total
        // cap.
        for (std::size_t i = 1; i < held.size(); ++i) {
            co_await send(*held[i], hold);
        }
        EXPECT_TRUE(co_await eventually([&] { return holding == 6; }));
        auto refused = co_await connectFrom("127.0.0.5", port);
        EXPECT_TRUE(co_await eventually([&] { return closedByServer(refused); }));
        release = true;
        for (auto* socket : held) {
            // The text stops before the last digit because the held connections come from
            // different addresses.
            const auto done = co_await readUntil(*socket, "done 127.0.0.");
            EXPECT_TRUE(done.starts_with("HTTP/1.1 200")) << done;
        }
    }(server->port()));
}

// A HEAD answer is the head a GET would get, with the body's length, and no body: the next answer
// on the connection starts right after it.
TEST_F(ServerFixture, AHeadAnswerCarriesTheLengthButNoBody) {
    start(echoPath(&handled));
    // Both requests go out in one write. The second asks for a close, so rawExchange ends after it
    // without waiting for a time limit.
    const auto answers = rawExchange(
        "HEAD /x HTTP/1.1\r\nHost: x\r\n\r\n"
        "GET /y HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const auto headEnd = answers.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << answers;
    const auto head = answers.substr(0, headEnd + 4);
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
    EXPECT_NE(head.find("Content-Length: 8\r\n"), std::string::npos) << head;  // "HEAD /x "
    EXPECT_NE(head.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
    const auto next = answers.substr(headEnd + 4);
    // Had the first answer carried a body, "HEAD /x " would stand here in front of the second
    // status line.
    EXPECT_TRUE(next.starts_with("HTTP/1.1 200 OK\r\n")) << next;
    EXPECT_TRUE(next.ends_with("\r\n\r\nGET /y ")) << next;
    EXPECT_EQ(handled, 2);
}

// Framing the server does not implement gets an empty 400 and the end of the connection, so
// leftover body bytes are never read as a request. A single "chunked" is still understood.
TEST_F(ServerFixture, UnimplementedTransferCodingsAreRefusedAndTheConnectionEnds) {
    start(echoPath(&handled));
    const std::string get = "GET /status HTTP/1.1\r\nHost: x\r\n";
    // The first five bytes, "0\r\n\r\n", are both an empty chunked body and a full body for
    // "Content-Length: 5", so under either reading GET /again would come next. A server that
    // carried on after its refusal would answer it.
    const std::string leftover = "0\r\n\r\nGET /again HTTP/1.1\r\nHost: x\r\n\r\n";
    for (const std::string framing : {
             "Transfer-Encoding: xchunked\r\n",
             "Transfer-Encoding: chunked, identity\r\n",
             "Transfer-Encoding: identity\r\n",
             "Transfer-Encoding: gzip, chunked\r\n",
             "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
             "Transfer-Encoding:\r\n",
             "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n",
             "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
             "Content-Length: 5\r\nTransfer-Encoding: xchunked\r\n",
         }) {
        const auto answer = rawExchange(get + framing + "\r\n" + leftover);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 Bad Request\r\n")) << framing << answer;
        EXPECT_TRUE(answer.ends_with("Content-Length: 0\r\n\r\n")) << framing << answer;
        // Searching from position 1 skips the first status line, so a match would be a second
        // answer on the same connection.
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << framing << answer;
    }
    EXPECT_EQ(handled, 0);

    // One "chunked", in any case: a path without bodies refuses it as before.
    const auto chunked = rawExchange(get + "Transfer-Encoding: Chunked\r\n\r\n" + leftover);
    // A 413 in place of 400 shows that the framing was understood and that the path's limit of 0
    // refused the request.
    EXPECT_TRUE(chunked.starts_with("HTTP/1.1 413")) << chunked;
}

TEST_F(ServerFixture, ASecondListenerOnThePortIsRefused) {
    start(echoPath(&handled));
    Server second(io.get_executor(), {}, echoPath(&handled));
    EXPECT_EQ(second.listen("0.0.0.0", server->port()), asio::error::address_in_use);
    EXPECT_EQ(fetchOnce({}).status, 200);
}

TEST_F(ServerFixture, ReportsThePeerAddress) {
    start([](Request request) -> asio::awaitable<Response> {
        co_return Response::text(200, request.peer);
    });
    // The peer is the bare address, without the client's port.
    EXPECT_EQ(fetchOnce({}).body, "127.0.0.1");
}

TEST(HttpClient, ConnectionFailuresAndTimeoutsAreReported) {
    asio::io_context io;
    // Bind a port and close it again so that nothing listens there.
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    // Read before the close, because a closed acceptor no longer has a local endpoint.
    const auto freePort = probe.local_endpoint().port();
    probe.close();
    try {
        test::runUntilDone(io, fetch("127.0.0.1", freePort, {}));
        FAIL() << "expected a connection failure";
    } catch (const ClientError& e) {
        EXPECT_EQ(e.kind(), ClientError::Kind::Connect);
    }

    Server silent(io.get_executor(), {}, [](Request) -> asio::awaitable<Response> {
        asio::steady_timer wait(co_await asio::this_coro::executor, 10s);
        co_await wait.async_wait(asio::use_awaitable);
        co_return Response::empty(200);
    });
    ASSERT_FALSE(silent.listen("127.0.0.1", 0));
    silent.start();
    ClientLimits limits;
    // The connection succeeds and the handler then waits 10 s, so it is the total limit that ends
    // this fetch, and the error kind must be Timeout and not Connect.
    limits.totalTimeout = 300ms;
    const auto started = std::chrono::steady_clock::now();
    try {
        test::runUntilDone(io, fetch("127.0.0.1", silent.port(), {}, limits));
        FAIL() << "expected a time-out";
    } catch (const ClientError& e) {
        EXPECT_EQ(e.kind(), ClientError::Kind::Timeout);
    }
    // Well under the handler's 10 s, which shows that the client gave up without waiting for the
    // answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

}  // namespace
}  // namespace tessaran::http
