/*
 * Protects secrets by running short PowerShell scripts through the process runner. Each call
 * starts one process, feeds it the value on standard input and takes the trimmed standard output
 * as the result. The scripts and the C++ side must agree on which direction carries base64: the
 * input when protecting, the output when unprotecting.
 */
#include "app/core/base64.hpp"
#include "app/core/text.hpp"
#include "app/platform/secret_protector.hpp"

#include <stdexcept>

namespace tessaran::platform {
namespace {

// The clear text crosses the pipes only as base64 of its UTF-8 bytes, in both directions, so the
// console code page PowerShell reads and writes in never touches it. The protected form is the
// secure-string export as before, so values stored earlier still read.
constexpr const char* kProtectScript =
    "$encoded = [Console]::In.ReadToEnd()\n"
    "$plain = [Text.Encoding]::UTF8.GetString([Convert]::FromBase64String($encoded.Trim()))\n"
    "$secure = ConvertTo-SecureString -String $plain -AsPlainText -Force\n"
    "ConvertFrom-SecureString -SecureString $secure";

// The BSTR is unmanaged memory holding the clear text, so the inner finally zeroes and frees it
// even if the copy fails. Exit code 1 is what unprotect turns into an empty result.
constexpr const char* kUnprotectScript =
    "$encrypted = [Console]::In.ReadToEnd()\n"
    "try {\n"
    "  $secure = ConvertTo-SecureString -String $encrypted.Trim()\n"
    "  $ptr = [Runtime.InteropServices.Marshal]::SecureStringToBSTR($secure)\n"
    "  try { $plain = [Runtime.InteropServices.Marshal]::PtrToStringBSTR($ptr) }\n"
    "  finally { [Runtime.InteropServices.Marshal]::ZeroFreeBSTR($ptr) }\n"
    "  [Convert]::ToBase64String([Text.Encoding]::UTF8.GetBytes($plain))\n"
    "} catch { exit 1 }";

ProcessSpec powershell(const char* script, std::string input) {
    ProcessSpec spec;
    spec.program = "powershell.exe";
    // Without -NoProfile, a profile script could print into the output that is read as the result;
    // -NonInteractive keeps PowerShell from waiting at a prompt.
    spec.args = {"-NoProfile", "-NonInteractive", "-Command", script};
    spec.standardInput = std::move(input);
    return spec;
}

class PowerShellSecretProtector final : public SecretProtector {
public:
    explicit PowerShellSecretProtector(ProcessRunner& runner) : runner_(runner) {}

    boost::asio::awaitable<std::string> protect(std::string clear) override {
        auto result = co_await runner_.run(powershell(kProtectScript, base64::encode(clear)));
        auto protectedForm = text::trim(result.output);
        // Empty output counts as a failure even with exit code 0, so an empty protected form is
        // never returned.
        if (result.exitCode != 0 || protectedForm.empty()) {
            throw std::runtime_error("Could not protect the pairing key: " + result.errorOutput);
        }
        co_return protectedForm;
    }

    boost::asio::awaitable<std::optional<std::string>> unprotect(
        std::string protectedForm) override {
        auto result = co_await runner_.run(powershell(kUnprotectScript, std::move(protectedForm)));
        if (result.exitCode != 0) {
            co_return std::nullopt;
        }
        co_return base64::decode(text::trim(result.output));
    }

private:
    // Not owned: the runner must outlive this object and its pending calls.
    ProcessRunner& runner_;
};

}  // namespace

std::unique_ptr<SecretProtector> makePowerShellSecretProtector(ProcessRunner& runner) {
    return std::make_unique<PowerShellSecretProtector>(runner);
}

}  // namespace tessaran::platform
