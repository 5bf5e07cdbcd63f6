#pragma once

#include "app/store/config_store.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace tessaran::agent {

// The PC name, MAC, broadcast and relay addresses that go into pairing offers: a copy of the
// stored object, or an empty one. Reads without the lock.
Json readPairingSettings(const ConfigStore& store);

// Replaces the stored object, under the configuration lock, with name, mac, broadcast and
// remoteRelayUrl in that order.
boost::asio::awaitable<void> savePairingSettings(const ConfigStore& store, std::string broadcast,
                                                 std::string mac, std::string name,
                                                 std::string remoteRelayUrl);

}  // namespace tessaran::agent
