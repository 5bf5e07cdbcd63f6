#include "app/platform/socket_options.hpp"

#include <winsock2.h>

namespace tessaran::platform {

boost::system::error_code makeListenerExclusive(
    boost::asio::ip::tcp::acceptor::native_handle_type socket) {
    BOOL on = TRUE;
    if (::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0) {
        return {::WSAGetLastError(), boost::system::system_category()};
    }
    return {};
}

}  // namespace tessaran::platform
