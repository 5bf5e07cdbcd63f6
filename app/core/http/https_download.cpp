#include "app/core/http/https_download.hpp"

#include "app/core/http/https_client.hpp"
#include "app/core/http/tls_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <memory>

namespace tessaran::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kChunkSize = 64 * 1024;

}  // namespace

asio::awaitable<DownloadHead> downloadHttps(std::string url, DownloadHeadHandler onHead,
                                            DownloadChunkHandler onChunk, DownloadLimits limits) {
    const auto address = parseHttpsUrl(url);
    if (!address) {
        throw ClientError(ClientError::Kind::Connect, "The address is not a usable https address.");
    }
    const std::string where = tls::authority(address->host, address->port);
    // Closing the stream (also when an error leaves this function) closes the connection.
    tls::Stream stream = co_await tls::connect(address->host, address->port, limits.connectTimeout);
    auto& transport = beast::get_lowest_layer(stream);

    bhttp::request<bhttp::empty_body> request{bhttp::verb::get, address->target, 11};
    request.set(bhttp::field::host, where);
    request.keep_alive(false);
    transport.expires_after(limits.answerTimeout);
    auto [writeError, written] = co_await bhttp::async_write(stream, request, kTuple);
    if (writeError) {
        tls::fail(writeError, ClientError::Kind::Connect, "Sending the request to " + where);
    }

    beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::buffer_body> parser;
    // The caller decides how much it takes.
    parser.body_limit(boost::none);
    auto [headerError, headerBytes] =
        co_await bhttp::async_read_header(stream, buffer, parser, kTuple);
    if (headerError) {
        tls::fail(headerError, ClientError::Kind::Protocol, "Waiting for the answer of " + where);
    }
    DownloadHead head;
    head.status = static_cast<int>(parser.get().result_int());
    if (const auto length = parser.content_length()) {
        head.contentLength = *length;
    }
    if (!onHead(head)) {
        transport.close();
        co_return head;
    }

    // Pieces are gathered until the buffer is full (a TLS record is at most 16 KiB), so the
    // handler, and the file writes behind it, run once per 64 KiB.
    const auto chunk = std::make_unique<char[]>(kChunkSize);
    while (!parser.is_done()) {
        auto& body = parser.get().body();
        body.data = chunk.get();
        body.size = kChunkSize;
        // One deadline per piece: re-arming the timer for every record costs more than the
        // record's decryption.
        transport.expires_after(limits.inactivityTimeout);
        while (!parser.is_done() && body.size > 0) {
            auto [readError, readBytes] =
                co_await bhttp::async_read_some(stream, buffer, parser, kTuple);
            // need_buffer only says the chunk buffer is full.
            if (readError && readError != bhttp::error::need_buffer) {
                tls::fail(readError, ClientError::Kind::Protocol, "Reading the answer of " + where);
            }
        }
        const std::size_t received = kChunkSize - body.size;
        if (received > 0) {
            onChunk(std::span<const char>(chunk.get(), received));
        }
    }
    transport.close();
    co_return head;
}

}  // namespace tessaran::http
