#pragma once

#include "app/core/http/server_connection.hpp"

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

namespace tessaran::http {

// The server's open connections, each list ordered from the longest idle to the most recently
// active. A new connection beyond the cap of its peer address, or beyond the cap on all
// connections, makes room by closing the oldest idle connection (of its own address for the
// first cap, of any address for the second); when every one of them is busy it is refused.
// Accepting never stops.
class ConnectionTable {
public:
    ConnectionTable(std::size_t perPeer, std::size_t total);
    ConnectionTable(const ConnectionTable&) = delete;
    ConnectionTable& operator=(const ConnectionTable&) = delete;

    // Tracks the connection, closing others to make room; false when it must be refused instead.
    bool admit(ServerConnection& connection);
    // A request's head is complete: the connection is not closed to make room until idle again.
    void busy(ServerConnection& connection);
    // The answer is out: the connection becomes the most recently active one.
    void idle(ServerConnection& connection);
    // Stops tracking; doing it again does nothing.
    void remove(ServerConnection& connection);

    std::size_t size() const { return all_.size(); }

private:
    using List = std::list<ServerConnection*>;

    // Closes and forgets the first idle connection of the list; false when all are busy.
    bool closeOldestIdle(const List& list);

    std::size_t perPeer_;
    std::size_t total_;
    List all_;
    std::unordered_map<std::string, List> byPeer_;
};

}  // namespace tessaran::http
