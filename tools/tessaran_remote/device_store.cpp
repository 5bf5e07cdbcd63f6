/*
 * Keeps the paired PCs in one JSON file and turns its entries into relay::Device values. Every
 * operation reads and checks the whole file afresh, and the changing ones edit that JSON and write
 * it all back, so fields this code does not know survive in the entries it leaves alone. The order
 * of entries carries meaning: the last is the default. Pairing keys pass through the protector on
 * the way in and out, and only open returns one in plain form.
 */
#include "tools/tessaran_remote/device_store.hpp"

#include "app/core/errors.hpp"
#include "app/core/json_read.hpp"
#include "app/platform/durable_file.hpp"
#include "app/platform/paths.hpp"
#include "app/platform/replace_file.hpp"

namespace tessaran::remote {
namespace {

constexpr const char* kFolderName = "tessaran-remote";

[[noreturn]] void damaged(const std::filesystem::path& file) {
    throw StoredTypeError("The list of paired PCs in " + file.string() +
                          " is damaged; move it away and pair again.");
}

// A field without a value becomes an empty string, which callers treat as not set. A value of
// another type throws an error that names the field.
std::string storedText(const Json& entry, const char* key) {
    return json::optionalText(
               entry, key,
               [&] {
                   return StoredTypeError(std::string("The stored field ") + key + " is not text.");
               })
        .value_or("");
}

// Leaves the secret unset; open fills it in after unprotecting it.
relay::Device deviceOf(const Json& entry) {
    relay::Device device;
    device.name = storedText(entry, "name");
    device.agentIp = storedText(entry, "agentIp");
    device.broadcast = storedText(entry, "broadcast");
    device.mac = storedText(entry, "mac");
    device.remoteRelayUrl = storedText(entry, "remoteRelayUrl");
    if (const auto it = entry.find("shutdownDelaySeconds"); it != entry.end()) {
        // A fraction such as 2.5 is refused too, as get<int> would silently cut it to 2. A missing
        // field keeps the default of Device.
        if (!it->is_number_integer()) {
            throw StoredTypeError("The stored field shutdownDelaySeconds is not a number.");
        }
        device.shutdownDelaySeconds = it->get<int>();
    }
    return device;
}

// Yields the first exact match, or end. The iterator points into the given array, so it is valid
// only until that array is changed.
Json::iterator findNamed(Json& devices, const std::string& name) {
    return std::find_if(devices.begin(), devices.end(),
                        [&](const Json& entry) { return storedText(entry, "name") == name; });
}

}  // namespace

std::filesystem::path remoteConfigFolder() {
    return platform::userConfigBase() / kFolderName;
}

std::unique_ptr<platform::SecretProtector> makeDeviceSecretProtector(
    [[maybe_unused]] platform::ProcessRunner& runner) {
#ifdef _WIN32
    return platform::makePowerShellSecretProtector(runner);
#else
    return platform::makeKeyFileSecretProtector(platform::userDataBase() / kFolderName /
                                                "device.key");
#endif
}

DeviceStore::DeviceStore(std::filesystem::path folder, platform::SecretProtector& protector)
    : folder_(std::move(folder)), protector_(protector) {}

Json DeviceStore::readAll() const {
    const auto text = platform::readFileIfExists(file());
    if (!text) {
        Json empty = Json::object();
        empty["devices"] = Json::array();
        return empty;
    }
    // With exceptions off, malformed text parses to a discarded value. That is not an object, so
    // the next check reports it as damaged.
    Json stored = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!stored.is_object() || !stored.contains("devices") || !stored["devices"].is_array()) {
        damaged(file());
    }
    for (const auto& entry : stored["devices"]) {
        if (!entry.is_object()) {
            damaged(file());
        }
    }
    return stored;
}

void DeviceStore::writeAll(const Json& stored) const {
    platform::createPrivateFolder(folder_);
    // Applied on every write, so a folder that already existed with wider permissions is narrowed
    // as well.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // A crash mid-write leaves the old list whole: the new one replaces it only once on disk.
    auto temporary = file();
    // The += appends without a path separator, giving devices.json.tmp beside the target rather
    // than a file beneath it.
    temporary += ".tmp";
    platform::replaceFile(file(), stored.dump(2) + "\n", temporary);
}

std::vector<relay::Device> DeviceStore::list() const {
    const Json stored = readAll();
    std::vector<relay::Device> devices;
    for (const auto& entry : stored.at("devices")) {
        devices.push_back(deviceOf(entry));
    }
    return devices;
}

boost::asio::awaitable<relay::Device> DeviceStore::open(std::string name) const {
    Json stored = readAll();
    Json& devices = stored["devices"];
    if (devices.empty()) {
        throw std::runtime_error("No PC is paired yet. Pair one with tessaran_remote pair.");
    }
    // std::prev needs at least one entry, which the check above ensures.
    const auto it = name.empty() ? std::prev(devices.end()) : findNamed(devices, name);
    if (it == devices.end()) {
        throw std::runtime_error("No paired PC is named \"" + name +
                                 "\". tessaran_remote devices lists them.");
    }
    relay::Device device = deviceOf(*it);
    const auto secret = co_await protector_.unprotect(storedText(*it, "secretProtected"));
    if (!secret || secret->empty()) {
        throw std::runtime_error("The stored key of \"" + device.name +
                                 "\" cannot be read on this account; pair the PC again.");
    }
    device.secret = *secret;
    co_return device;
}

boost::asio::awaitable<void> DeviceStore::remember(relay::Device device) const {
    // Protecting comes before reading because it may suspend. From the read to the write there is
    // no await, so no other coroutine on this thread can change the list in between.
    const std::string protectedSecret = co_await protector_.protect(device.secret);
    Json stored = readAll();
    Json& devices = stored["devices"];
    if (const auto it = findNamed(devices, device.name); it != devices.end()) {
        // Removing and appending moves the entry: with A, B, C stored, remembering A gives B, C, A
        // and makes A the default.
        devices.erase(it);
    }
    Json entry = device.toJson();
    // The plain key must be gone before the entry joins the list that is written to disk.
    entry.erase("secret");
    entry["secretProtected"] = protectedSecret;
    devices.push_back(std::move(entry));
    writeAll(stored);
}

// Edits the entry in place, so the order and with it the default PC stay as they were.
void DeviceStore::updateAddress(const std::string& name, const std::string& agentIp) const {
    Json stored = readAll();
    const auto it = findNamed(stored["devices"], name);
    if (it == stored["devices"].end()) {
        throw std::runtime_error("No paired PC is named \"" + name + "\".");
    }
    (*it)["agentIp"] = agentIp;
    writeAll(stored);
}

}  // namespace tessaran::remote
