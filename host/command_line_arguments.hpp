#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaran::host {

// UTF-16 text as UTF-8; empty when it is not valid UTF-16 (an unpaired surrogate).
std::string utf8FromUtf16(std::wstring_view text);

// The arguments after the program name of a whole Windows command line (as GetCommandLineW gives
// it), split by the system's standard rules (CommandLineToArgvW) and each converted to UTF-8 as
// above.
std::vector<std::string> commandLineArguments(const wchar_t* commandLine);

}  // namespace tessaran::host
