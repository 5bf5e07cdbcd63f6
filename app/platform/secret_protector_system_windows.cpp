/*
 * Selects the PowerShell protector, which runs its scripts through the given runner.
 */
#include "app/platform/secret_protector.hpp"

namespace tessaran::platform {

std::unique_ptr<SecretProtector> makeSystemSecretProtector(ProcessRunner& runner) {
    return makePowerShellSecretProtector(runner);
}

}  // namespace tessaran::platform
