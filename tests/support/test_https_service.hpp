/*
 * Builds throwaway certificates in memory with OpenSSL and serves canned answers over real TLS on
 * the loopback interface, so that tests can drive an HTTPS client without outside help. A test
 * authority issues a TlsIdentity, the service loads it, and an accept loop starts a separate
 * coroutine per connection that reads one request, records it and acts on the current mode. The
 * service object and its coroutines share one State through a shared_ptr, so the State outlives
 * whichever of them ends first. Nothing locks that State, so it has to be used from the thread
 * that runs the io_context, or while the context is not running. The trusted authority must exist
 * before the client's first request, because it announces itself through an environment variable.
 */
#pragma once

#include "app/core/http/http_message.hpp"
#include "app/core/http/https_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <unistd.h>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tessaran::test {

// A certificate and its private key, both PEM.
struct TlsIdentity {
    // Holds just the server's own certificate; the root that signed it is not appended, so the
    // client must already have that root.
    std::string certificatePem;
    std::string keyPem;
};

namespace tls_detail {

// One deleter for the OpenSSL types used here; the overload is picked by pointer type. It also
// frees them when check() throws half way through building a certificate.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Certificate = std::unique_ptr<X509, Free>;

// Turns an OpenSSL failure into an exception, so a broken setup stops the test with the name of
// the step instead of failing later in the handshake.
inline void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("Test certificate: ") + what + " failed.");
    }
}

inline Key newKey() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// Signs with issuerKey; a null issuer makes the certificate self-signed.
inline Certificate newCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer,
                                  EVP_PKEY* issuerKey,
                                  const std::vector<std::pair<int, std::string>>& extensions) {
    // Shared by all certificates of the process, so two certificates from the same authority do
    // not carry the same serial number. The counter is not synchronised: create certificates from
    // one thread.
    static long serial = 1;
    Certificate cert(X509_new());
    check(cert != nullptr, "X509_new");
    X509* x = cert.get();
    // X.509 counts versions from zero, so 2 means version 3, the one that allows the extensions
    // added below.
    check(X509_set_version(x, 2) == 1, "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(x), serial++) == 1, "serial");
    // Starts an hour in the past, so a small clock difference does not make the certificate not
    // yet valid; the whole window is 25 hours.
    check(X509_gmtime_adj(X509_getm_notBefore(x), -3600) != nullptr, "notBefore");
    check(X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600) != nullptr, "notAfter");
    check(X509_set_pubkey(x, key) == 1, "public key");
    // This pointer belongs to the certificate, so it is edited in place and must not be freed.
    X509_NAME* name = X509_get_subject_name(x);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                     -1, 0) == 1,
          "subject");
    // The name is copied, so for a self-signed certificate the subject entry has to be in place
    // first; otherwise the issuer would be left empty.
    check(X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name) == 1, "issuer");
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Extension values are worked out from these two certificates: "hash" reads the subject's
    // public key and "keyid" copies the issuer's key identifier. The public key must therefore be
    // set before this loop runs.
    X509V3_set_ctx(&context, issuer ? issuer : x, x, nullptr, nullptr, 0);
    for (const auto& [nid, value] : extensions) {
        std::unique_ptr<X509_EXTENSION, Free> extension(
            X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
        check(extension != nullptr, "extension");
        // OpenSSL adds a copy, so the unique_ptr still owns and frees its extension. The -1
        // appends it at the end.
        check(X509_add_ext(x, extension.get(), -1) == 1, "adding an extension");
    }
    // Signing comes last because the signature covers everything set above. X509_sign returns the
    // signature's length, hence the test for more than 0 instead of for 1.
    check(X509_sign(x, issuerKey, EVP_sha256()) > 0, "signing");
    return cert;
}

inline std::string pemOf(X509* cert) {
    std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM");
    char* data = nullptr;
    // data points into the BIO's own buffer, so the bytes are copied into a string before the BIO
    // is freed on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

inline std::string pemOf(EVP_PKEY* key) {
    std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    // No cipher and no password: the key is written unencrypted, so loading it into the TLS
    // context needs no password callback.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Serves with the identity on a free loopback port.
inline void listenOnLoopback(boost::asio::ssl::context& context,
                             boost::asio::ip::tcp::acceptor& acceptor,
                             const TlsIdentity& identity) {
    // This call and the ones below throw on failure, so an unusable identity or address surfaces
    // in the service's constructor.
    context.use_certificate_chain(
        boost::asio::buffer(identity.certificatePem.data(), identity.certificatePem.size()));
    context.use_private_key(boost::asio::buffer(identity.keyPem.data(), identity.keyPem.size()),
                            boost::asio::ssl::context::pem);
    using tcp = boost::asio::ip::tcp;
    acceptor.open(tcp::v4());
    // Port 0 lets the system choose a free port, which port() reads back later; test processes
    // running side by side do not compete for a fixed number.
    acceptor.bind(tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0));
    // Listening starts before the accept loop first runs, so a client that connects early waits in
    // the backlog instead of being refused.
    acceptor.listen();
}

}  // namespace tls_detail

