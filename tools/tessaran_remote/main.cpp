/*
 * Turns the command line into arguments, runs the chosen command as a coroutine on a
 * single-threaded io_context and returns its result as the exit code. Bad usage gives 2, whether
 * found while parsing or inside the command, and other exceptions from the command give 1.
 */
#include "tools/tessaran_remote/commands.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <iostream>

int main(int argc, char** argv) {
    using namespace tessaran::remote;
    Arguments args;
    try {
        args = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "tessaran_remote: " << e.what() << "\n";
        return 2;
    }
    boost::asio::io_context io(1);
    int exitCode = 1;
    boost::asio::co_spawn(io, runCommand(args, Console{&std::cout, &std::cerr}),
                          [&](std::exception_ptr error, int code) {
                              // When the coroutine threw, code carries no result, so the handlers
                              // below must replace it or a failure could exit with 0.
                              exitCode = code;
                              if (error) {
                                  try {
                                      std::rethrow_exception(error);
                                  } catch (const UsageError& e) {
                                      std::cerr << "tessaran_remote: " << e.what() << "\n";
                                      exitCode = 2;
                                  } catch (const std::exception& e) {
                                      std::cerr << "tessaran_remote: " << e.what() << "\n";
                                      exitCode = 1;
                                  }
                              }
                          });
    io.run();
    std::cout.flush();
    return exitCode;
}
