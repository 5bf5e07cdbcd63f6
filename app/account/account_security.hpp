#pragma once

#include "app/account/remote_client.hpp"
#include "app/account/user_session.hpp"
#include "app/core/http/https_client.hpp"
#include "app/core/json.hpp"
#include "app/store/secure_store.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaran::account {

// The authenticator secret of a new two-step set-up and its otpauth address for the QR code.
struct MfaSetup {
    std::string secret;
    std::string uri;

    bool operator==(const MfaSetup&) const = default;
};

// Completes with this PC's admin context, or with nothing when the caller cannot give one.
using AdminContextProvider = std::function<boost::asio::awaitable<std::optional<PcAdminContext>>()>;

// The client of the product's account service: JSON over HTTPS POST under /v1/. Keeps no session
// of its own: user calls carry the signed-in user's ID token, the agent's call the PC's admin key.
// Failures throw SecurityApiException (local refusals and service answers other than 200),
// http::ClientError (transport), StoredTypeError or FormatError (answers of the wrong shape).
class AccountSecurity {
public:
    AccountSecurity() = delete;

    // Secure-store key of the offline proof of two-step verification.
    static constexpr const char* kOfflineProofKey = "mfa_verified_signin_v1";

    // Process-wide configuration, set once by the window (none of it in the agent).
    static void setUserSession(std::shared_ptr<UserSession> session);
    // An empty function leaves admin calls refused with pc_only.
    static void setAdminContextProvider(AdminContextProvider provider);
    // This PC's admin context from the provider; nothing when none is set or it gives none.
    static boost::asio::awaitable<std::optional<PcAdminContext>> adminContext();
    static void setSecureStore(std::shared_ptr<platform::SecureStore> store);

    // Time limits of every service call: 8 s to connect, then 15 s for the whole answer, body
    // included. Tests shorten them; std::nullopt puts the defaults back.
    static http::HttpsLimits defaultLimits();
    static void setLimitsForTests(std::optional<http::HttpsLimits> limits);

    // Two-step verification.
    static boost::asio::awaitable<MfaStatus> status();
    static boost::asio::awaitable<MfaSetup> beginSetup();
    // Turns it on and remembers this sign-in as verified; yields the recovery codes.
    static boost::asio::awaitable<std::vector<std::string>> enable(std::string code);
    // Passes it for this sign-in and remembers that.
    static boost::asio::awaitable<void> verify(std::string code);
    // Turns it off and forgets the offline proof.
    static boost::asio::awaitable<void> disable(std::string code);

    // Phones allowed to control from outside; admin calls, made only from a PC of the account.
    static boost::asio::awaitable<std::vector<RemoteClient>> listClients();
    static boost::asio::awaitable<void> removeClient(std::string id);
    static boost::asio::awaitable<void> restoreClient(std::string id);

    // PCs linked to the account.
    static boost::asio::awaitable<void> linkDevice(std::string secret, std::string name,
                                                   std::string adminKey);
    static boost::asio::awaitable<std::vector<LinkedPc>> listDevices();
    static boost::asio::awaitable<void> unlinkDevice(std::string id);

    // The user's profile object (empty when the service has none).
    static boost::asio::awaitable<Json> getProfile();
    static boost::asio::awaitable<Json> saveProfile(std::string displayName, int avatarColor,
                                                    std::string theme);

    // The agent's relay capability: no user, authorised by the admin key. The relay address is
    // only vetted to belong to the service; the call goes to the service base URL.
    static boost::asio::awaitable<std::string> agentCapability(std::string relayId,
                                                               std::string adminKey,
                                                               std::string relayAddress);

    // "uid:authTimeSeconds" of the current sign-in; nothing when nobody is signed in or the
    // token carries no authentication time.
    static boost::asio::awaitable<std::optional<std::string>> signInMark();
    // Offline proof of two-step verification for the current sign-in. None of these throw.
    static boost::asio::awaitable<void> rememberVerified();
    static boost::asio::awaitable<void> forgetVerified();
    static boost::asio::awaitable<bool> hasOfflineProof();

private:
    // One authenticated call; yields the answer object of a 200.
    static boost::asio::awaitable<Json> call(std::string path, Json body = Json::object(),
                                             std::optional<std::string> relayAddress = {});
    // Links this PC, then yields relayId and adminKey followed by the extra members.
    static boost::asio::awaitable<Json> adminBody(Json extras = Json::object());
    // Steps shared by user calls and the agent's call: URL, POST, answer.
    static boost::asio::awaitable<Json> post(std::string path, Json body,
                                             std::optional<std::string> token,
                                             std::optional<std::string> relayAddress);
};

// Forgets the offline proof and signs the user out.
boost::asio::awaitable<void> signOutEverywhere();

}  // namespace tessaran::account
