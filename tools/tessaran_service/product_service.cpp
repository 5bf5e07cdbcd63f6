/*
 * Serves the account API, installer downloads and relay WebSockets over TLS, as coroutines on one
 * executor. start() opens the account store, binds, builds the API and spawns acceptLoop, which
 * gives each accepted socket an HttpsSession. Its run() answers requests in turn until the
 * connection ends or a request upgrades, when the stream moves into a RelayConnection. They share
 * ServiceState, whose open map holds a closer per tracked connection so that stop() can end them.
 * That state has no lock, so everything here must run on one thread.
 */
#include "tools/tessaran_service/product_service.hpp"
#include "app/core/await_tuple.hpp"

#include "tools/tessaran_service/account_database.hpp"
#include "tools/tessaran_service/accounts_front.hpp"
#include "tools/tessaran_service/api_error.hpp"
#include "tools/tessaran_service/emulator_import.hpp"
#include "tools/tessaran_service/relay_connection.hpp"
#include "tools/tessaran_service/relay_hub.hpp"
#include "tools/tessaran_service/service_api.hpp"
#include "tools/tessaran_service/update_feed.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <vector>

namespace tessaran::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr std::chrono::seconds kHandshakeTimeout{10};
constexpr std::chrono::seconds kIdleTimeout{30};
constexpr std::chrono::seconds kWriteTimeout{30};
constexpr std::chrono::seconds kShutdownTimeout{2};
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
constexpr std::uint64_t kBodyLimit = 64 * 1024;
constexpr std::size_t kChunkSize = 64 * 1024;
// Compared with the size of the open map, so relay WebSockets take up places just as plain HTTPS
// sessions do.
constexpr std::size_t kMaxConnections = 512;
// Bounds what drain() reads and throws away, so a peer that never stops sending cannot hold the
// session in it.
constexpr std::size_t kDrainLimit = 1024 * 1024;

// Gives the address without the port, or "unknown" when the peer has already gone. An IPv4 client
// seen through an IPv6 socket is turned back into its plain IPv4 form, so the same client is
// spelled the same way on both kinds of socket.
std::string peerOf(const tcp::socket& socket) {
    boost::system::error_code ec;
    auto address = socket.remote_endpoint(ec).address();
    if (ec) {
        return "unknown";
    }
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return address.to_string();
}

ApiAnswer refusal(const ApiError& error) {
    return {error.status(), Json{{"code", error.code()}, {"error", error.what()}}};
}

}  // namespace

namespace detail {

// Held through shared_ptr by ProductService, the accept loop and the sessions, so it can outlive
// ProductService until the last coroutine ends. Member order matters: acceptor is constructed from
// executor, and store and hub stand before api and front, which are built from them and are
// therefore destroyed first.
struct ServiceState {
    ServiceState(asio::any_io_executor ex, ServiceOptions opts)
        : executor(std::move(ex)),
          options(std::move(opts)),
          tls(ssl::context::tls_server),
          acceptor(executor),
          hub(std::make_shared<RelayHub>()) {}

    void log(const std::string& line) const {
        if (options.log) {
            options.log(line);
        } else {
            std::cerr << "tessaran_service: " << line << std::endl;
        }
    }

    void notice(const std::string& line) const {
        if (options.notice) {
            options.notice(line);
        } else {
            std::cout << line << std::endl;
        }
    }

    // Registers a closer and returns the id under which the connection must erase it when it ends.
    // Ids start at 1 and count up, which leaves 0 free to mean not registered.
    std::uint64_t track(std::function<void()> closer) {
        open.emplace(++lastId, std::move(closer));
        return lastId;
    }

    asio::any_io_executor executor;
    ServiceOptions options;
    ssl::context tls;
    tcp::acceptor acceptor;
    std::shared_ptr<RelayHub> hub;
    std::unique_ptr<AccountStore> store;
    // Empty until start() has the store and the base URL to build it from; sessions dereference it
    // without a check.
    std::optional<ServiceApi> api;
    std::unique_ptr<AccountsFront> front;
    std::string baseUrl;
    std::map<std::uint64_t, std::function<void()>> open;
    std::uint64_t lastId = 0;
    // Set by stop() and not cleared again, so a stopped service does not resume accepting.
    // Coroutines have to test it after an await, since stop() may have run in the meantime.
    bool stopped = false;
};

}  // namespace detail

