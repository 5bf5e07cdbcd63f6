#pragma once

#if defined(_WIN32)
#define TESSARAN_WINDOW_EXPORT extern "C" __declspec(dllexport)
#else
#define TESSARAN_WINDOW_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Entry point of the window module: the command-line arguments after the program name. Returns
// 0 when the window has been closed, 1 when it could not be created.
TESSARAN_WINDOW_EXPORT int tessaran_window_main(int argc, const char* const* argv);
