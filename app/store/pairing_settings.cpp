/*
 * Reads and replaces the pairingSettings object in the agent configuration.
 */
#include "app/store/pairing_settings.hpp"

namespace tessaran::agent {

Json readPairingSettings(const ConfigStore& store) {
    const Json config = store.readConfig();
    const auto it = config.find("pairingSettings");
    // A missing, null or otherwise non-object value reads as an empty object, so callers cannot
    // tell these cases apart.
    return it != config.end() && it->is_object() ? *it : Json::object();
}

boost::asio::awaitable<void> savePairingSettings(const ConfigStore& store, std::string broadcast,
                                                 std::string mac, std::string name,
                                                 std::string remoteRelayUrl) {
    Json settings = Json::object();
    settings["name"] = std::move(name);
    settings["mac"] = std::move(mac);
    settings["broadcast"] = std::move(broadcast);
    settings["remoteRelayUrl"] = std::move(remoteRelayUrl);
    co_await store.withConfigLock([&]() -> boost::asio::awaitable<void> {
        // Read inside the lock, because writeConfig replaces the whole file: values stored by
        // other writers are kept and only pairingSettings changes.
        Json config = store.readConfig();
        config["pairingSettings"] = settings;
        store.writeConfig(config);
        co_return;
    });
}

}  // namespace tessaran::agent
