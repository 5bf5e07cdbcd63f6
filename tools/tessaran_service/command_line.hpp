#pragma once

#include "tools/tessaran_service/service_options.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace tessaran::service {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    ServiceOptions options;
    bool help = false;
    // One line for each development switch that is on.
    std::vector<std::string> warnings;
};

// Reads the named files too (certificate, key, manifest, Firebase certificates). Throws
// UsageError with a sentence for anything missing, unknown or unreadable.
CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string usageText();

}  // namespace tessaran::service
