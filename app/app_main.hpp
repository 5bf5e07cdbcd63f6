#pragma once

#if defined(_WIN32)
#define TESSARAN_APP_EXPORT extern "C" __declspec(dllexport)
#else
#define TESSARAN_APP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#include <cstdint>

// Entry point of the application module (platform::ModuleEntry): the command-line arguments after
// the program name, and the end of the agent copy's head start, which the window waits out before
// it first looks for its agent.
TESSARAN_APP_EXPORT int tessaran_app_main(int argc, const char* const* argv,
                                          std::int64_t agentHeadStartEnd);
