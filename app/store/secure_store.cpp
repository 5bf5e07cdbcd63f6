/*
 * Keeps protected strings in one JSON object on disk and rewrites the whole file for each change.
 * A read looks the entry up and has the protector decode it; a change loads, alters and replaces
 * the file while holding a lock. Nothing is cached between calls, so the file is the only state
 * that callers and processes share.
 */
#include "app/store/secure_store.hpp"

#include "app/core/crypto.hpp"
#include "app/core/json.hpp"
#include "app/platform/durable_file.hpp"
#include "app/platform/paths.hpp"
#include "app/platform/replace_file.hpp"

namespace tessaran::platform {
namespace {

// A damaged file reads as empty: the store holds only values that can be made again (a proof of
// verification, a sign-in), so losing them costs a sign-in, while refusing to work would not.
Json readEntries(const std::filesystem::path& file) {
    const auto bytes = readFileIfExists(file);
    if (!bytes) {
        return Json::object();
    }
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and so becomes an empty store.
    Json entries = Json::parse(*bytes, nullptr, false);
    return entries.is_object() ? entries : Json::object();
}

void writeEntries(const std::filesystem::path& file, const Json& entries) {
    createPrivateFolder(file.parent_path());
    auto temporary = file;
    temporary += ".tmp-" + crypto::toHex(crypto::randomBytes(6));
    replaceFile(file, entries.dump(), temporary);
}

}  // namespace

std::filesystem::path SecureStore::defaultFile() {
    return configFolder() / "secure-store.json";
}

// The lock has a file of its own, because a lock on the data file would stay with the old file
// once a replacement took its name.
std::filesystem::path SecureStore::lockFile() const {
    auto path = file_;
    path += ".lock";
    return path;
}

boost::asio::awaitable<platform::FileLock> SecureStore::lock() const {
    createPrivateFolder(file_.parent_path());
    co_return co_await agent::waitForFileLock(lockFile(), lockPolicy_,
                                              "Could not lock the secure store");
}

boost::asio::awaitable<std::optional<std::string>> SecureStore::read(std::string key) {
    const Json entries = readEntries(file_);
    const auto found = entries.find(key);
    if (found == entries.end() || !found->is_string()) {
        co_return std::nullopt;
    }
    co_return co_await protector_.unprotect(found->get<std::string>());
}

boost::asio::awaitable<void> SecureStore::write(std::string key, std::string value) {
    const std::string protectedForm = co_await protector_.protect(std::move(value));
    const auto held = co_await lock();
    // Loading must happen under the lock: two writers starting from the same copy would each drop
    // the key the other had just added.
    Json entries = readEntries(file_);
    entries[key] = protectedForm;
    writeEntries(file_, entries);
}

boost::asio::awaitable<void> SecureStore::remove(std::string key) {
    const auto held = co_await lock();
    Json entries = readEntries(file_);
    if (entries.erase(key) == 0) {
        co_return;
    }
    writeEntries(file_, entries);
}

}  // namespace tessaran::platform
