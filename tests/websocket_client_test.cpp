#include "app/core/http/websocket_client.hpp"
#include "app/core/await_tuple.hpp"
#include "support/async.hpp"
#include "support/test_https_service.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <gtest/gtest.h>

namespace tessaran::http {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

// A wss service on 127.0.0.1 that records each upgrade request. After the upgrade it echoes
// text messages, except for a few commands: "close" closes from the server, "binary" answers
// with a binary message, "big" with a text message of bigSize bytes.
class TestWssService {
public:
    enum class Mode { Serve, NoUpgrade, Deaf };

    struct Upgrade {
        std::string target;
        std::string subprotocols;
        HeaderList headers;  // names in lower case

        std::string header(const std::string& lowerName) const {
            for (const auto& [name, value] : headers) {
                if (name == lowerName) {
                    return value;
                }
            }
            return {};
        }
    };

    TestWssService(asio::io_context& io, const test::TlsIdentity& identity)
        : state_(std::make_shared<State>(io)) {
        state_->context.use_certificate_chain(
            asio::buffer(identity.certificatePem.data(), identity.certificatePem.size()));
        state_->context.use_private_key(
            asio::buffer(identity.keyPem.data(), identity.keyPem.size()), asio::ssl::context::pem);
        state_->acceptor.open(tcp::v4());
        state_->acceptor.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
        state_->acceptor.listen();
        asio::co_spawn(io, acceptLoop(state_), asio::detached);
    }
    ~TestWssService() { state_->stop(); }
    TestWssService(const TestWssService&) = delete;
    TestWssService& operator=(const TestWssService&) = delete;

    unsigned short port() const { return state_->acceptor.local_endpoint().port(); }
    void setMode(Mode mode) { state_->mode = mode; }
    void choose(std::string subprotocol) { state_->chosen = std::move(subprotocol); }
    void setBigSize(std::size_t size) { state_->bigSize = size; }

    const std::vector<Upgrade>& upgrades() const { return state_->upgrades; }
    const std::vector<std::string>& received() const { return state_->received; }
    int pings() const { return state_->pings; }
    bool clientClosed() const { return state_->clientClosed; }

private:
    using Stream = websocket::stream<asio::ssl::stream<beast::tcp_stream>>;

    struct State {
        explicit State(asio::io_context& io)
            : context(asio::ssl::context::tls_server), acceptor(io) {}
        void stop() {
            boost::system::error_code ignored;
            acceptor.close(ignored);
            for (auto& stream : held) {
                beast::get_lowest_layer(*stream).close();
            }
        }

        asio::ssl::context context;
        tcp::acceptor acceptor;
        Mode mode = Mode::Serve;
        std::string chosen;
        std::size_t bigSize = 0;
        std::vector<Upgrade> upgrades;
        std::vector<std::string> received;
        int pings = 0;
        bool clientClosed = false;
        std::vector<std::shared_ptr<Stream>> held;
    };

    static asio::awaitable<void> acceptLoop(std::shared_ptr<State> state) {
        for (;;) {
            auto [ec, socket] = co_await state->acceptor.async_accept(kTuple);
            if (ec) {
                co_return;
            }
            asio::co_spawn(state->acceptor.get_executor(), session(state, std::move(socket)),
                           asio::detached);
        }
    }

