#pragma once

#include <openssl/ssl.h>

namespace tessaran::http::tls {

// Adds the roots the system trusts that OpenSSL's default verify paths do not already hold.
void addSystemRoots(SSL_CTX* context);

}  // namespace tessaran::http::tls
