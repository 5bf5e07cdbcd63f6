#pragma once

#if defined(_WIN32)
#define TESSARAN_APP_EXPORT extern "C" __declspec(dllexport)
#else
#define TESSARAN_APP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Entry point of the application module: the command-line arguments after the program name.
TESSARAN_APP_EXPORT int tessaran_app_main(int argc, const char* const* argv);
