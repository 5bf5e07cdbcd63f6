// How a streamed HTTPS body ends: by its length, its last chunk or the server's TLS close, and
// what a connection cut without that close does to each.
#include "app/core/http/https_download.hpp"
#include "support/async.hpp"
#include "support/test_download_service.hpp"

#include <gtest/gtest.h>

namespace tessaran::http {
namespace {

using namespace std::chrono_literals;
using Reply = test::TestDownloadService::Reply;

// What one download handed over: the head it returned, and the body put together again from the
// pieces its callback was given.
struct Received {
    DownloadHead head;
    std::string body;
    std::size_t pieces = 0;
    std::size_t largestPiece = 0;
};

struct HttpsDownloadTest : ::testing::Test {
    boost::asio::io_context io;
    test::TestDownloadService service{io, test::trustedTestCa().issue("IP:127.0.0.1")};

    // Each byte follows from its offset, starting 0, 131, 6. The first term alone repeats every
    // 256 bytes. The second adds one every 977 bytes, so neighbouring 64 KiB pieces differ and a
    // lost or swapped one shows.
    static std::string content(std::size_t size) {
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            text[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
        }
        return text;
    }

    Received download(Reply reply) {
        service.reply(std::move(reply));
        Received received;
        DownloadLimits limits;
        limits.connectTimeout = 2s;
        limits.answerTimeout = 2s;
        limits.inactivityTimeout = 2s;
        // The head is the result of the operation, while the body arrives through the callback.
        // The callback may hold a reference to the local object because the operation ends before
        // this function returns.
        received.head = test::runUntilDone(
            io,
            downloadHttps(
                service.url("/file.exe"), [](const DownloadHead&) { return true; },
                [&received](std::span<const char> piece) {
                    // The piece is a view of memory owned elsewhere, so its bytes are copied while
                    // the callback runs.
                    received.body.append(piece.data(), piece.size());
                    ++received.pieces;
                    received.largestPiece = std::max(received.largestPiece, piece.size());
                },
                limits),
            20s);
        return received;
    }
};

TEST_F(HttpsDownloadTest, EveryWayABodyCanEndGivesTheWholeBody) {
    // Many TLS records and socket reads, and not a multiple of the 64 KiB pieces.
    const std::string body = content(1024 * 1024 + 4099);
    struct Case {
        const char* name;
        bool chunked;
        bool closeDelimited;
    };
    for (const Case& c : {Case{"stated length", false, false}, Case{"chunked", true, false},
                          Case{"until the TLS close", false, true}}) {
        SCOPED_TRACE(c.name);
        Reply reply;
        reply.body = body;
        reply.chunked = c.chunked;
        reply.closeDelimited = c.closeDelimited;
        const Received received = download(reply);
        EXPECT_EQ(received.head.status, 200);
        // Only a body with a stated length has one to report; the other two endings leave it
        // empty.
        EXPECT_EQ(received.head.contentLength.has_value(), !c.chunked && !c.closeDelimited);
        // Compared inside EXPECT_TRUE so that a failure prints a byte count and not two bodies of
        // a megabyte each.
        EXPECT_TRUE(received.body == body) << received.body.size() << " bytes arrived";
        // Pieces are filled up to 64 KiB however the bytes were split into TLS records or chunks.
        EXPECT_EQ(received.largestPiece, 64u * 1024u);
        // Rounded up: 1,052,675 bytes make 16 full pieces and a last one of 4,099 bytes, so 17.
        EXPECT_EQ(received.pieces, (body.size() + 64 * 1024 - 1) / (64 * 1024));
    }
}

TEST_F(HttpsDownloadTest, AnEmptyBodyEndsAtOnce) {
    const Received received = download(Reply{});
    EXPECT_EQ(received.head.contentLength, 0u);
    // The piece callback does not run at all for an empty body; it gets no empty piece.
    EXPECT_EQ(received.pieces, 0u);
}

TEST_F(HttpsDownloadTest, AConnectionCutWithoutTheTlsCloseIsAFailure) {
    struct Case {
        const char* name;
        bool closeDelimited;
        // When set, replaces the true length in the head. The second case promises 200,000 bytes
        // and sends 150,000.
        std::optional<std::uint64_t> statedLength;
    };
    // A close-delimited body cut short looks complete to HTTP; only TLS can tell.
    for (const Case& c : {Case{"until the close", true, std::nullopt},
                          Case{"a longer stated length", false, 200'000}}) {
        SCOPED_TRACE(c.name);
        Reply reply;
        reply.body = content(150'000);
        reply.closeDelimited = c.closeDelimited;
        reply.statedLength = c.statedLength;
        reply.cutAtEnd = true;
        try {
            download(reply);
            ADD_FAILURE() << "the download succeeded";
        } catch (const ClientError& e) {
            EXPECT_EQ(e.kind(), ClientError::Kind::Protocol) << e.what();
            // This wording places the failure in the body, after the head was accepted. The
            // oversized header below fails with a different one.
            EXPECT_NE(std::string(e.what()).find("Reading the answer of 127.0.0.1:"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST_F(HttpsDownloadTest, AnOversizedHeaderIsRefused) {
    Reply reply;
    reply.headers.push_back({"X-Long", std::string(100'000, 'x')});
    try {
        download(reply);
        ADD_FAILURE() << "the download succeeded";
    } catch (const ClientError& e) {
        EXPECT_EQ(e.kind(), ClientError::Kind::Protocol) << e.what();
        // The head never becomes complete for the client, so the error names the wait for the
        // answer and not the reading of it.
        EXPECT_NE(std::string(e.what()).find("Waiting for the answer of"), std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace tessaran::http
