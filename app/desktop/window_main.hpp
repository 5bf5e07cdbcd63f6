#pragma once

#if defined(_WIN32)
#define TESSARAN_WINDOW_EXPORT extern "C" __declspec(dllexport)
#else
#define TESSARAN_WINDOW_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#include <cstdint>

// Entry point of the window module (platform::ModuleEntry): the command-line arguments after the
// program name, and the end of the agent copy's head start, before which the window does not look
// for its agent. Returns 0 when the window has been closed, 1 when it could not be created.
TESSARAN_WINDOW_EXPORT int tessaran_window_main(int argc, const char* const* argv,
                                                std::int64_t agentHeadStartEnd);