namespace {

using State = std::shared_ptr<detail::ServiceState>;

// One accepted connection: TLS, then HTTP/1.1 requests in turn, until one of them becomes a relay
// WebSocket.
class HttpsSession {
public:
    // Members are initialised in the order they are declared, so peer must stay above stream: once
    // the socket has been moved into the stream, its remote address can no longer be asked for.
    HttpsSession(State s, tcp::socket socket)
        : state(std::move(s)),
          peer(peerOf(socket)),
          stream(beast::tcp_stream(std::move(socket)), state->tls) {}

    static asio::awaitable<void> run(std::shared_ptr<HttpsSession> self);

private:
    static asio::awaitable<bool> answer(std::shared_ptr<HttpsSession> self, ApiAnswer answer,
                                        bool keepAlive);
    static asio::awaitable<bool> sendInstaller(std::shared_ptr<HttpsSession> self,
                                               std::filesystem::path file, bool keepAlive);
    static asio::awaitable<void> drain(std::shared_ptr<HttpsSession> self);
    static asio::awaitable<void> relay(std::shared_ptr<HttpsSession> self, UpgradeRequest upgrade,
                                       RelayAdmission admission);
    // Setting id to 0 makes a second call harmless, as the map holds no such key.
    void untrack() {
        state->open.erase(id);
        id = 0;
    }

    State state;
    std::string peer;
    TlsStream stream;
    std::uint64_t id = 0;
};

// Returns whether the whole answer was written; run() needs that to decide if the connection can
// carry another request. The response lives in the coroutine frame and so stays valid during the
// write.
asio::awaitable<bool> HttpsSession::answer(std::shared_ptr<HttpsSession> self, ApiAnswer answer,
                                           bool keepAlive) {
    bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(answer.status), 11};
    out.set(bhttp::field::content_type, "application/json; charset=utf-8");
    out.set(bhttp::field::cache_control, "no-store");
    // By default dump throws on text that is not valid UTF-8; in replace mode the bad bytes become
    // replacement characters and the answer still goes out.
    out.body() = answer.body.dump(-1, ' ', false, Json::error_handler_t::replace);
    out.keep_alive(keepAlive);
    // Works out Content-Length from the body, so it has to follow the assignment of the body.
    out.prepare_payload();
    // The deadline covers what is awaited next and has to be set anew for later operations. When
    // it passes, the pending operation ends with an error.
    beast::get_lowest_layer(self->stream).expires_after(kWriteTimeout);
    auto [error, written] = co_await bhttp::async_write(self->stream, out, kTuple);
    co_return !error;
}

// Streamed from disk chunk by chunk: an installer is never held in memory.
asio::awaitable<bool> HttpsSession::sendInstaller(std::shared_ptr<HttpsSession> self,
                                                  std::filesystem::path file, bool keepAlive) {
    std::error_code sizeError;
    const std::uint64_t size = std::filesystem::file_size(file, sizeError);
    std::ifstream in(file, std::ios::binary);
    // Checked before any header is sent, while a proper 404 is still possible. Later failures can
    // only cut the body short.
    if (sizeError || !in) {
        ApiAnswer missing =
            refusal(ApiError(404, "not_found", "The installer is not available right now."));
        co_return co_await answer(self, std::move(missing), keepAlive);
    }
    bhttp::response<bhttp::empty_body> head{bhttp::status::ok, 11};
    head.set(bhttp::field::content_type, "application/octet-stream");
    head.set(bhttp::field::cache_control, "no-store");
    head.content_length(size);
    head.keep_alive(keepAlive);
    // Beast writes the header alone; the body follows as raw writes that have to add up to the
    // announced content length.
    bhttp::response_serializer<bhttp::empty_body> serializer{head};
    auto& transport = beast::get_lowest_layer(self->stream);
    transport.expires_after(kWriteTimeout);
    auto [headError, headSize] =
        co_await bhttp::async_write_header(self->stream, serializer, kTuple);
    if (headError) {
        co_return false;
    }
    std::vector<char> chunk(kChunkSize);
    // A file of 150000 bytes goes out as 65536, 65536 and 18928 bytes. Counting down from the
    // announced size means a file that grows meanwhile is not sent beyond its Content-Length, and
    // an empty file skips the loop.
    for (std::uint64_t left = size; left > 0;) {
        in.read(chunk.data(),
                static_cast<std::streamsize>(std::min<std::uint64_t>(left, kChunkSize)));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) {
            // The file shrank under us; the client sees a short body and fails its check.
            co_return false;
        }
        // Renewed for each chunk, so the limit applies to a stalled write and not to the length of
        // the whole download.
        transport.expires_after(kWriteTimeout);
        auto [error, written] =
            co_await asio::async_write(self->stream, asio::buffer(chunk.data(), got), kTuple);
        if (error) {
            co_return false;
        }
        left -= got;
    }
    co_return true;
}

