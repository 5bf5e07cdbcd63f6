#pragma once

#include "app/core/http/http_client.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tessaran::http {

struct DownloadLimits {
    // Name lookup, TCP connection and TLS handshake together.
    std::chrono::milliseconds connectTimeout{15'000};
    // From sending the request until the whole response header has arrived.
    std::chrono::milliseconds answerTimeout{30'000};
    // The longest wait for the next piece (up to 64 KiB) of the body.
    std::chrono::milliseconds inactivityTimeout{30'000};
};

struct DownloadHead {
    int status = 0;
    // The stated Content-Length; nothing for a chunked or close-delimited body.
    std::optional<std::uint64_t> contentLength;
};

// Told the head before any of the body is read; false ends the download there.
using DownloadHeadHandler = std::function<bool(const DownloadHead&)>;
// Each piece of the body as it arrives, at most 64 KiB; valid only during the call.
using DownloadChunkHandler = std::function<void(std::span<const char>)>;

// A GET of an absolute https URL over the same verified TLS as fetchHttps, with the body streamed
// through a fixed buffer so memory stays flat whatever its size. Redirects are never followed.
// The connection is closed in every case. Transport failures (and a refused URL) throw
// ClientError as fetchHttps does; a body that stalls longer than the inactivity limit throws
// ClientError Timeout. What the handlers throw passes through unchanged.
boost::asio::awaitable<DownloadHead> downloadHttps(std::string url, DownloadHeadHandler onHead,
                                                   DownloadChunkHandler onChunk,
                                                   DownloadLimits limits = {});

}  // namespace tessaran::http
