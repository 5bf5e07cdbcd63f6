#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace tessaran::platform {

// Makes a listening socket refuse any second listener on its port, in this or another process.
// Windows: SO_EXCLUSIVEADDRUSE. Linux: SO_REUSEADDR, which lets the agent rebind while old
// connections linger in TIME_WAIT but still refuses a second listener.
boost::system::error_code makeListenerExclusive(
    boost::asio::ip::tcp::acceptor::native_handle_type socket);

}  // namespace tessaran::platform
