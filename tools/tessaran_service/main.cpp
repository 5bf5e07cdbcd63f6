/*
 * Runs the product service as a process: reads the command line, starts the service on a
 * single-threaded event loop and stays in that loop until SIGINT or SIGTERM. The exit status is 2
 * for a bad command line, 1 for a failed start and 0 for help or an orderly end.
 */
#include "tools/tessaran_service/command_line.hpp"
#include "tools/tessaran_service/product_service.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <csignal>
#include <iostream>
#include <optional>

int main(int argc, char** argv) {
    using namespace tessaran::service;
    CommandLine commandLine;
    try {
        commandLine = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "tessaran_service: " << e.what() << "\nTry tessaran_service --help.\n";
        return 2;
    }
    if (commandLine.help) {
        std::cout << usageText();
        return 0;
    }
    for (const auto& warning : commandLine.warnings) {
        std::cerr << "tessaran_service: " << warning << "\n";
    }

    boost::asio::io_context io(1);
    // Optional, so that construction can fail inside the try while the service itself lives until
    // main returns.
    std::optional<ProductService> service;
    try {
        service.emplace(io.get_executor(), commandLine.options);
        service->start();
    } catch (const std::exception& e) {
        std::cerr << "tessaran_service: could not start: " << e.what() << "\n";
        return 1;
    }
    std::cout << "Listening on https://" << commandLine.options.host << ":" << service->port()
              << std::endl;

    // Idle keep-alive connections would hold the loop for their time-out; two seconds are
    // enough for the relay sockets' close frames.
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    boost::asio::steady_timer grace(io);
    // The handler runs on the loop's own thread, so stop() cannot interrupt a session halfway
    // through a step. io.stop() then makes run() return even with handlers still pending.
    signals.async_wait([&](const boost::system::error_code& error, int) {
        if (!error) {
            std::cerr << "tessaran_service: stopping\n";
            service->stop();
            grace.expires_after(std::chrono::seconds(2));
            grace.async_wait([&](const boost::system::error_code&) { io.stop(); });
        }
    });
    io.run();
    return 0;
}