    static asio::awaitable<void> session(std::shared_ptr<State> state, tcp::socket socket) {
        auto stream =
            std::make_shared<Stream>(beast::tcp_stream(std::move(socket)), state->context);
        state->held.push_back(stream);
        auto [handshakeError] =
            co_await stream->next_layer().async_handshake(asio::ssl::stream_base::server, kTuple);
        if (handshakeError) {
            co_return;
        }
        beast::flat_buffer buffer;
        beast::http::request<beast::http::string_body> request;
        auto [readError, readSize] =
            co_await beast::http::async_read(stream->next_layer(), buffer, request, kTuple);
        if (readError) {
            co_return;
        }
        Upgrade upgrade;
        upgrade.target = std::string(request.target());
        upgrade.subprotocols = std::string(request[beast::http::field::sec_websocket_protocol]);
        for (const auto& field : request) {
            std::string name(field.name_string());
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            upgrade.headers.emplace_back(std::move(name), std::string(field.value()));
        }
        state->upgrades.push_back(std::move(upgrade));
        if (state->mode == Mode::NoUpgrade) {
            co_return;
        }
        const std::string chosen = state->chosen;
        stream->set_option(
            websocket::stream_base::decorator([chosen](websocket::response_type& response) {
                if (!chosen.empty()) {
                    response.set(beast::http::field::sec_websocket_protocol, chosen);
                }
            }));
        // Weak: the state holds the stream, which holds this callback.
        std::weak_ptr<State> weak = state;
        stream->control_callback([weak](websocket::frame_type kind, beast::string_view) {
            if (auto self = weak.lock(); self && kind == websocket::frame_type::ping) {
                ++self->pings;
            }
        });
        auto [acceptError] = co_await stream->async_accept(request, kTuple);
        if (acceptError || state->mode == Mode::Deaf) {
            co_return;
        }
        for (;;) {
            beast::flat_buffer message;
            auto [ec, size] = co_await stream->async_read(message, kTuple);
            if (ec == websocket::error::closed) {
                state->clientClosed = true;
            }
            if (ec) {
                co_return;
            }
            std::string text = beast::buffers_to_string(message.data());
            state->received.push_back(text);
            if (text == "close") {
                co_await stream->async_close(websocket::close_code::going_away, kTuple);
                co_return;
            }
            std::string answer = text;
            stream->text(true);
            if (text == "binary") {
                answer = std::string("\x00\x01\xff", 3);
                stream->binary(true);
            } else if (text == "big") {
                answer.assign(state->bigSize, 'b');
            }
            auto [writeError, written] = co_await stream->async_write(asio::buffer(answer), kTuple);
            if (writeError) {
                co_return;
            }
        }
    }

    std::shared_ptr<State> state_;
};

WebSocketOptions shortKeepAlive() {
    WebSocketOptions options;
    options.pingInterval = 100ms;
    options.pongTimeout = 200ms;
    return options;
}

asio::awaitable<void> connectTo(WebSocketClient* client, unsigned short port,
                                std::chrono::milliseconds limit) {
    std::vector<std::string> subprotocols = {"quillarno.web.v1", "session.cap"};
    HeaderList headers = {{"x-quillarno-relay", "abc123"}, {"x-quillarno-role", "agent"}};
    co_await client->connect("localhost", port, "/connect", std::move(subprotocols),
                             std::move(headers), limit);
}

asio::awaitable<std::optional<WebSocketFrame>> say(WebSocketClient* client, std::string text) {
    co_await client->write(std::move(text));
    co_return co_await client->read();
}

// Several writers at once; then reads as many echoes.
asio::awaitable<std::vector<std::string>> writeConcurrently(WebSocketClient* client,
                                                            std::vector<std::string> messages) {
    auto executor = co_await asio::this_coro::executor;
    for (const auto& message : messages) {
        asio::co_spawn(executor, client->write(message), asio::detached);
    }
    std::vector<std::string> echoes;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        auto frame = co_await client->read();
        if (!frame) {
            break;
        }
        echoes.push_back(std::move(frame->data));
    }
    co_return echoes;
}

// Keeps reading until the connection reports its end; yields how long that took.
asio::awaitable<std::chrono::milliseconds> readUntilClosed(WebSocketClient* client) {
    const auto start = std::chrono::steady_clock::now();
    while (co_await client->read()) {
    }
    co_return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
}

// Reads (so pongs are seen) in the background; after the given time, reports whether the
// connection is still open.
asio::awaitable<bool> stillOpenAfter(WebSocketClient* client, std::chrono::milliseconds wait) {
    auto executor = co_await asio::this_coro::executor;
    asio::co_spawn(executor, readUntilClosed(client), asio::detached);
    asio::steady_timer timer(executor, wait);
    co_await timer.async_wait(asio::use_awaitable);
    co_return client->isOpen();
}

