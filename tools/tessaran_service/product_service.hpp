#pragma once

#include "tools/tessaran_service/service_options.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <string>

namespace tessaran::service {

namespace detail {
struct ServiceState;
}

// The product service over HTTPS on one io_context thread: the account API, the browser pairing
// check, the update check and installer download, and the relay WebSocket at /connect. Each
// connection is its own session with a time limit on every read and write. State is kept in
// memory only.
class ProductService {
public:
    // Throws std::runtime_error for an unusable certificate or key.
    ProductService(boost::asio::any_io_executor executor, ServiceOptions options);
    ~ProductService();
    ProductService(const ProductService&) = delete;
    ProductService& operator=(const ProductService&) = delete;

    // Binds, loads the update release and starts accepting. Throws std::runtime_error (or
    // boost::system::system_error for the bind) when the service cannot start.
    void start();
    unsigned short port() const;
    // https://HOST:PORT as clients should use it.
    std::string baseUrl() const;
    // Stops accepting and closes every connection, relay WebSockets included.
    void stop();

private:
    std::shared_ptr<detail::ServiceState> state_;
};

}  // namespace tessaran::service
