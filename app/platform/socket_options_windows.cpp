/*
 * Sets SO_EXCLUSIVEADDRUSE on TCP listeners and UDP sockets through one shared helper, so that no
 * other socket can bind the same address and port, even with SO_REUSEADDR. The option has to be
 * set before bind.
 */
#include "app/platform/socket_options.hpp"

#include <winsock2.h>

namespace tessaran::platform {

namespace {

boost::system::error_code claimExclusively(SOCKET socket) {
    BOOL on = TRUE;
    if (::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0) {
        return {::WSAGetLastError(), boost::system::system_category()};
    }
    return {};
}

}  // namespace

boost::system::error_code makeListenerExclusive(
    boost::asio::ip::tcp::acceptor::native_handle_type socket) {
    return claimExclusively(socket);
}

boost::system::error_code makeDatagramPortExclusive(
    boost::asio::ip::udp::socket::native_handle_type socket) {
    return claimExclusively(socket);
}

}  // namespace tessaran::platform
