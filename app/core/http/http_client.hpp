#pragma once

#include "app/core/http/http_message.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace tessaran::http {

struct ClientRequest {
    std::string method = "POST";
    std::string target = "/";
    HeaderList headers;
    std::string body;
};

struct ClientResponse {
    int status = 0;
    HeaderList headers;  // names in lower case
    std::string body;

    std::string_view header(std::string_view lowerName) const;
};

// Failures of the transport; an answer with any status is not a failure.
class ClientError : public std::runtime_error {
public:
    // Tls: the handshake failed or the peer's certificate was refused.
    enum class Kind { Connect, Timeout, Protocol, Tls };
    ClientError(Kind kind, const std::string& message, std::string systemMessage = {})
        : std::runtime_error(message), kind_(kind), systemMessage_(std::move(systemMessage)) {}
    Kind kind() const { return kind_; }
    // The operating system's own text for the failure, when it gave one.
    const std::string& systemMessage() const { return systemMessage_; }

private:
    Kind kind_;
    std::string systemMessage_;
};

// Throws ClientError: Timeout for a timed-out operation, otherwise whenNotTimeout.
[[noreturn]] void fail(const boost::system::error_code& ec, ClientError::Kind whenNotTimeout,
                       const std::string& what);

struct ClientLimits {
    std::chrono::milliseconds connectTimeout{3'000};
    // Whole exchange, connecting included.
    std::chrono::milliseconds totalTimeout{8'000};
    std::size_t bodyLimit = 8 * 1024 * 1024;
};

// One plain HTTP/1.1 connection that can carry several requests in turn (keep-alive).
class Connection {
public:
    explicit Connection(boost::asio::any_io_executor executor);
    ~Connection();
    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;

    boost::asio::awaitable<void> connect(std::string host, unsigned short port,
                                         std::chrono::milliseconds timeout);
    boost::asio::awaitable<ClientResponse> send(ClientRequest request,
                                                std::chrono::milliseconds timeout,
                                                std::size_t bodyLimit = 8 * 1024 * 1024);
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Connects, sends one request, reads the answer and closes; the limits cover the whole exchange.
boost::asio::awaitable<ClientResponse> fetch(std::string host, unsigned short port,
                                             ClientRequest request, ClientLimits limits = {});

}  // namespace tessaran::http
