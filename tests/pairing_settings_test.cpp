/*
 * Checks that saving pairing settings replaces the whole settings object in the config and keeps
 * the other keys, and that a missing or malformed object reads as an empty one.
 */
#include "app/store/pairing_settings.hpp"
#include "support/async.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace tessaran::agent {
namespace {

TEST(PairingSettings, SavedInOrderBesideEverythingElseAndReadBack) {
    test::TempDir dir;
    ConfigStore store(dir / "Tessaran");
    boost::asio::io_context io;
    EXPECT_EQ(readPairingSettings(store), Json::object());

    store.writeConfig(
        Json::parse(R"({"secretProtected":"p","pairingSettings":{"name":"old","extra":1}})"));
    test::runUntilDone(io, savePairingSettings(store, "192.168.1.255", "AA:BB:CC:DD:EE:FF",
                                               "Desk PC", "wss://relay.example"));
    // Raw file text is compared, so the field order counts too; `extra` is gone because the old
    // object is replaced, not merged.
    EXPECT_EQ(
        test::readFile(store.configFile()),
        R"({"secretProtected":"p","pairingSettings":{"name":"Desk PC","mac":"AA:BB:CC:DD:EE:FF",)"
        R"("broadcast":"192.168.1.255","remoteRelayUrl":"wss://relay.example"}})");
    EXPECT_EQ(readPairingSettings(store)["name"], "Desk PC");

    store.writeConfig(Json::parse(R"({"pairingSettings":"not an object"})"));
    EXPECT_EQ(readPairingSettings(store), Json::object());
}

}  // namespace
}  // namespace tessaran::agent
