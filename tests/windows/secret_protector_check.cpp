// The PowerShell secret protector with the system's process runner and a stand-in for
// powershell.exe first on the search path. The stand-in does what the scripts do with text:
// standard input is read in the console's code page, and the script decides whether it is
// base64 of UTF-8; the protected form is hexadecimal like a secure-string export. Text beyond
// ASCII must come back as it went in.
#include "app/core/base64.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/secret_protector.hpp"
#include "check_report.hpp"

#include <windows.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;

// Put before the hexadecimal text when protecting and demanded again when unprotecting. The checks
// in main also look for it, to see that the stored form is the export and not the clear text.
constexpr std::string_view kPrefix = "01000000";

// Measures first, then fills. With flags 0, bytes that are invalid in the code page are replaced
// instead of making the call fail, so a wrong code page shows up as changed text.
std::wstring widen(std::string_view text, UINT codePage) {
    const int size =
        ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(),
                          size);
    return out;
}

std::string narrow(std::wstring_view text, UINT codePage) {
    const int size = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

// Removes the line end that a writer puts after the text. For " ab\r\n" first is 1 and last is 2,
// so two characters are kept; text of nothing but blanks gives an empty string.
std::wstring trimmed(std::wstring text) {
    const auto first = text.find_first_not_of(L" \t\r\n");
    const auto last = text.find_last_not_of(L" \t\r\n");
    return first == std::wstring::npos ? std::wstring() : text.substr(first, last - first + 1);
}

void writeOut(const std::string& bytes) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
                &written, nullptr);
}

// powershell.exe's part: text in and out through the console's code page, as PowerShell's
// [Console]::In and its output do when redirected.
int actAsPowerShell(int argc, char** argv) {
    // The script is expected as the fourth argument, after three options. Without it the string
    // stays empty and the input is handled as something to unprotect.
    const std::string script = argc > 4 ? argv[4] : "";
    std::string input;
    char chunk[4096];
    DWORD read = 0;
    // Ends when the writer closes the pipe, which makes ReadFile fail, or when a read yields no
    // bytes.
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), chunk, sizeof chunk, &read, nullptr) &&
           read > 0) {
        input.append(chunk, read);
    }
    // Decoded as OEM text whatever was sent. Raw UTF-8 beyond ASCII is garbled here, the two bytes
    // of "\xc3\xa9" becoming two characters, while base64 is plain ASCII and passes unharmed.
    const std::wstring text = trimmed(widen(input, ::GetOEMCP()));
    const UINT console = ::GetOEMCP();
    // The direction is chosen by what the script says, so these search strings have to stay in
    // step with the scripts the protector sends.
    if (script.find("ConvertFrom-SecureString -SecureString") != std::string::npos) {
        std::wstring plain = text;
        if (script.find("FromBase64String") != std::string::npos) {
            const auto bytes = tessaran::base64::decode(narrow(text, CP_UTF8));
            if (!bytes) {
                return 1;
            }
            plain = widen(*bytes, CP_UTF8);
        }
        std::string exported(kPrefix);
        char digits[5];
        for (const wchar_t unit : plain) {
            // Four digits for each UTF-16 unit: "Jos\xc3\xa9" becomes the prefix followed by 004a
            // 006f 0073 00e9. The buffer has room for the four digits and the null.
            std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(unit));
            exported += digits;
        }
        writeOut(exported + "\r\n");
        return 0;
    }
    const std::string hex = narrow(text, CP_UTF8);
    // After the prefix only whole groups of four digits are accepted, as the loop below reads four
    // at a time. The prefix alone is valid and stands for empty text.
    if (!hex.starts_with(kPrefix) || (hex.size() - kPrefix.size()) % 4 != 0) {
        return 1;
    }
    std::wstring plain;
    for (std::size_t at = kPrefix.size(); at < hex.size(); at += 4) {
        plain.push_back(static_cast<wchar_t>(std::stoul(hex.substr(at, 4), nullptr, 16)));
    }
    // Base64 carries the UTF-8 bytes through the console unchanged. The other branch writes in the
    // console's code page, where characters it lacks are lost.
    if (script.find("ToBase64String") != std::string::npos) {
        writeOut(tessaran::base64::encode(narrow(plain, CP_UTF8)) + "\r\n");
    } else {
        writeOut(narrow(plain, console) + "\r\n");
    }
    return 0;
}

// Blocks until the work is done. A failure gives an empty result and its message in error, so the
// caller can report it and go on with the next text.
template <typename T>
std::optional<T> await(asio::awaitable<T> work, std::string& error) {
    asio::io_context io;
    std::optional<T> result;
    asio::co_spawn(io, std::move(work), [&](std::exception_ptr e, T value) {
        if (e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                error = x.what();
            }
        } else {
            result = std::move(value);
        }
    });
    io.run();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path selfPath(std::wstring(self, length));
    // One executable plays both parts and tells them apart by its own file name. The test has to
    // come first, or the copy started as powershell.exe would run the checks and start further
    // copies.
    if (_wcsicmp(selfPath.filename().c_str(), L"powershell.exe") == 0) {
        return actAsPowerShell(argc, argv);
    }
    CheckReport report("secret protector");
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // The process id gives each run a folder of its own.
    const fs::path bin =
        fs::path(temp) / (L"tessaran-powershell-" + std::to_wstring(::GetCurrentProcessId()));
    fs::create_directories(bin);
    report.check("the stand-in is in place",
                 ::CopyFileW(self, (bin / L"powershell.exe").c_str(), FALSE));
    wchar_t path[32767];
    // The folder goes in front of the existing PATH, so the search meets the copy before the real
    // powershell.exe. This has to happen before the protector starts anything.
    const DWORD pathLength = ::GetEnvironmentVariableW(L"PATH", path, 32767);
    ::SetEnvironmentVariableW(L"PATH",
                              (bin.wstring() + L";" + std::wstring(path, pathLength)).c_str());

    // The protector is built on the runner, so the runner is declared first and destroyed last.
    auto runner = tessaran::platform::makeSystemProcessRunner();
    auto protector = tessaran::platform::makePowerShellSecretProtector(*runner);
    // Two texts with Western accents, one that adds characters Western OEM code pages lack, and a
    // plain ASCII one that should come through either way.
    const char* const texts[] = {
        "Jos\xc3\xa9",
        "zo\xc3\xab.m\xc3\xbcller@ex\xc3\xa4mple.de",
        "J\xc3\xbcrgen Gro\xc3\x9f \xe5\x90\x8d\xe5\x89\x8d",
        "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0",
    };
    for (const std::string text : texts) {
        std::string error;
        const auto stored = await(protector->protect(text), error);
        report.check("\"" + text + "\" is protected", stored.has_value(), error);
        if (!stored) {
            continue;
        }
        report.check("\"" + text + "\" is stored as the export", stored->starts_with(kPrefix),
                     *stored);
        const auto clear = await(protector->unprotect(*stored), error);
        // Two layers may be empty: the outer one when the call threw, the inner one when unprotect
        // yielded no text. Both must hold something before the bytes are compared.
        const bool same = clear && *clear && **clear == text;
        report.check("\"" + text + "\" comes back unchanged", same,
                     clear && *clear ? **clear : "nothing " + error);
    }
    std::error_code ignored;
    // The error code keeps a file still in use from throwing here and hiding the report.
    fs::remove_all(bin, ignored);
    return report.finish();
}
