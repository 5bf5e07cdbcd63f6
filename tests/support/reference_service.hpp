#pragma once

#include "app/core/base64.hpp"
#include "app/core/http/https_client.hpp"
#include "support/async.hpp"
#include "support/test_https_service.hpp"
#include "tools/tessaran_service/product_service.hpp"
#include "tools/tessaran_service/totp.hpp"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessaran::test {

inline constexpr const char* kTestProject = "demo-quillarno";

inline std::string unpaddedBase64Url(std::string_view bytes) {
    std::string text = base64::encodeUrl(bytes);
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    return text;
}

inline std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// An unsigned ID token as the Firebase Authentication emulator issues them.
inline std::string emulatorIdToken(const std::string& uid, std::int64_t authTime, std::int64_t now,
                                   const Json& changes = {}) {
    Json claims = {{"iss", std::string("https://securetoken.google.com/") + kTestProject},
                   {"aud", kTestProject},
                   {"auth_time", authTime},
                   {"user_id", uid},
                   {"sub", uid},
                   {"iat", now - 5},
                   {"exp", now + 3600},
                   {"email", uid + "@example.com"}};
    if (changes.is_object()) {
        claims.update(changes);
    }
    return unpaddedBase64Url(R"({"alg":"none","typ":"JWT"})") + "." +
           unpaddedBase64Url(claims.dump()) + ".";
}

// Calls the reference product service as the window and the agent do.
class ServiceClient {
public:
    ServiceClient(boost::asio::io_context& io, unsigned short port) : io_(io), port_(port) {}

    // A POST as the account client sends it; the answer's status and JSON body.
    std::pair<int, Json> post(const std::string& path, const Json& body,
                              const std::string& idToken = {}) {
        http::ClientRequest request{
            "POST", path, {{"content-type", "application/json"}}, body.dump()};
        if (!idToken.empty()) {
            request.headers.emplace_back("authorization", "Bearer " + idToken);
        }
        const auto answer = runUntilDone(io_, http::fetchHttps("127.0.0.1", port_, request),
                                         std::chrono::seconds(10));
        return {answer.status, Json::parse(answer.body, nullptr, false)};
    }

    Json ok(const std::string& path, const Json& body, const std::string& idToken = {}) {
        auto [status, answer] = post(path, body, idToken);
        if (status != 200) {
            throw std::runtime_error(path + " answered " + std::to_string(status) + " " +
                                     answer.dump());
        }
        return answer;
    }

    // Signs a user in, passes two-step verification and links the PC of the relay id, as the
    // window does on the PC. Yields the user's ID token.
    std::string linkPc(const std::string& uid, const std::string& relayId,
                       const std::string& adminKey) {
        const std::int64_t now = unixNow();
        const std::string idToken = emulatorIdToken(uid, now - 60, now);
        const std::string secret = ok("/v1/2fa/setup", Json::object(), idToken)["secret"];
        ok("/v1/2fa/enable", {{"code", service::totpCode(secret, now)}}, idToken);
        ok("/v1/devices/link", {{"relayId", relayId}, {"name", "Desk PC"}, {"adminKey", adminKey}},
           idToken);
        return idToken;
    }

private:
    boost::asio::io_context& io_;
    unsigned short port_;
};

// The reference product service on a loopback port of this process, with a certificate of the
// trusted test CA and the development switches on.
class ReferenceService {
public:
    explicit ReferenceService(boost::asio::io_context& io) : io_(io) {
        const auto identity = trustedTestCa().issue("DNS:localhost,IP:127.0.0.1");
        options_.certificatePem = identity.certificatePem;
        options_.keyPem = identity.keyPem;
        options_.projectId = kTestProject;
        options_.acceptEmulatorTokens = true;
        options_.openRelayControllers = true;
        options_.log = [](const std::string&) {};
    }
    ~ReferenceService() { stop(); }

    service::ServiceOptions& options() { return options_; }

    void start() {
        service_.emplace(io_.get_executor(), options_);
        service_->start();
        options_.port = service_->port();  // a restart comes back on the same port
    }
    void stop() {
        if (service_) {
            service_->stop();
            service_.reset();
        }
    }
    unsigned short port() const { return options_.port; }
    std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(options_.port); }
    ServiceClient client() { return ServiceClient(io_, port()); }
    std::string linkPc(const std::string& uid, const std::string& relayId,
                       const std::string& adminKey) {
        return client().linkPc(uid, relayId, adminKey);
    }

private:
    boost::asio::io_context& io_;
    service::ServiceOptions options_;
    std::optional<service::ProductService> service_;
};

}  // namespace tessaran::test
