#pragma once

#include "app/library/launch_item.hpp"
#include "app/library/machine_view.hpp"

#include <boost/asio/awaitable.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaran::platform {
class ProcessRunner;
}

namespace tessaran::actions {

// Makes icons for launch items from their targets.
class IconExtractor {
public:
    virtual ~IconExtractor() = default;
    // Maps item ids to a Base64 PNG, or to the empty text when no icon could be made. Throws
    // when the extraction as a whole fails.
    virtual boost::asio::awaitable<std::map<std::string, std::string>> extractIcons(
        std::vector<LaunchItem> items) = 0;
};

// Windows: one PowerShell run per call that asks the shell for each target's icon.
std::unique_ptr<IconExtractor> makePowerShellIconExtractor(platform::ProcessRunner& runner);
// The PowerShell program that reads the request on standard input and prints the answer.
const std::string& iconScript();

// Linux: the PNG icon that a desktop entry names, from the icon theme folders.
std::unique_ptr<IconExtractor> makeDesktopEntryIconExtractor(
    Environment environment, std::shared_ptr<const FileSystemView> files);

// Icons larger than this are not worth sending to a phone.
inline constexpr std::uintmax_t kMaxIconFileBytes = 512 * 1024;

// The extractor of this platform.
std::unique_ptr<IconExtractor> makeSystemIconExtractor(platform::ProcessRunner& runner);

}  // namespace tessaran::actions