// Reads what the peer is still sending before the connection closes: closing on unread data
// resets the connection, and the peer could lose the answer it has not read yet.
asio::awaitable<void> HttpsSession::drain(std::shared_ptr<HttpsSession> self) {
    // Set once for the whole loop: a peer trickling bytes cannot extend it.
    beast::get_lowest_layer(self->stream).expires_after(kShutdownTimeout);
    std::vector<char> sink(16 * 1024);
    for (std::size_t total = 0; total < kDrainLimit;) {
        auto [error, size] = co_await self->stream.async_read_some(asio::buffer(sink), kTuple);
        if (error) {
            break;
        }
        total += size;
    }
}

asio::awaitable<void> HttpsSession::relay(std::shared_ptr<HttpsSession> self,
                                          UpgradeRequest upgrade, RelayAdmission admission) {
    // From here on the session's stream is moved from. run() returns straight after relay() and
    // must not touch it again.
    auto connection = std::make_shared<RelayConnection>(std::move(self->stream));
    // Swaps the session's closer, which would reach into the moved-from stream, for one that
    // closes the relay. There is no await between the two steps, so stop() cannot run in the gap
    // and miss the connection.
    self->untrack();
    // Held weakly, so the entry in the open map does not keep a finished connection alive.
    std::weak_ptr<RelayConnection> weak = connection;
    const auto relayId = self->state->track([weak] {
        if (auto live = weak.lock()) {
            live->close();
        }
    });
    // Named values, not temporaries, go into the co_await: GCC 12 may destroy a temporary of a
    // co_await expression twice.
    std::weak_ptr<detail::ServiceState> weakState = self->state;
    const LogLine log = [weakState](const std::string& line) {
        if (auto state = weakState.lock()) {
            state->log(line);
        }
    };
    const std::shared_ptr<RelayHub> hub = self->state->hub;
    co_await RelayConnection::serve(connection, std::move(upgrade), std::move(admission), hub, log);
    // When stop() has already emptied the map, this erases nothing.
    self->state->open.erase(relayId);
}

