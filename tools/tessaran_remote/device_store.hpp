#pragma once

#include "app/platform/secret_protector.hpp"
#include "app/relay/device.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tessaran::remote {

// Folder of this user's paired PCs. Windows: %APPDATA%\tessaran-remote. Elsewhere:
// $XDG_CONFIG_HOME/tessaran-remote, else ~/.config/tessaran-remote.
std::filesystem::path remoteConfigFolder();

// The protector of stored pairing keys: the user's DPAPI key on Windows; elsewhere a random key
// in $XDG_DATA_HOME/tessaran-remote/device.key (else ~/.local/share/...), kept apart from the
// devices file so that a copy of that file carries no usable key.
std::unique_ptr<platform::SecretProtector> makeDeviceSecretProtector(
    platform::ProcessRunner& runner);

// The paired PCs of this user in devices.json: {"devices":[...]} with each device's fields in
// the Device order and the pairing key only in protected form (secretProtected). The file is
// readable only by the user, in a folder only the user can open, and replaced as a whole.
class DeviceStore {
public:
    DeviceStore(std::filesystem::path folder, platform::SecretProtector& protector);

    std::filesystem::path file() const { return folder_ / "devices.json"; }

    // The stored devices in order, keys left empty. A missing file is an empty list; a file
    // that cannot be read as the list throws rather than being overwritten later.
    std::vector<relay::Device> list() const;

    // The named device, or the last one when the name is empty, with its pairing key.
    boost::asio::awaitable<relay::Device> open(std::string name) const;

    // Adds the device, or replaces the one of the same name; either way it becomes the last.
    boost::asio::awaitable<void> remember(relay::Device device) const;

    // Sets the stored address of the named device.
    void updateAddress(const std::string& name, const std::string& agentIp) const;

private:
    Json readAll() const;
    void writeAll(const Json& stored) const;

    std::filesystem::path folder_;
    platform::SecretProtector& protector_;
};

}  // namespace tessaran::remote
