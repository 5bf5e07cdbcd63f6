/*
 * Selects the key-file protector, which needs no process runner, with the file from userKeyFile().
 */
#include "app/platform/paths.hpp"
#include "app/platform/secret_protector.hpp"

namespace tessaran::platform {

std::unique_ptr<SecretProtector> makeSystemSecretProtector(ProcessRunner&) {
    return makeKeyFileSecretProtector(userKeyFile());
}

}  // namespace tessaran::platform
