#include "app/core/http/system_roots.hpp"

namespace tessaran::http::tls {

// The default verify paths are the system's store here.
void addSystemRoots(SSL_CTX*) {}

}  // namespace tessaran::http::tls