// The self parameter keeps the session alive as long as this coroutine runs. A failed handshake
// skips both the request loop and the TLS shutdown and goes straight to closing the socket.
asio::awaitable<void> HttpsSession::run(std::shared_ptr<HttpsSession> self) {
    std::weak_ptr<HttpsSession> weak = self;
    // The closer only closes the socket. The pending operation then fails and run() leaves by its
    // normal path, cleaning up after itself.
    self->id = self->state->track([weak] {
        if (auto live = weak.lock()) {
            beast::get_lowest_layer(live->stream).close();
        }
    });
    auto& transport = beast::get_lowest_layer(self->stream);
    transport.expires_after(kHandshakeTimeout);
    auto [handshakeError] = co_await self->stream.async_handshake(ssl::stream_base::server, kTuple);
    // Lives outside the loop because a read can bring in the first bytes of the next request,
    // which the next pass needs.
    beast::flat_buffer buffer;
    bool keepAlive = !handshakeError;
    while (keepAlive && !self->state->stopped) {
        // One deadline covers both the wait for the next request and the reading of all of it.
        transport.expires_after(kIdleTimeout);
        // A parser handles a single message, so each request gets a new one with its limits set
        // again.
        bhttp::request_parser<bhttp::string_body> parser;
        parser.header_limit(kHeaderLimit);
        parser.body_limit(kBodyLimit);
        auto [readError, readSize] =
            co_await bhttp::async_read(self->stream, buffer, parser, kTuple);
        // Part of the body is still unread, so no further request can be found in the stream: the
        // peer gets its answer, the rest is drained, and the readError test below ends the loop.
        if (readError == bhttp::error::body_limit) {
            ApiAnswer tooLarge =
                refusal(ApiError(413, "too_large", "The request body is too large."));
            co_await answer(self, std::move(tooLarge), false);
            co_await drain(self);
        }
        if (readError) {
            break;
        }
        UpgradeRequest request = parser.release();
        keepAlive = request.keep_alive();
        const std::string target(request.target());
        // Without a "?" find returns npos and substr keeps the whole target; "/a?b=1" gives "/a".
        // The API still receives the target with its query.
        const std::string path = target.substr(0, target.find('?'));
        auto& api = *self->state->api;

        if (beast::websocket::is_upgrade(request)) {
            RelayAdmission admission;
            // A co_await is not allowed inside a catch handler, so the refusal is kept here and
            // sent after it.
            std::optional<ApiAnswer> refused;
            try {
                admission = api.admitRelay(
                    RelayUpgrade{target, std::string(request[bhttp::field::sec_websocket_protocol]),
                                 std::string(request["x-quillarno-relay"]),
                                 std::string(request["x-quillarno-role"])});
            } catch (const ApiError& error) {
                refused = refusal(error);
            }
            if (refused) {
                co_await answer(self, std::move(*refused), false);
                break;
            }
            co_await relay(self, std::move(request), std::move(admission));
            // Returns instead of breaking: the code after the loop would use the stream that
            // relay() has moved away.
            co_return;
        }
        bool written = false;
        // Only GET is treated as a download; other methods on the same path go to the API like any
        // request.
        if (request.method() == bhttp::verb::get && path.starts_with(kDownloadPrefix)) {
            if (auto installer = api.installerAt(path)) {
                const std::filesystem::path file = *installer;
                written = co_await sendInstaller(self, file, keepAlive);
            } else {
                ApiAnswer missing =
                    refusal(ApiError(404, "not_found", "There is no such download."));
                written = co_await answer(self, std::move(missing), keepAlive);
            }
        } else {
            ApiRequest call{std::string(request.method_string()), target,
                            std::string(request[bhttp::field::authorization]),
                            std::move(request.body()), self->peer};
            // A plain call that does not suspend, so the other connections on this thread wait
            // until it returns.
            ApiAnswer result = api.handle(call);
            written = co_await answer(self, std::move(result), keepAlive);
        }
        // After a failed or shortened write the client could not tell where the next answer
        // begins, so the connection ends even if keep-alive was asked for.
        keepAlive = keepAlive && written;
    }
    // Says goodbye at the TLS level, for at most the shutdown timeout. The result does not matter,
    // as the socket is closed next either way.
    if (!handshakeError && transport.socket().is_open()) {
        transport.expires_after(kShutdownTimeout);
        co_await self->stream.async_shutdown(kTuple);
    }
    transport.close();
    self->untrack();
}

// Runs until stop() closes the acceptor, which ends the pending accept with operation_aborted.
asio::awaitable<void> acceptLoop(State state) {
    while (!state->stopped) {
        auto [error, socket] = co_await state->acceptor.async_accept(kTuple);
        if (state->stopped || error == asio::error::operation_aborted) {
            co_return;
        }
        // A failed accept only skips this turn. With 512 connections open, the next one is
        // accepted and closed at once without an answer, as its socket goes out of scope here.
        if (error || state->open.size() >= kMaxConnections) {
            continue;
        }
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto session = std::make_shared<HttpsSession>(state, std::move(socket));
        asio::co_spawn(state->executor, HttpsSession::run(std::move(session)), asio::detached);
    }
}

}  // namespace

namespace {

// Called only when an emulator port is set. The export is written before the front listens, and
// importedAccounts is 0 without an export, however many accounts the store holds. The callbacks
// hold a plain reference to the state: it owns the front, so a shared_ptr in them would form a
// cycle that never frees either.
void startAccountsFront(detail::ServiceState& state) {
    const auto accounts = state.store->signInAccounts();
    if (!state.options.emulatorImport.empty()) {
        writeEmulatorImport(state.options.emulatorImport, accounts);
    }
    AccountsFrontOptions front{
        .emulatorHost = "127.0.0.1",
        .emulatorPort = state.options.authEmulatorPort,
        .projectId = state.options.projectId,
        .importedAccounts = state.options.emulatorImport.empty() ? 0 : accounts.size(),
        .confirmEmailLinks = state.options.confirmEmailLinks,
        .notice = [&state](const std::string& line) { state.notice(line); },
        .log = [&state](const std::string& line) { state.log(line); },
    };
    state.front = std::make_unique<AccountsFront>(state.executor, std::move(front), *state.store);
    // The error code becomes an exception, which leaves start() before the main accept loop has
    // been spawned.
    if (const auto error = state.front->listen(state.options.host, state.options.accountsPort)) {
        throw boost::system::system_error(error, "Listening for account calls");
    }
    state.front->start();
}

}  // namespace

