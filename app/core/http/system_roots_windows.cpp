// Before OpenSSL, whose headers undo the names wincrypt.h defines as macros. wincrypt.h takes
// its types from windows.h, which has to come first.
#include <windows.h>

#include <wincrypt.h>

#include "app/core/http/system_roots.hpp"

#include <openssl/x509.h>

namespace tessaran::http::tls {

// OpenSSL does not read the Windows certificate store; copy its trusted roots in.
void addSystemRoots(SSL_CTX* context) {
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr) {
        return;
    }
    X509_STORE* trusted = SSL_CTX_get_cert_store(context);
    PCCERT_CONTEXT certificate = nullptr;
    while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
        const unsigned char* der = certificate->pbCertEncoded;
        if (X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(certificate->cbCertEncoded))) {
            X509_STORE_add_cert(trusted, x509);
            X509_free(x509);
        }
    }
    CertCloseStore(store, 0);
}

}  // namespace tessaran::http::tls
