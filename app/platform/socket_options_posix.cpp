/*
 * Sets SO_REUSEADDR on a TCP listener and leaves a UDP socket as it is.
 */
#include "app/platform/socket_options.hpp"

#include <sys/socket.h>

#include <cerrno>

namespace tessaran::platform {

boost::system::error_code makeListenerExclusive(
    boost::asio::ip::tcp::acceptor::native_handle_type socket) {
    const int on = 1;
    // On Linux a listener can then bind despite old connections in TIME_WAIT.
    if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        return {errno, boost::system::system_category()};
    }
    return {};
}

boost::system::error_code makeDatagramPortExclusive(
    boost::asio::ip::udp::socket::native_handle_type) {
    return {};
}

}  // namespace tessaran::platform
