#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/system/error_code.hpp>

namespace tessaran::platform {

// Makes a listening socket refuse any second listener on its port, in this or another process.
// Windows: SO_EXCLUSIVEADDRUSE. Linux: SO_REUSEADDR, which lets the agent rebind while old
// connections linger in TIME_WAIT but still refuses a second listener.
boost::system::error_code makeListenerExclusive(
    boost::asio::ip::tcp::acceptor::native_handle_type socket);

// Makes an unbound datagram socket refuse any second socket on its port. Windows lets a later
// socket that asks for address reuse share the port unless it is claimed exclusively
// (SO_EXCLUSIVEADDRUSE). Elsewhere leaving reuse off is enough, and nothing is set.
boost::system::error_code makeDatagramPortExclusive(
    boost::asio::ip::udp::socket::native_handle_type socket);

}  // namespace tessaran::platform
