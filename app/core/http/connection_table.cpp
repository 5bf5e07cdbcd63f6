/*
 * Keeps open connections within a cap per peer address and a cap overall by closing idle ones.
 * Each tracked connection stores its own positions in all_ and in its peer's list, so idle() and
 * remove() need no search. It must therefore be removed before it is destroyed, and its peer()
 * must not change while it is tracked.
 */
#include "app/core/http/connection_table.hpp"

#include <algorithm>

namespace tessaran::http {

ConnectionTable::ConnectionTable(std::size_t perPeer, std::size_t total)
    : perPeer_(std::max<std::size_t>(perPeer, 1)), total_(std::max<std::size_t>(total, 1)) {}

bool ConnectionTable::admit(ServerConnection& connection) {
    const auto peer = byPeer_.find(connection.peer());
    if (peer != byPeer_.end() && peer->second.size() >= perPeer_ &&
        !closeOldestIdle(peer->second)) {
        return false;
    }
    // A connection closed for the peer cap has already brought all_ below total_, so one admission
    // closes at most one.
    if (all_.size() >= total_ && !closeOldestIdle(all_)) {
        return false;
    }
    auto& tracking = connection.tracking;
    // Looked up afresh, because making room may have erased this peer's list and the iterator
    // above with it.
    auto& peerList = byPeer_[connection.peer()];
    tracking.inAll = all_.insert(all_.end(), &connection);
    tracking.inPeer = peerList.insert(peerList.end(), &connection);
    tracking.tracked = true;
    tracking.busy = false;
    return true;
}

void ConnectionTable::busy(ServerConnection& connection) {
    connection.tracking.busy = true;
}

void ConnectionTable::idle(ServerConnection& connection) {
    auto& tracking = connection.tracking;
    tracking.busy = false;
    if (!tracking.tracked) {
        return;
    }
    // Splicing moves the node and keeps the stored iterator valid.
    all_.splice(all_.end(), all_, tracking.inAll);
    auto& peerList = byPeer_.at(connection.peer());
    peerList.splice(peerList.end(), peerList, tracking.inPeer);
}

void ConnectionTable::remove(ServerConnection& connection) {
    auto& tracking = connection.tracking;
    if (!tracking.tracked) {
        return;
    }
    tracking.tracked = false;
    all_.erase(tracking.inAll);
    const auto peer = byPeer_.find(connection.peer());
    peer->second.erase(tracking.inPeer);
    if (peer->second.empty()) {
        byPeer_.erase(peer);
    }
}

bool ConnectionTable::closeOldestIdle(const List& list) {
    const auto oldest = std::find_if(list.begin(), list.end(),
                                     [](const ServerConnection* c) { return !c->tracking.busy; });
    if (oldest == list.end()) {
        return false;
    }
    // The reference is taken first because remove() frees the list node and perhaps the list
    // itself. As removal comes before closing, a remove() reached from close() does nothing.
    ServerConnection& victim = **oldest;
    remove(victim);
    victim.close();
    return true;
}

}  // namespace tessaran::http