struct WebSocketClientTest : ::testing::Test {
    const test::TestCa& ca = test::trustedTestCa();
    asio::io_context io;
    TestWssService service{io, ca.issue("DNS:localhost,IP:127.0.0.1")};

    void connect(WebSocketClient& client, std::chrono::milliseconds limit = 3s) {
        test::runUntilDone(io, connectTo(&client, service.port(), limit), 10s);
    }

    ClientError::Kind connectFailure(WebSocketClient& client, std::chrono::milliseconds limit) {
        try {
            connect(client, limit);
        } catch (const ClientError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "the connection succeeded";
        return ClientError::Kind::Connect;
    }
};

TEST_F(WebSocketClientTest, OffersSubprotocolsInOrderWithTheExtraHeaders) {
    service.choose("session.cap");
    WebSocketClient client(io.get_executor());
    connect(client);

    ASSERT_EQ(service.upgrades().size(), 1u);
    const auto& upgrade = service.upgrades().front();
    EXPECT_EQ(upgrade.target, "/connect");
    EXPECT_EQ(upgrade.subprotocols, "quillarno.web.v1, session.cap");
    EXPECT_EQ(upgrade.header("x-quillarno-relay"), "abc123");
    EXPECT_EQ(upgrade.header("x-quillarno-role"), "agent");
    EXPECT_EQ(upgrade.header("host"), "localhost:" + std::to_string(service.port()));
    EXPECT_TRUE(client.isOpen());
    EXPECT_EQ(client.subprotocol(), "session.cap");
}

TEST_F(WebSocketClientTest, CarriesTextBothWaysAndTellsBinaryApart) {
    WebSocketClient client(io.get_executor());
    connect(client);
    EXPECT_EQ(client.subprotocol(), "");

    const std::string text = "{\"type\":\"request\",\"n\":\"\xc3\xa9\"}";
    auto echo = test::runUntilDone(io, say(&client, text), 10s);
    ASSERT_TRUE(echo);
    EXPECT_TRUE(echo->isText);
    EXPECT_EQ(echo->data, text);

    auto binary = test::runUntilDone(io, say(&client, "binary"), 10s);
    ASSERT_TRUE(binary);
    EXPECT_FALSE(binary->isText);
    EXPECT_EQ(binary->data, std::string("\x00\x01\xff", 3));
    EXPECT_EQ(service.received(), (std::vector<std::string>{text, "binary"}));
}

TEST_F(WebSocketClientTest, ConcurrentWritesGoOutWholeAndInOrder) {
    WebSocketClient client(io.get_executor());
    connect(client);
    // Large enough that each write takes several transport writes.
    const std::vector<std::string> messages = {std::string(300'000, 'a'), std::string(300'000, 'b'),
                                               "c"};
    const auto echoes = test::runUntilDone(io, writeConcurrently(&client, messages), 20s);
    EXPECT_EQ(service.received(), messages);
    EXPECT_EQ(echoes, messages);
}

TEST_F(WebSocketClientTest, MessageOverTheReadLimitEndsTheConnection) {
    WebSocketOptions options;
    options.readLimit = 1'000;
    WebSocketClient client(io.get_executor(), options);
    connect(client);
    service.setBigSize(1'000);
    auto atLimit = test::runUntilDone(io, say(&client, "big"), 10s);
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->data.size(), 1'000u);

    service.setBigSize(1'001);
    EXPECT_FALSE(test::runUntilDone(io, say(&client, "big"), 10s));
    EXPECT_FALSE(client.isOpen());
}

TEST_F(WebSocketClientTest, ServerChoosingAnUnofferedSubprotocolIsRefused) {
    service.choose("something.else");
    WebSocketClient client(io.get_executor());
    EXPECT_EQ(connectFailure(client, 3s), ClientError::Kind::Protocol);
    EXPECT_FALSE(client.isOpen());
}

TEST_F(WebSocketClientTest, UnansweredUpgradeTimesOutWithinTheLimit) {
    service.setMode(TestWssService::Mode::NoUpgrade);
    WebSocketClient client(io.get_executor());
    // The limit leaves the lookup and the TLS handshake time to finish on a busy machine, so
    // that it is the unanswered upgrade that runs it out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(connectFailure(client, 1500ms), ClientError::Kind::Timeout);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 4s);
    EXPECT_EQ(service.upgrades().size(), 1u);
}

TEST_F(WebSocketClientTest, UntrustedCertificateIsATlsFailure) {
    TestWssService untrusted{io, test::untrustedTestCa().issue("DNS:localhost,IP:127.0.0.1")};
    WebSocketClient client(io.get_executor());
    try {
        test::runUntilDone(io, connectTo(&client, untrusted.port(), 3s), 10s);
        ADD_FAILURE() << "the connection succeeded";
    } catch (const ClientError& e) {
        EXPECT_EQ(e.kind(), ClientError::Kind::Tls);
        EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(untrusted.upgrades().empty());
}

TEST_F(WebSocketClientTest, UnusableHeaderOrSubprotocolIsRefusedBeforeConnecting) {
    struct Case {
        std::vector<std::string> subprotocols;
        HeaderList headers;
    };
    const std::vector<Case> cases = {
        {{"a,b"}, {}},
        {{""}, {}},
        {{"ok"}, {{"x-role", "agent\r\nx-evil: 1"}}},
        {{"ok"}, {{"x role", "agent"}}},
    };
    for (const auto& c : cases) {
        WebSocketClient client(io.get_executor());
        try {
            test::runUntilDone(
                io, client.connect("localhost", service.port(), "/", c.subprotocols, c.headers, 3s),
                10s);
            ADD_FAILURE() << "connected with an unusable request";
        } catch (const ClientError& e) {
            EXPECT_EQ(e.kind(), ClientError::Kind::Connect);
        }
    }
    EXPECT_TRUE(service.upgrades().empty());
}

TEST_F(WebSocketClientTest, ClosesWhenPingsGoUnanswered) {
    service.setMode(TestWssService::Mode::Deaf);
    WebSocketClient client(io.get_executor(), shortKeepAlive());
    connect(client);
    const auto took = test::runUntilDone(io, readUntilClosed(&client), 10s);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 1500ms);
    EXPECT_FALSE(client.isOpen());
}

TEST_F(WebSocketClientTest, AnsweredPingsKeepTheConnectionOpen) {
    WebSocketClient client(io.get_executor(), shortKeepAlive());
    connect(client);
    EXPECT_TRUE(test::runUntilDone(io, stillOpenAfter(&client, 900ms), 10s));
    EXPECT_GE(service.pings(), 4);
}

TEST_F(WebSocketClientTest, ServerCloseEndsReadsAndWrites) {
    WebSocketClient client(io.get_executor());
    connect(client);
    EXPECT_FALSE(test::runUntilDone(io, say(&client, "close"), 10s));
    EXPECT_FALSE(client.isOpen());
    EXPECT_FALSE(test::runUntilDone(io, client.read(), 10s));
    try {
        test::runUntilDone(io, client.write("late"), 10s);
        ADD_FAILURE() << "wrote on a closed connection";
    } catch (const ClientError& e) {
        EXPECT_EQ(e.kind(), ClientError::Kind::Connect);
    }
}

TEST_F(WebSocketClientTest, CloseRunsTheClosingHandshake) {
    WebSocketClient client(io.get_executor());
    connect(client);
    test::runUntilDone(io, client.close(), 10s);
    EXPECT_FALSE(client.isOpen());
    EXPECT_FALSE(test::runUntilDone(io, client.read(), 10s));
    // Let the server see the close frame.
    for (int i = 0; i < 100 && !service.clientClosed(); ++i) {
        test::pump(io, 20ms);
    }
    EXPECT_TRUE(service.clientClosed());
}

}  // namespace
}  // namespace tessaran::http
