/*
 * Picks the icon extractor at compile time; only the Windows one uses the process runner.
 */
#include "app/actions/icon_extractor.hpp"

namespace tessaran::actions {

std::unique_ptr<IconExtractor> makeSystemIconExtractor(platform::ProcessRunner& runner) {
#ifdef _WIN32
    return makePowerShellIconExtractor(runner);
#else
    (void)runner;
    return makeDesktopEntryIconExtractor(processEnvironment(), localFileSystem());
#endif
}

}  // namespace tessaran::actions
