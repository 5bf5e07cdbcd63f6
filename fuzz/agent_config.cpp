// agent.json as the agent reads it at start and on every request, with any bytes in it: it is
// read, moved aside as corrupt, or refused with an error; the secret is read or made, and the
// library, collections, pairing settings and log are read from it. A JSON access the readers
// did not guard (nlohmann's own exceptions) counts as a fault.
#include "app/core/errors.hpp"
#include "app/library/collection_store.hpp"
#include "app/library/launch_library.hpp"
#include "app/platform/secret_protector.hpp"
#include "app/store/agent_log.hpp"
#include "app/store/config_store.hpp"
#include "app/store/pairing_settings.hpp"
#include "app/store/secrets.hpp"
#include "fuzz/run_awaitable.hpp"
#include "fuzz/temp_folder.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

using namespace tessaran;
namespace fs = std::filesystem;

struct Harness {
    boost::asio::io_context io;
    fs::path folder = fuzz::processTempFolder() / "config";
    std::unique_ptr<platform::SecretProtector> protector =
        platform::makeKeyFileSecretProtector(fuzz::processTempFolder() / "user.key");
};

template <typename Work>
void expectRefusalOnly(Work work) {
    try {
        work();
    } catch (const Json::exception& error) {
        std::cerr << "unguarded JSON access: " << error.what() << '\n';
        std::abort();
    } catch (const std::exception&) {
        // A refusal with a message, as the agent reports it.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    fs::create_directories(harness.folder);
    fuzz::emptyFolder(harness.folder);
    {
        std::ofstream out(harness.folder / "agent.json", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    agent::ConfigStore store(harness.folder);
    const Json config = store.readConfig();
    if (!config.is_object()) {
        std::abort();
    }
    // A file that is not a JSON object is moved aside, never lost.
    bool keptAside = false;
    for (const auto& entry : fs::directory_iterator(harness.folder)) {
        keptAside =
            keptAside || entry.path().filename().string().starts_with("agent.json.corrupt-");
    }
    const bool object =
        Json::parse(std::string(reinterpret_cast<const char*>(data), size), nullptr, false)
            .is_object();
    if (size > 0 && !object && !keptAside) {
        std::cerr << "an unreadable agent.json was not kept aside\n";
        std::abort();
    }

    expectRefusalOnly([&] { actions::launchItemsOf(config); });
    expectRefusalOnly([&] { actions::modesOf(config); });
    expectRefusalOnly([&] { agent::readPairingSettings(store); });
    agent::Secrets secrets(store, *harness.protector);
    expectRefusalOnly([&] { fuzz::runAwaitable(harness.io, secrets.readOrCreateSecret()); });
    expectRefusalOnly(
        [&] { fuzz::runAwaitable(harness.io, agent::appendLog(store, "INFO", "Fuzz entry")); });
    return 0;
}
