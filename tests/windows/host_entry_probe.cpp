// Stands in for the host's role logic behind the real Windows GUI entry (host/main_windows.cpp):
// reports the apartment of the main thread and the arguments it was given, each as hexadecimal
// UTF-8, on standard output, writes one line through the standard error stream and one through
// the Win32 standard output handle, and exits with 5.
#include "host/host_run.hpp"

#include <windows.h>

#include <objbase.h>

#include <cstdio>

namespace tessaran::host {

int runHost(std::vector<std::string> arguments) {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const bool sta = SUCCEEDED(::CoGetApartmentType(&type, &qualifier)) &&
                     (type == APTTYPE_STA || type == APTTYPE_MAINSTA);
    std::printf("apartment %s\n", sta ? "single-threaded" : "other");
    for (const auto& argument : arguments) {
        std::printf("arg ");
        for (const unsigned char c : argument) {
            std::printf("%02x", c);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
    std::fprintf(stderr, "probe error output\n");
    const char line[] = "probe handle output\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof line - 1, &written, nullptr);
    return 5;
}

}  // namespace tessaran::host
