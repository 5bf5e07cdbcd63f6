#pragma once

#include "app/core/json.hpp"
#include "tools/tessaran_service/account_store.hpp"
#include "tools/tessaran_service/capabilities.hpp"
#include "tools/tessaran_service/id_token_verifier.hpp"
#include "tools/tessaran_service/relay_hub.hpp"
#include "tools/tessaran_service/service_options.hpp"
#include "tools/tessaran_service/update_feed.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessaran::service {

struct ApiRequest {
    std::string method;
    std::string target;  // path and query
    std::string authorization;
    std::string body;
    std::string peer;  // IP address text
};

struct ApiAnswer {
    int status = 200;
    Json body;
};

// The parts of a WebSocket upgrade request at the relay address that decide admission.
struct RelayUpgrade {
    std::string target;
    std::string subprotocols;  // Sec-WebSocket-Protocol, comma-separated
    std::string relayId;       // x-quillarno-relay
    std::string role;          // x-quillarno-role
};

struct RelayAdmission {
    bool agent = false;
    std::string relayId;
    std::string uid;       // controllers admitted with a capability
    std::string clientId;  // the same
};

inline constexpr std::string_view kRelaySubprotocol = "quillarno.web.v1";

// Every call that is answered with JSON, and the admission of relay connections. The accounts'
// state is in the store; each call runs to completion on the service's one thread.
class ServiceApi {
public:
    // The store must outlive the API.
    ServiceApi(const ServiceOptions& options, RelayHub& hub, UpdateFeed feed, AccountStore& store);

    // Success is 200 with a JSON object; every failure another status with {"code", "error"}.
    ApiAnswer handle(const ApiRequest& request);
    // Throws ApiError 400 (malformed), 401 (no or bad capability) or 403 (not allowed).
    RelayAdmission admitRelay(const RelayUpgrade& upgrade);
    std::optional<std::filesystem::path> installerAt(std::string_view path) const;

private:
    struct Call {
        const ApiRequest& request;
        const Json& body;
    };
    using Route = Json (ServiceApi::*)(const Call&);

    std::int64_t now() const;
    SignIn signIn(const Call& call) const;
    // The sign-in must have passed two-step verification.
    SignIn verifiedSignIn(const Call& call) const;
    // Also the relay id and admin key of one of the account's PCs.
    SignIn adminSignIn(const Call& call) const;

    Json mfaStatus(const Call& call);
    Json mfaSetup(const Call& call);
    Json mfaEnable(const Call& call);
    Json mfaVerify(const Call& call);
    Json mfaDisable(const Call& call);
    Json linkDevice(const Call& call);
    Json listDevices(const Call& call);
    Json unlinkDevice(const Call& call);
    Json listClients(const Call& call);
    Json removeClient(const Call& call);
    Json restoreClient(const Call& call);
    Json getProfile(const Call& call);
    Json saveProfile(const Call& call);
    Json agentSession(const Call& call);
    Json controllerSession(const Call& call);
    Json browserPairing(const Call& call);

    bool openRelayControllers_;
    std::function<std::int64_t()> clock_;
    RelayHub& hub_;
    UpdateFeed feed_;
    IdTokenVerifier verifier_;
    AccountStore& store_;
    CapabilitySigner signer_;
};

}  // namespace tessaran::service
