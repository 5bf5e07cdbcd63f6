/*
 * Drops the program name and returns runHost's result as the exit code.
 */
#include "host/host_run.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return tessaran::host::runHost(std::vector<std::string>(argv + 1, argv + argc));
}
