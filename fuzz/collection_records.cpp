// mode-upsert/ data as the route takes it: base64url text, then the collection's JSON, then the
// checks and the save into agent.json (a temporary configuration folder with two library
// items), read back as the modes route answers.
#include "app/core/errors.hpp"
#include "app/library/collection_store.hpp"
#include "app/library/launch_item.hpp"
#include "app/library/launch_library.hpp"
#include "app/routing/route_answers.hpp"
#include "app/store/config_store.hpp"
#include "fuzz/run_awaitable.hpp"
#include "fuzz/temp_folder.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace tessaran;

struct Harness {
    boost::asio::io_context io;
    agent::ConfigStore config{fuzz::processTempFolder()};
    Json start = Json::object();

    Harness() {
        std::vector<actions::LaunchItem> items(2);
        items[0].id = "0123456789ab";
        items[0].name = "Editor";
        items[0].paths = {"/usr/bin/editor"};
        items[1].id = "ba9876543210";
        items[1].name = "Game";
        items[1].paths = {"steam://rungameid/10"};
        actions::putLaunchItems(start, items);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    const std::string route(reinterpret_cast<const char*>(data), size);
    const auto text = agent::decodeRouteText(route);
    if (!text) {
        return 0;
    }
    std::optional<actions::LaunchProfile> profile;
    try {
        profile = actions::modeFromRouteText(*text);
    } catch (const FormatError&) {
        return 0;
    } catch (const StoredTypeError&) {
        return 0;
    }
    harness.config.writeConfig(harness.start);
    try {
        fuzz::runAwaitable(harness.io, actions::upsertMode(harness.config, *profile));
    } catch (const FormatError&) {
        return 0;
    }
    // What was saved reads back as the same collection, and the answer is JSON.
    const auto modes = actions::readModes(harness.config);
    if (modes.size() != 1 || modes[0].id != profile->id) {
        std::abort();
    }
    agent::jsonAnswer(actions::modesAnswer(modes));
    return 0;
}
