// Launch items as the library reads them from agent.json (the first part, a JSON object whose
// launchItems the library takes), and the id lists of launch-selected/ (the second part).
#include "app/core/errors.hpp"
#include "app/library/launch_item.hpp"
#include "app/library/launch_library.hpp"
#include "app/library/launcher.hpp"
#include "fuzz/fuzz_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaran;
    fuzz::FuzzInput input(data, size);
    const std::string stored = input.part();
    const std::string selected = input.rest();

    for (const auto& id : actions::selectedLaunchIds(selected)) {
        if (id.size() != 12 || id.find_first_not_of("0123456789abcdef") != std::string::npos) {
            std::abort();
        }
    }

    const Json config = Json::parse(stored, nullptr, /*allow_exceptions=*/false);
    if (!config.is_object()) {
        return 0;
    }
    std::vector<actions::LaunchItem> items;
    try {
        items = actions::launchItemsOf(config);
    } catch (const StoredTypeError&) {
        return 0;
    }
    for (const auto& item : items) {
        // An item read is written back unchanged, and its name key is taken as discovery does.
        if (actions::LaunchItem::fromJson(item.toJson()) != item) {
            std::abort();
        }
        actions::itemKey(item.name);
        actions::isUsefulAppName(item.name);
    }
    actions::mergeDiscovery(items, items);
    return 0;
}