// A certificate authority made up for one test process.
class TestCa {
public:
    // Signs itself: the issuer is null and the signing key is its own. The subject key identifier
    // is needed by issue(), whose "keyid" extension copies it.
    explicit TestCa(const std::string& commonName)
        : key_(tls_detail::newKey()),
          cert_(tls_detail::newCertificate(key_.get(), commonName, nullptr, key_.get(),
                                           {{NID_basic_constraints, "critical,CA:TRUE"},
                                            {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                            {NID_subject_key_identifier, "hash"}})) {}

    std::string certificatePem() const { return tls_detail::pemOf(cert_.get()); }

    // A server certificate for the given subject alternative names ("DNS:localhost",
    // "IP:127.0.0.1", ...), signed by this authority.
    TlsIdentity issue(const std::string& altNames) const {
        // A new key per call, so services do not share a private key even when they come from the
        // same authority.
        auto key = tls_detail::newKey();
        auto cert =
            tls_detail::newCertificate(key.get(), "Tessaran test service", cert_.get(), key_.get(),
                                       {{NID_basic_constraints, "CA:FALSE"},
                                        {NID_key_usage, "critical,digitalSignature"},
                                        {NID_ext_key_usage, "serverAuth"},
                                        {NID_authority_key_identifier, "keyid"},
                                        {NID_subject_alt_name, altNames}});
        return TlsIdentity{tls_detail::pemOf(cert.get()), tls_detail::pemOf(key.get())};
    }

private:
    // Must stay declared above cert_: members are initialised in declaration order, and cert_ is
    // signed with this key.
    tls_detail::Key key_;
    tls_detail::Certificate cert_;
};

// The authority the HTTPS client trusts in this test process, through the development setting.
// Every test that makes HTTPS requests calls this first: the client reads the setting once.
inline const TestCa& trustedTestCa() {
    // Ties the root's file and the environment variable that names it to one object; both members
    // are initialised before the constructor body uses them.
    struct Trusted {
        TestCa ca{"Tessaran Test CA"};
        // The process id keeps test processes running at the same time apart: process 4242 writes
        // tessaran-test-ca-4242.pem.
        std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("tessaran-test-ca-" + std::to_string(::getpid()) + ".pem");
        Trusted() {
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete before the variable points to it.
            std::ofstream(file, std::ios::binary) << ca.certificatePem();
            ::setenv(http::kDevExtraCaFileVariable, file.c_str(), 1);
        }
        // Uses the error_code overload so that a file already gone does not throw out of a
        // destructor.
        ~Trusted() {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    };
    // Built on the first call and kept until the process exits; later calls return the same
    // authority and leave the variable alone.
    static const Trusted trusted;
    return trusted.ca;
}

// An authority nobody trusts.
inline const TestCa& untrustedTestCa() {
    // Its root is neither written to a file nor named in the environment, so a client that relies
    // on the trusted root rejects what it issues.
    static const TestCa ca{"Untrusted Test CA"};
    return ca;
}

// A one-shot HTTPS service on 127.0.0.1 that records each request it gets and then answers with
// a fixed raw response, or keeps silent, or hangs up, or never even completes the TLS handshake,
// or sends its raw response and then keeps the connection open without another byte (with a
// response that promises more body than it holds, a head and then a stall).
class TestHttpsService {
public:
    // NoHandshake is acted on before TLS starts, so such a connection is counted but yields no
    // Received entry. The other modes take effect after the request has been read and recorded.
    enum class Mode { Answer, Silent, HangUp, NoHandshake, Stall };

    struct Received {
        std::string method;
        std::string target;
        http::HeaderList headers;  // names in lower case
        std::string body;

        // Returns the first match. The name must be given in lower case, since that is how names
        // are stored. An absent header and an empty one both give an empty string; count() tells
        // them apart.
        std::string header(const std::string& lowerName) const {
            for (const auto& [name, value] : headers) {
                if (name == lowerName) {
                    return value;
                }
            }
            return {};
        }
        std::size_t count(const std::string& lowerName) const {
            std::size_t n = 0;
            for (const auto& entry : headers) {
                n += entry.first == lowerName ? 1 : 0;
            }
            return n;
        }
    };

    // The loop gets its own reference to the State, and makes no progress until the io_context
    // runs.
    TestHttpsService(boost::asio::io_context& io, const TlsIdentity& identity)
        : state_(std::make_shared<State>(io)) {
        tls_detail::listenOnLoopback(state_->context, state_->acceptor, identity);
        boost::asio::co_spawn(io, acceptLoop(state_), boost::asio::detached);
    }
    // Closing the acceptor makes the pending accept fail, which ends the accept loop the next time
    // the io_context runs.
    ~TestHttpsService() { state_->stop(); }
    // Two copies would share one State, and the first to be destroyed would stop the service for
    // the other.
    TestHttpsService(const TestHttpsService&) = delete;
    TestHttpsService& operator=(const TestHttpsService&) = delete;

    unsigned short port() const { return state_->acceptor.local_endpoint().port(); }
    // Has no trailing slash. Another host, such as "localhost", can be given to test how the name
    // is treated.
    std::string baseUrl(const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(port());
    }

    // Also resets the mode, so call setMode after this and not before. The text is sent byte for
    // byte and must bring its own status line and headers.
    void answerWith(std::string rawResponse) {
        state_->mode = Mode::Answer;
        state_->answer = std::move(rawResponse);
    }
    void setMode(Mode mode) { state_->mode = mode; }
    // Answers requests for this exact target with their own raw response; others get the
    // common one.
    void answerTargetWith(std::string target, std::string rawResponse) {
        // Entries add up; if a target is given twice, the later answer is used.
        state_->targetAnswers.emplace_back(std::move(target), std::move(rawResponse));
    }

    // Connections accepted so far, whether or not a request came through them.
    std::size_t connections() const { return state_->connections; }

    // Refers to the live list, which may move its elements when another request arrives.
    const std::vector<Received>& received() const { return state_->received; }

    // A complete HTTP/1.1 response with an exact content length.
    static std::string response(int status, const std::string& body,
                                const http::HeaderList& headers = {}) {
        std::string out = "HTTP/1.1 " + std::to_string(status) + " Test\r\n";
        for (const auto& [name, value] : headers) {
            out += name + ": " + value + "\r\n";
        }
        // Added after the caller's headers, so those should not contain these two again. The body
        // "{}" gives a Content-Length of 2.
        out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        return out + body;
    }

    // The head of a 200 answer that promises a body of the given length, and the body's first
    // byte: with Mode::Stall (set after answerWith, which sets Mode::Answer), the rest never
    // comes.
    static std::string headThenStall(std::size_t promisedLength = 64) {
        // With the default, 1 byte of 64 is sent and the client waits for the other 63.
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(promisedLength) + "\r\n\r\n{";
    }

private:
    using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

    struct State {
        explicit State(boost::asio::io_context& io)
            : context(boost::asio::ssl::context::tls_server), acceptor(io) {}
        // Also releases the connections parked by the silent modes. Errors are collected and
        // dropped because this runs from the destructor.
        void stop() {
            boost::system::error_code ignored;
            acceptor.close(ignored);
            for (auto& socket : held) {
                socket->close(ignored);
            }
            for (auto& stream : heldTls) {
                stream->lowest_layer().close(ignored);
            }
        }

        boost::asio::ssl::context context;
        boost::asio::ip::tcp::acceptor acceptor;
        Mode mode = Mode::Answer;
        std::string answer = response(200, "{}");
        std::vector<std::pair<std::string, std::string>> targetAnswers;
        std::size_t connections = 0;
        std::vector<Received> received;
        // Sockets are kept here just to stay open: destroying one would close the connection, and
        // the client would see a hang-up instead of silence.
        std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> held;
        std::vector<std::shared_ptr<Stream>> heldTls;
    };

    static std::string lower(std::string text) {
        for (char& c : text) {
            // The cast to unsigned char is required, as tolower is undefined for negative values,
            // which a plain char can hold.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    }

    static std::string trimmed(const std::string& text) {
        const auto first = text.find_first_not_of(" \t");
        const auto last = text.find_last_not_of(" \t");
        // Text of nothing but blanks has no first character to keep and gives an empty string.
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }

    static Received parseHead(const std::string& head) {
        Received request;
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const auto space = requestLine.find(' ');
        request.method = requestLine.substr(0, space);
        // The target lies between the first and the last space. In "GET /a?b=1 HTTP/1.1" these are
        // at 3 and 10, so 6 characters from position 4 give "/a?b=1".
        request.target = requestLine.substr(space + 1, requestLine.rfind(' ') - space - 1);
        std::size_t at = lineEnd + 2;
        while (at < head.size()) {
            lineEnd = head.find("\r\n", at);
            const std::string line = head.substr(at, lineEnd - at);
            at = lineEnd + 2;
            if (line.empty()) {
                break;
            }
            const auto colon = line.find(':');
            request.headers.emplace_back(lower(line.substr(0, colon)),
                                         trimmed(line.substr(colon + 1)));
        }
        return request;
    }

    // Takes the shared_ptr by value: the copy lives in the coroutine frame and keeps the State
    // alive after the service object is gone.
    static boost::asio::awaitable<void> acceptLoop(std::shared_ptr<State> state) {
        constexpr auto tuple = boost::asio::as_tuple(boost::asio::use_awaitable);
        for (;;) {
            auto [ec, socket] = co_await state->acceptor.async_accept(tuple);
            if (ec) {
                co_return;
            }
            // Counted before the handshake, so clients that reject the certificate are included.
            ++state->connections;
            // Runs on its own, so a connection that stalls does not hold up the next accept.
            boost::asio::co_spawn(state->acceptor.get_executor(), session(state, std::move(socket)),
                                  boost::asio::detached);
        }
    }

    static boost::asio::awaitable<void> session(std::shared_ptr<State> state,
                                                boost::asio::ip::tcp::socket socket) {
        namespace asio = boost::asio;
        // Errors come back as values instead of exceptions, so a client that goes away simply ends
        // this coroutine.
        constexpr auto tuple = asio::as_tuple(asio::use_awaitable);
        if (state->mode == Mode::NoHandshake) {
            state->held.push_back(std::make_shared<asio::ip::tcp::socket>(std::move(socket)));
            co_return;
        }
        // Shared so that the stream can be parked in heldTls beyond this coroutine; on the early
        // returns it is destroyed here, which closes the connection.
        auto stream = std::make_shared<Stream>(std::move(socket), state->context);
        auto [handshakeError] =
            co_await stream->async_handshake(asio::ssl::stream_base::server, tuple);
        if (handshakeError) {
            co_return;
        }
        std::string data;
        auto [headError, headSize] =
            co_await asio::async_read_until(*stream, asio::dynamic_buffer(data), "\r\n\r\n", tuple);
        if (headError) {
            co_return;
        }
        Received request = parseHead(data.substr(0, headSize));
        const std::string length = request.header("content-length");
        // The read may already have taken in part of the body. With a 120-byte head, a stated
        // length of 10 and 124 bytes in data, wanted is 130 and 6 bytes are still to be read.
        // Without a length the body counts as empty.
        const std::size_t wanted = headSize + (length.empty() ? 0 : std::stoul(length));
        if (data.size() < wanted) {
            auto [bodyError, bodySize] =
                co_await asio::async_read(*stream, asio::dynamic_buffer(data),
                                          asio::transfer_exactly(wanted - data.size()), tuple);
            if (bodyError) {
                co_return;
            }
        }
        request.body = data.substr(headSize, wanted - headSize);
        // A copy: the test may change the answers while this one is being written.
        std::string answer = state->answer;
        // The comparison includes the query string, and the scan goes on after a match, so the
        // last entry for a target wins.
        for (const auto& [target, raw] : state->targetAnswers) {
            if (target == request.target) {
                answer = raw;
            }
        }
        // Recorded before the mode is looked at, so requests that get silence or a hang-up are
        // visible to the test too. request is moved from and must not be used below.
        state->received.push_back(std::move(request));

        boost::system::error_code ignored;
        switch (state->mode) {
            case Mode::Silent:
                state->heldTls.push_back(stream);
                co_return;
            case Mode::HangUp:
                // Closes the TCP connection without the TLS close message, and without a byte of
                // answer.
                stream->lowest_layer().close(ignored);
                co_return;
            default:
                break;
        }
        co_await asio::async_write(*stream, asio::buffer(answer), tuple);
        if (state->mode == Mode::Stall) {
            state->heldTls.push_back(stream);
            co_return;
        }
        // Tells the client that the answer is complete and was not cut off; a failure here is
        // ignored.
        co_await stream->async_shutdown(tuple);
        stream->lowest_layer().close(ignored);
    }

    std::shared_ptr<State> state_;
};

// A port on 127.0.0.1 that nothing listens on (bound, then released).
inline unsigned short closedLocalPort(boost::asio::io_context& io) {
    using tcp = boost::asio::ip::tcp;
    // The constructor binds and listens; the port is freed when the acceptor is destroyed on
    // return. Nothing reserves it afterwards, so use it at once.
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

}  // namespace tessaran::test