ProductService::ProductService(asio::any_io_executor executor, ServiceOptions options)
    : state_(std::make_shared<detail::ServiceState>(std::move(executor), std::move(options))) {
    auto& tls = state_->tls;
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                    ssl::context::no_sslv3 | ssl::context::single_dh_use);
    // The options above rule out only SSL 2 and 3; this sets the floor at TLS 1.2.
    SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_2_VERSION);
    const auto& cert = state_->options.certificatePem;
    const auto& key = state_->options.keyPem;
    try {
        // The certificate goes in first, so that OpenSSL can check the key against it: a key
        // belonging to another certificate fails here rather than at the first handshake.
        tls.use_certificate_chain(asio::buffer(cert.data(), cert.size()));
        tls.use_private_key(asio::buffer(key.data(), key.size()), ssl::context::pem);
    } catch (const boost::system::system_error&) {
        throw std::runtime_error("The TLS certificate or key could not be used.");
    }
}

// Coroutines still running share the state, which may therefore outlive this object; stop() makes
// them come to an end.
ProductService::~ProductService() {
    stop();
}

// The order matters: the port is known only after the bind, the base URL needs the port, and the
// feed and the API need the base URL.
void ProductService::start() {
    detail::ServiceState& state = *state_;
    const auto notice = [&state](const std::string& line) { state.notice(line); };
    state.store = state.options.databaseFile.empty()
                      ? std::make_unique<AccountStore>()
                      : std::make_unique<AccountStore>(
                            openAccountDatabase(state.options.databaseFile, notice));
    const auto address = asio::ip::make_address(state.options.host);
    const tcp::endpoint endpoint(address, state.options.port);
    state.acceptor.open(endpoint.protocol());
    // On POSIX systems this lets a restarted service bind while connections of the previous run
    // are still in TIME_WAIT.
    state.acceptor.set_option(tcp::acceptor::reuse_address(true));
    state.acceptor.bind(endpoint);
    state.acceptor.listen();

    state.baseUrl = state.options.publicBaseUrl;
    if (state.baseUrl.empty()) {
        // An IPv6 address needs brackets, or its own colons would run into the one before the
        // port.
        const std::string host =
            address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
        state.baseUrl = "https://" + host + ":" + std::to_string(port());
    }
    UpdateFeed feed;
    if (state.options.updateManifest) {
        feed =
            UpdateFeed(*state.options.updateManifest, state.options.installerFile, state.baseUrl);
    }
    state.api.emplace(state.options, *state.hub, std::move(feed), *state.store);
    if (state.options.authEmulatorPort != 0) {
        startAccountsFront(state);
    }
    // Comes after the API is in place, because sessions use it without a check. Clients that
    // connect after listen() wait in the backlog until then.
    asio::co_spawn(state.executor, acceptLoop(state_), asio::detached);
    state.log("Serving on " + state.baseUrl);
}

// Asks the socket itself, so a configured port of 0 yields the one the system chose. Before
// start() and after stop() the lookup fails and the result is 0.
unsigned short ProductService::port() const {
    boost::system::error_code ec;
    return state_->acceptor.local_endpoint(ec).port();
}

std::string ProductService::baseUrl() const {
    return state_->baseUrl;
}

void ProductService::stop() {
    detail::ServiceState& state = *state_;
    // Repeated calls do nothing, which the destructor relies on after an earlier stop().
    if (state.stopped) {
        return;
    }
    state.stopped = true;
    boost::system::error_code ignored;
    state.acceptor.close(ignored);
    if (state.front) {
        state.front->stop();
    }
    state.hub->closeAll();
    // The map is emptied before the closers run, so an erase by an ending session cannot disturb
    // this walk; sessions that finish later find no entry to erase.
    const auto open = std::exchange(state.open, {});
    for (const auto& [id, close] : open) {
        close();
    }
}

}  // namespace tessaran::service
