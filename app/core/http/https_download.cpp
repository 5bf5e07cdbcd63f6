/*
 * Downloads over HTTPS in pieces, without holding the whole body in memory. downloadHttps sends a
 * GET, then alternates between feed, which gives the parser the decrypted bytes at hand, and
 * receive, which fetches more when feed asks for them. Once the head is complete onHead decides
 * whether to go on, and onChunk then gets the body in order. The plain buffer carries over from
 * head to body, because a read for the head may already contain body bytes.
 */
#include "app/core/http/https_download.hpp"

#include "app/core/http/buffered_tls.hpp"
#include "app/core/http/https_client.hpp"
#include "app/core/http/tls_client.hpp"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <memory>
#include <sstream>

namespace tessaran::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

// Size of both a single read from the connection and the piece gathered for onChunk.
constexpr std::size_t kChunkSize = 64 * 1024;

using Parser = bhttp::response_parser<bhttp::buffer_body>;

// The connection is written to as text, so the request is serialized here instead of going through
// Beast's own write.
std::string requestText(const std::string& target, const std::string& where) {
    bhttp::request<bhttp::empty_body> request{bhttp::verb::get, target, 11};
    request.set(bhttp::field::host, where);
    request.keep_alive(false);
    std::ostringstream text;
    text << request;
    return text.str();
}

// Hands the parser what it can take of `plain`. True when it wants more input to go on.
bool feed(Parser& parser, beast::flat_buffer& plain, const std::string& what) {
    if (plain.size() == 0) {
        return true;
    }
    beast::error_code ec;
    const std::size_t used = parser.put(plain.data(), ec);
    plain.consume(used);
    if (ec == bhttp::error::need_more) {
        return true;
    }
    // need_buffer only says the body's buffer is full.
    if (ec && ec != bhttp::error::need_buffer) {
        fail(ec, ClientError::Kind::Protocol, what);
    }
    // Without progress another call on the same bytes would loop forever, so more input is
    // requested. After progress the result is false, and the caller checks its own conditions
    // before feeding the rest.
    return used == 0 && !ec && !parser.is_done();
}

// Reads more plain text into `plain`; false at the end of the stream.
asio::awaitable<bool> receive(tls::BufferedConnection& connection, beast::flat_buffer& plain,
                              std::string what) {
    const auto space = plain.prepare(kChunkSize);
    auto [ec, received] = co_await connection.readSome(
        std::span<char>(static_cast<char*>(space.data()), space.size()));
    if (ec) {
        fail(ec, ClientError::Kind::Protocol, what);
    }
    plain.commit(received);
    // A read of zero bytes without an error marks the end of the stream.
    co_return received > 0;
}

}  // namespace

asio::awaitable<DownloadHead> downloadHttps(std::string url, DownloadHeadHandler onHead,
                                            DownloadChunkHandler onChunk, DownloadLimits limits) {
    const auto address = parseHttpsUrl(url);
    // Refused before any connection is opened.
    if (!address) {
        throw ClientError(ClientError::Kind::Connect, "The address is not a usable https address.");
    }
    const std::string where = tls::authority(address->host, address->port);
    // Closing the connection (also when an error leaves this function) ends it.
    tls::BufferedConnection connection =
        co_await tls::BufferedConnection::open(address->host, address->port, limits.connectTimeout);

    connection.expiresAfter(limits.answerTimeout);
    const auto written = co_await connection.write(requestText(address->target, where));
    if (written) {
        fail(written, ClientError::Kind::Connect, "Sending the request to " + where);
    }

    const std::string waiting = "Waiting for the answer of " + where;
    beast::flat_buffer plain;
    Parser parser;
    // The caller decides how much it takes.
    parser.body_limit(boost::none);
    while (!parser.is_header_done()) {
        if (!feed(parser, plain, waiting)) {
            continue;
        }
        const bool more = co_await receive(connection, plain, waiting);
        // A stream that ends inside the head is an error, since there is no status to report yet.
        if (!more) {
            fail(bhttp::error::end_of_stream, ClientError::Kind::Protocol, waiting);
        }
    }
    DownloadHead head;
    head.status = static_cast<int>(parser.get().result_int());
    if (const auto length = parser.content_length()) {
        head.contentLength = *length;
    }
    // Refusing returns the head alone, and onChunk is never called.
    if (!onHead(head)) {
        connection.close();
        co_return head;
    }

    // Pieces are gathered until the buffer is full, so the handler, and the file writes behind
    // it, run once per 64 KiB.
    const std::string reading = "Reading the answer of " + where;
    const auto chunk = std::make_unique<char[]>(kChunkSize);
    while (!parser.is_done()) {
        auto& body = parser.get().body();
        // The parser writes straight into chunk, lowering size as it goes, so both fields must be
        // reset for each piece.
        body.data = chunk.get();
        body.size = kChunkSize;
        // Renewed per piece, not per read: a full 64 KiB, or the end of the body, has to arrive
        // within this limit.
        connection.expiresAfter(limits.inactivityTimeout);
        while (!parser.is_done() && body.size > 0) {
            if (!feed(parser, plain, reading)) {
                continue;
            }
            const bool more = co_await receive(connection, plain, reading);
            if (!more) {
                beast::error_code ec;
                // The end of the stream properly completes a body that declared no length. If a
                // declared length was not reached, ec is set and the download fails instead of
                // passing for complete.
                parser.put_eof(ec);
                if (ec) {
                    fail(ec, ClientError::Kind::Protocol, reading);
                }
            }
        }
        // What is left of size is unused space: 45,536 remaining of 65,536 means 20,000 bytes
        // arrived.
        const std::size_t received = kChunkSize - body.size;
        // The last round can be empty, when the stream ends right after a full piece. The span is
        // only good during the call, as the next round overwrites the chunk.
        if (received > 0) {
            onChunk(std::span<const char>(chunk.get(), received));
        }
    }
    connection.close();
    co_return head;
}

}  // namespace tessaran::http
