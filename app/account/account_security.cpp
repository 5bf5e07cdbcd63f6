/*
 * Sends the account service's requests as JSON POSTs and keeps a local proof that the current
 * sign-in passed two-step verification. User requests go through call(), which fetches the ID
 * token and hands over to post(); admin requests first build their body in adminBody(), which
 * links this PC with a request of its own. The agent's request goes straight to post() without a
 * token. The session, store, provider and limits sit in one process-wide configuration, so the
 * setters must run before the calls that depend on them.
 */
#include "app/account/account_security.hpp"

#include "app/account/relay_id.hpp"
#include "app/account/security_api_exception.hpp"
#include "app/account/service_answer.hpp"
#include "app/account/service_endpoint.hpp"
#include "app/core/build_settings.hpp"
#include "app/core/errors.hpp"
#include "app/core/text.hpp"

#include <algorithm>
#include <utility>

namespace tessaran::account {

namespace asio = boost::asio;

namespace {

// Process-wide configuration. Everything runs on the one event loop, so plain values serve;
// calls take their own copies before they first suspend.
struct Configuration {
    std::shared_ptr<UserSession> session;
    AdminContextProvider adminContextProvider;
    std::shared_ptr<platform::SecureStore> store;
    std::optional<http::HttpsLimits> limits;
};

// Built on first use and then shared by the setters and calls here; the reference stays valid
// until the process exits.
Configuration& configuration() {
    static Configuration value;
    return value;
}

// The token goes into a header line as it is.
bool isUsableToken(std::string_view token) {
    // Control characters are refused because a CR or LF would end the header line early: "abc\r\n"
    // fails at byte 0x0d. The cast matters where char is signed: byte 0xc3 would otherwise compare
    // as -61, below 0x20, and be refused.
    return std::none_of(token.begin(), token.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

std::string jsonText(const Json& body) {
    try {
        // dump() checks the encoding of every string and throws on broken UTF-8, so a bad name or
        // code stops here, before a connection is opened.
        return body.dump();
    } catch (const Json::type_error&) {
        throw FormatError("A text of the request is not valid UTF-8.");
    }
}

// Built outside the coroutines: braced JSON inside a coroutine body trips up GCC.
Json memberObject(const char* key, std::string value) {
    // For example, "code" and "123456" give {"code":"123456"}.
    Json object = Json::object();
    object[key] = std::move(value);
    return object;
}

}  // namespace

void AccountSecurity::setUserSession(std::shared_ptr<UserSession> session) {
    configuration().session = std::move(session);
}

void AccountSecurity::setAdminContextProvider(AdminContextProvider provider) {
    configuration().adminContextProvider = std::move(provider);
}

void AccountSecurity::setSecureStore(std::shared_ptr<platform::SecureStore> store) {
    configuration().store = std::move(store);
}

// The two limits follow each other, so one exchange may take 8 + 15 = 23 s. An admin call makes
// two exchanges, the link and the call itself, and so may take 46 s, besides the time for the
// token and the admin context.
http::HttpsLimits AccountSecurity::defaultLimits() {
    http::HttpsLimits limits;
    limits.connectTimeout = std::chrono::seconds(8);
    // The whole answer, body included: a service that sends its head and then stalls must not
    // keep a screen loading for ever.
    limits.answerTimeout = std::chrono::seconds(15);
    return limits;
}

void AccountSecurity::setLimitsForTests(std::optional<http::HttpsLimits> limits) {
    configuration().limits = std::move(limits);
}

// The parameters are taken by value because they must live in the coroutine frame across the
// suspension.
asio::awaitable<Json> AccountSecurity::post(std::string path, Json body,
                                            std::optional<std::string> token,
                                            std::optional<std::string> relayAddress) {
    const std::string url = endpoint(build::serviceBaseUrl(), path, relayAddress);

    http::ClientRequest request;
    request.method = "POST";
    if (token) {
        request.headers.emplace_back("authorization", "Bearer " + *token);
    }
    request.headers.emplace_back("content-type", "application/json; charset=utf-8");
    request.body = jsonText(body);
    // Counts bytes, not characters, and has to follow the body: {"code":"é"} has 12 characters but
    // a length of 13.
    request.headers.emplace_back("content-length", std::to_string(request.body.size()));

    // The client closes its connection when the exchange ends, failed or not.
    const http::ClientResponse response = co_await http::fetchHttpsUrl(
        url, std::move(request), configuration().limits.value_or(defaultLimits()));

    co_return serviceAnswer(response.status, response.body);
}

asio::awaitable<Json> AccountSecurity::call(std::string path, Json body,
                                            std::optional<std::string> relayAddress) {
    // The copied pointer keeps this session alive while its token is awaited, even if
    // setUserSession() replaces it meanwhile.
    const std::shared_ptr<UserSession> session = configuration().session;
    // With no session, or nobody signed in, the call fails here and nothing is sent.
    if (!session || !session->currentUid()) {
        throw signInError();
    }
    std::string token = co_await session->idToken();
    if (!isUsableToken(token)) {
        throw FormatError("The sign-in token cannot be sent.");
    }
    co_return co_await post(std::move(path), std::move(body), std::move(token),
                            std::move(relayAddress));
}

asio::awaitable<std::optional<PcAdminContext>> AccountSecurity::adminContext() {
    // A copy: the provider may be replaced while its answer is awaited.
    const AdminContextProvider provider = configuration().adminContextProvider;
    // Calling an empty std::function would throw bad_function_call; adminBody() turns the empty
    // result into the pc_only refusal instead.
    if (!provider) {
        co_return std::nullopt;
    }
    // A provider written as a coroutine lambda reads its captures from the function object, so the
    // local copy has to last until the answer is in.
    co_return co_await provider();
}

// The context is checked before the sign-in, so a caller without one gets the pc_only refusal even
// when nobody is signed in. If linking fails, its exception passes on and the admin call is not
// sent.
asio::awaitable<Json> AccountSecurity::adminBody(Json extras) {
    const std::optional<PcAdminContext> context = co_await adminContext();
    if (!context) {
        throw pcOnlyError();
    }
    // Every admin call also refreshes the link of this PC to the account.
    co_await linkDevice(context->secret, context->name, context->adminKey);

    Json body = Json::object();
    // Derived by the same function as in linkDevice(), so both requests name the same PC.
    body["relayId"] = relayIdFor(context->secret);
    body["adminKey"] = context->adminKey;
    // Extras are copied last and would overwrite a member of the same name, so they must not use
    // relayId or adminKey.
    for (auto& [key, value] : extras.items()) {
        body[key] = value;
    }
    co_return body;
}

asio::awaitable<MfaStatus> AccountSecurity::status() {
    co_return MfaStatus::fromJson(co_await call("/v1/2fa/status"));
}

asio::awaitable<MfaSetup> AccountSecurity::beginSetup() {
    const Json answer = co_await call("/v1/2fa/setup");
    co_return MfaSetup{requiredText(answer, "secret"), requiredText(answer, "uri")};
}

asio::awaitable<std::vector<std::string>> AccountSecurity::enable(std::string code) {
    const Json answer = co_await call("/v1/2fa/enable", memberObject("code", std::move(code)));
    // Reached only once the service has accepted the code. It swallows its own failures, so a
    // store that cannot be written does not cost the user the recovery codes.
    co_await rememberVerified();
    co_return recoveryCodesOf(answer);
}

asio::awaitable<void> AccountSecurity::verify(std::string code) {
    co_await call("/v1/2fa/verify", memberObject("code", std::move(code)));
    co_await rememberVerified();
}

asio::awaitable<void> AccountSecurity::disable(std::string code) {
    // A refused code throws here, which leaves the proof in place.
    co_await call("/v1/2fa/disable", memberObject("code", std::move(code)));
    co_await forgetVerified();
}

asio::awaitable<std::vector<RemoteClient>> AccountSecurity::listClients() {
    const Json answer = co_await call("/v1/clients/list", co_await adminBody());
    std::vector<RemoteClient> clients;
    for (const Json& entry : requiredArray(answer, "clients")) {
        clients.push_back(RemoteClient::fromJson(entry));
    }
    co_return clients;
}

asio::awaitable<void> AccountSecurity::removeClient(std::string id) {
    co_await call("/v1/clients/remove", co_await adminBody(memberObject("id", std::move(id))));
}

asio::awaitable<void> AccountSecurity::restoreClient(std::string id) {
    co_await call("/v1/clients/restore", co_await adminBody(memberObject("id", std::move(id))));
}

// Builds its own body rather than using adminBody(), which calls this method and would recurse
// without end.
asio::awaitable<void> AccountSecurity::linkDevice(std::string secret, std::string name,
                                                  std::string adminKey) {
    Json body = Json::object();
    body["relayId"] = relayIdFor(secret);
    body["name"] = std::move(name);
    body["adminKey"] = std::move(adminKey);
    co_await call("/v1/devices/link", std::move(body));
}

asio::awaitable<std::vector<LinkedPc>> AccountSecurity::listDevices() {
    const Json answer = co_await call("/v1/devices/list");
    std::vector<LinkedPc> devices;
    for (const Json& entry : requiredArray(answer, "devices")) {
        devices.push_back(LinkedPc::fromJson(entry));
    }
    co_return devices;
}

asio::awaitable<void> AccountSecurity::unlinkDevice(std::string id) {
    co_await call("/v1/devices/unlink", memberObject("id", std::move(id)));
}

asio::awaitable<Json> AccountSecurity::getProfile() {
    co_return objectOrEmpty(co_await call("/v1/profile/get"), "profile");
}

asio::awaitable<Json> AccountSecurity::saveProfile(std::string displayName, int avatarColor,
                                                   std::string theme) {
    Json body = Json::object();
    body["displayName"] = std::move(displayName);
    body["avatarColor"] = avatarColor;
    body["theme"] = std::move(theme);
    co_return objectOrEmpty(co_await call("/v1/profile/save", std::move(body)), "profile");
}

asio::awaitable<std::string> AccountSecurity::agentCapability(std::string relayId,
                                                              std::string adminKey,
                                                              std::string relayAddress) {
    Json body = Json::object();
    body["relayId"] = std::move(relayId);
    body["adminKey"] = std::move(adminKey);
    // Goes round call() because the agent has no user session; with std::nullopt as the token,
    // post() adds no authorization header.
    const Json answer =
        co_await post("/v1/agent-session", std::move(body), std::nullopt, std::move(relayAddress));
    co_return requiredText(answer, "capability");
}

// For example, uid "u1" with authentication time 1700000000 gives "u1:1700000000". Renewing the
// token keeps that time, while signing in again changes it, so a mark fits one sign-in only.
asio::awaitable<std::optional<std::string>> AccountSecurity::signInMark() {
    const std::shared_ptr<UserSession> session = configuration().session;
    if (!session) {
        co_return std::nullopt;
    }
    const std::optional<std::string> uid = session->currentUid();
    if (!uid) {
        co_return std::nullopt;
    }
    const std::optional<std::int64_t> authTime = co_await session->authTime();
    if (!authTime) {
        co_return std::nullopt;
    }
    co_return *uid + ":" + std::to_string(*authTime);
}

asio::awaitable<void> AccountSecurity::rememberVerified() {
    try {
        const std::shared_ptr<platform::SecureStore> store = configuration().store;
        if (!store) {
            co_return;
        }
        // Without a mark nothing is written, and a proof stored earlier stays as it was.
        if (std::optional<std::string> mark = co_await signInMark()) {
            co_await store->write(kOfflineProofKey, std::move(*mark));
        }
    } catch (...) {
        // The proof only spares a later verification; failing to keep it is not an error.
    }
}

asio::awaitable<void> AccountSecurity::forgetVerified() {
    try {
        const std::shared_ptr<platform::SecureStore> store = configuration().store;
        if (store) {
            co_await store->remove(kOfflineProofKey);
        }
    } catch (...) {
        // Swallowed as the contract says; a proof left behind still needs this exact sign-in.
    }
}

asio::awaitable<bool> AccountSecurity::hasOfflineProof() {
    try {
        const std::shared_ptr<platform::SecureStore> store = configuration().store;
        if (!store) {
            co_return false;
        }
        const std::optional<std::string> mark = co_await signInMark();
        // This check must come before the comparison: an empty mark would equal an empty store
        // entry and pass as proof.
        if (!mark) {
            co_return false;
        }
        // A stored "u1:1700000000" does not match a later sign-in marked "u1:1700005000", so the
        // user has to verify again.
        co_return co_await store->read(kOfflineProofKey) == mark;
    } catch (...) {
        co_return false;
    }
}

asio::awaitable<void> signOutEverywhere() {
    // Cannot throw, so a failing store does not keep the user signed in; a failure of signOut()
    // itself does reach the caller.
    co_await AccountSecurity::forgetVerified();
    if (const std::shared_ptr<UserSession> session = configuration().session) {
        co_await session->signOut();
    }
    // The phone app also signs out of Google here; these platforms have no Google sign-in, so
    // that step has nothing to do.
}

}  // namespace tessaran::account
