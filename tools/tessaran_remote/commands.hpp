#pragma once

#include "tools/tessaran_remote/cli_arguments.hpp"

#include <boost/asio/awaitable.hpp>

#include <iosfwd>

namespace tessaran::remote {

struct Console {
    std::ostream* out;
    std::ostream* err;
};

// Runs one parsed command and yields its exit code. Failures are thrown with a message meant for
// the user; the caller prints it.
boost::asio::awaitable<int> runCommand(Arguments args, Console console);

// The host command: this PC's pairing code and the approval of waiting phones.
boost::asio::awaitable<int> runHost(Arguments args, Console console);

}  // namespace tessaran::remote
