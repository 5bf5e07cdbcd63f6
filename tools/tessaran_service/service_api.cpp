/*
 * Turns HTTP requests into JSON answers and decides which relay connections may open. handle picks
 * a member function by path, parses the body once and turns thrown errors into status codes, so
 * the calls themselves return just their success object. The field helpers check the input and
 * throw on the first bad member. The session calls issue an expiring capability that the client
 * later presents to admitRelay, which asks the store again, so an unlinked PC is refused even
 * while its capability is still valid.
 */
#include "tools/tessaran_service/service_api.hpp"

#include "app/core/text.hpp"
#include "tools/tessaran_service/api_error.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <chrono>
#include <map>

namespace tessaran::service {
namespace {

// The code, key and phone id limits count bytes, while kNameLimit is compared with a UTF-16
// length. Some error sentences below spell the numbers out, such as "8 to 128" and "0 to 7", so a
// changed limit needs its sentence changed too.
constexpr std::size_t kCodeLimit = 32;
constexpr std::size_t kNameLimit = 100;
constexpr std::size_t kAdminKeyMin = 32;
constexpr std::size_t kAdminKeyMax = 256;
constexpr std::size_t kClientIdMin = 8;
constexpr std::size_t kClientIdMax = 128;
constexpr std::int64_t kLargestAvatarColor = 7;

[[noreturn]] void badRequest(const std::string& sentence) {
    throw ApiError(400, "invalid_request", sentence);
}

// A text member; a missing one is empty unless required.
std::string textField(const Json& body, const char* name, std::size_t limit, bool required) {
    const auto it = body.find(name);
    // An explicit null counts as missing, so {"name": null} and {} give the same result.
    if (it == body.end() || it->is_null()) {
        if (required) {
            badRequest(std::string("The request lacks ") + name + ".");
        }
        return {};
    }
    // The type is tested first because get_ref throws on a value that is not a string, which
    // handle would answer with 500 instead of 400. The size is in bytes, not characters.
    if (!it->is_string() || it->get_ref<const std::string&>().size() > limit) {
        badRequest(std::string("The request's ") + name + " is not usable.");
    }
    return it->get<std::string>();
}

// Uppercase digits are refused, not folded: the hub keys its rooms by the exact text, so two
// spellings of one id would become two rooms.
bool isRelayId(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string relayIdField(const Json& body, const char* name = "relayId") {
    std::string relayId = textField(body, name, 64, true);
    if (!isRelayId(relayId)) {
        badRequest("The relay id must be 64 lowercase hexadecimal digits.");
    }
    return relayId;
}

std::string adminKeyField(const Json& body) {
    std::string key = textField(body, "adminKey", kAdminKeyMax, true);
    if (key.size() < kAdminKeyMin) {
        badRequest("The admin key is too short.");
    }
    return key;
}

std::string clientIdField(const Json& body, const char* name) {
    std::string id = textField(body, name, kClientIdMax, true);
    const bool usable =
        id.size() >= kClientIdMin && std::all_of(id.begin(), id.end(), [](char c) {
            // isalnum is undefined for negative values other than EOF, and a plain char may be
            // negative for bytes above 127, hence the cast.
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        });
    if (!usable) {
        badRequest("The phone id must be 8 to 128 letters, digits, '-' or '_'.");
    }
    return id;
}

std::string nameField(const Json& body, const char* name, const char* fallback) {
    // Two limits apply: 400 bytes on the raw member, then 100 UTF-16 units on the trimmed text. A
    // name of 150 ASCII letters passes the first and fails the second.
    std::string value = text::trim(textField(body, name, kNameLimit * 4, false));
    if (text::utf16Length(value) > kNameLimit) {
        badRequest(std::string("The ") + name + " is too long.");
    }
    // Tested after trimming, so a name made of spaces also becomes the fallback.
    return value.empty() ? fallback : value;
}

std::string deviceNameField(const Json& body) {
    return nameField(body, "name", "PC");
}

std::string shortText(const Json& body, const char* name) {
    return nameField(body, name, "");
}

}  // namespace

ServiceApi::ServiceApi(const ServiceOptions& options, RelayHub& hub, UpdateFeed feed,
                       AccountStore& store)
    : openRelayControllers_(options.openRelayControllers),
      clock_(options.clock),
      hub_(hub),
      feed_(std::move(feed)),
      verifier_(options.projectId, options.acceptEmulatorTokens, options.firebaseCertsJson),
      store_(store),
      signer_(store.capabilityKey()) {
    // The clock counts whole Unix seconds. Capability expiry uses them directly, while the link
    // and touch calls to the store take the value times 1000, as milliseconds.
    if (!clock_) {
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
}

std::int64_t ServiceApi::now() const {
    return clock_();
}

// The two-step calls and browserPairing use this check alone: a user who has not yet passed the
// second step must still be able to ask for the status and send a code.
SignIn ServiceApi::signIn(const Call& call) const {
    return verifier_.verifyBearer(call.request.authorization, now());
}

SignIn ServiceApi::verifiedSignIn(const Call& call) const {
    SignIn user = signIn(call);
    store_.requireVerified(user);
    return user;
}

SignIn ServiceApi::adminSignIn(const Call& call) const {
    SignIn user = verifiedSignIn(call);
    // The relay id and key are read only after the sign-in has passed, so a request without a
    // usable sign-in gets that error and not one about its fields.
    store_.requireAdmin(user.uid, relayIdField(call.body), adminKeyField(call.body));
    return user;
}

ApiAnswer ServiceApi::handle(const ApiRequest& request) {
    static const std::map<std::string, Route, std::less<>> routes = {
        {"/v1/2fa/status", &ServiceApi::mfaStatus},
        {"/v1/2fa/setup", &ServiceApi::mfaSetup},
        {"/v1/2fa/enable", &ServiceApi::mfaEnable},
        {"/v1/2fa/verify", &ServiceApi::mfaVerify},
        {"/v1/2fa/disable", &ServiceApi::mfaDisable},
        {"/v1/devices/link", &ServiceApi::linkDevice},
        {"/v1/devices/list", &ServiceApi::listDevices},
        {"/v1/devices/unlink", &ServiceApi::unlinkDevice},
        {"/v1/clients/list", &ServiceApi::listClients},
        {"/v1/clients/remove", &ServiceApi::removeClient},
        {"/v1/clients/restore", &ServiceApi::restoreClient},
        {"/v1/profile/get", &ServiceApi::getProfile},
        {"/v1/profile/save", &ServiceApi::saveProfile},
        {"/v1/agent-session", &ServiceApi::agentSession},
        {"/v1/relay/controller-session", &ServiceApi::controllerSession},
        {"/v1/browser-pairing", &ServiceApi::browserPairing},
    };
    try {
        // Without a '?', find gives npos and substr keeps the whole target.
        const std::string path = request.target.substr(0, request.target.find('?'));
        if (path == "/v1/updates/current") {
            if (request.method != "GET") {
                throw ApiError(405, "method_not_allowed", "Use GET for the update check.");
            }
            const auto url = boost::urls::parse_origin_form(request.target);
            if (!url) {
                badRequest("The request address is not usable.");
            }
            const auto platform = url->params().find("platform");
            return {200, feed_.current(platform == url->params().end() ? std::string()
                                                                       : (*platform).value)};
        }
        const auto route = routes.find(path);
        // The path is looked up before the method is checked, so an unknown path gives 404
        // whatever the method.
        if (route == routes.end()) {
            throw ApiError(404, "not_found", "The service has no such call.");
        }
        if (request.method != "POST") {
            throw ApiError(405, "method_not_allowed", "Use POST for this call.");
        }
        // With exceptions turned off, malformed text parses to a discarded value, which is not an
        // object and so ends in the same 400 as an array or a number. An empty body counts as {},
        // so calls that read no fields, such as mfaStatus, need none.
        const Json body =
            request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
        if (!body.is_object()) {
            badRequest("The request body must be a JSON object.");
        }
        return {200, (this->*route->second)(Call{request, body})};
    } catch (const ApiError& e) {
        return {e.status(), Json{{"code", e.code()}, {"error", e.what()}}};
    } catch (const std::exception&) {
        return {500, Json{{"code", "internal"},
                          {"error", "The service could not complete the request. Try again."}}};
    }
}

Json ServiceApi::mfaStatus(const Call& call) {
    const MfaStatus status = store_.status(signIn(call));
    return {{"enabled", status.enabled}, {"verified", status.verified}};
}

Json ServiceApi::mfaSetup(const Call& call) {
    const MfaSetup setup = store_.beginSetup(signIn(call));
    return {{"secret", setup.secret}, {"uri", setup.uri}};
}

Json ServiceApi::mfaEnable(const Call& call) {
    const SignIn user = signIn(call);
    return {{"recoveryCodes",
             store_.enable(user, textField(call.body, "code", kCodeLimit, true), now())}};
}

Json ServiceApi::mfaVerify(const Call& call) {
    const SignIn user = signIn(call);
    store_.verify(user, textField(call.body, "code", kCodeLimit, true), now());
    // The answer is fixed, so a refused code can be reported only by an exception from the store.
    return {{"verified", true}};
}

Json ServiceApi::mfaDisable(const Call& call) {
    const SignIn user = signIn(call);
    store_.disable(user, textField(call.body, "code", kCodeLimit, true), now());
    return {{"enabled", false}};
}

Json ServiceApi::linkDevice(const Call& call) {
    const SignIn user = verifiedSignIn(call);
    const std::string relayId = relayIdField(call.body);
    store_.link(user.uid, relayId, deviceNameField(call.body), adminKeyField(call.body),
                now() * 1000);
    // Read back from the store, so the answer shows the record as kept and not as sent. value()
    // throws if there is no record, which handle turns into a 500.
    const DeviceRecord device = store_.device(relayId).value();
    return {{"device",
             {{"id", device.relayId},
              {"name", device.name},
              {"linkedAt", device.linkedAtMs},
              {"online", hub_.agentOnline(device.relayId)}}}};
}

Json ServiceApi::listDevices(const Call& call) {
    Json devices = Json::array();
    for (const auto& device : store_.devices(verifiedSignIn(call).uid)) {
        devices.push_back({{"id", device.relayId},
                           {"name", device.name},
                           {"linkedAt", device.linkedAtMs},
                           {"online", hub_.agentOnline(device.relayId)}});
    }
    return {{"devices", std::move(devices)}};
}

Json ServiceApi::unlinkDevice(const Call& call) {
    const SignIn user = verifiedSignIn(call);
    const std::string relayId = relayIdField(call.body, "id");
    // The store changes first and the sockets close after it: a PC or phone that reconnects at
    // once finds no linked device in admitRelay and is refused, even with an unexpired capability.
    store_.unlink(user.uid, relayId);
    hub_.closeRelay(relayId);
    return {{"unlinked", true}};
}

Json ServiceApi::listClients(const Call& call) {
    const SignIn user = adminSignIn(call);
    Json clients = Json::array();
    for (const auto& client : store_.clients(user.uid)) {
        clients.push_back({{"id", client.info.id},
                           {"name", client.info.name},
                           {"platform", client.info.platform},
                           {"model", client.info.model},
                           {"osVersion", client.info.osVersion},
                           {"appVersion", client.info.appVersion},
                           {"firstSeen", client.firstSeenMs},
                           {"lastSeen", client.lastSeenMs},
                           {"lastIp", client.lastIp},
                           {"removed", client.removed},
                           {"online", hub_.clientOnline(user.uid, client.info.id)}});
    }
    return {{"clients", std::move(clients)}};
}

Json ServiceApi::removeClient(const Call& call) {
    const SignIn user = adminSignIn(call);
    const std::string id = textField(call.body, "id", kClientIdMax, true);
    // The body holds two ids: relayId goes with adminKey to prove the right to do this, and id
    // names the phone. The removal is stored before the connections close, so a reconnect meets
    // the clientAllowed check.
    store_.setClientRemoved(user.uid, id, true);
    hub_.closeClient(user.uid, id);
    return {{"removed", true}};
}

Json ServiceApi::restoreClient(const Call& call) {
    const SignIn user = adminSignIn(call);
    store_.setClientRemoved(user.uid, textField(call.body, "id", kClientIdMax, true), false);
    return {{"removed", false}};
}

Json ServiceApi::getProfile(const Call& call) {
    return {{"profile", store_.profile(verifiedSignIn(call).uid)}};
}

Json ServiceApi::saveProfile(const Call& call) {
    const SignIn user = verifiedSignIn(call);
    const auto color = call.body.find("avatarColor");
    // The order matters: the end iterator must not be read, and the type must be known before the
    // value is. 3.0 and "3" are refused as not being integers. An unsigned value too large for
    // int64 wraps to a negative one, so 18446744073709551615 becomes -1 and is refused too.
    if (color == call.body.end() || !color->is_number_integer() || color->get<std::int64_t>() < 0 ||
        color->get<std::int64_t>() > kLargestAvatarColor) {
        badRequest("The avatar colour must be a whole number from 0 to 7.");
    }
    const std::string theme = textField(call.body, "theme", 16, true);
    if (theme != "system" && theme != "light" && theme != "dark") {
        badRequest("The theme must be system, light or dark.");
    }
    Json profile = {{"displayName", shortText(call.body, "displayName")},
                    {"avatarColor", color->get<std::int64_t>()},
                    {"theme", theme}};
    return {{"profile", store_.saveProfile(user.uid, std::move(profile))}};
}

// No user signs in here; the admin key is the PC's proof. An unlinked id gives 403 before any key
// is compared, and a linked one with a wrong key gives 401.
Json ServiceApi::agentSession(const Call& call) {
    const std::string relayId = relayIdField(call.body);
    const std::string adminKey = adminKeyField(call.body);
    if (!store_.device(relayId)) {
        throw ApiError(403, "not_linked", "This PC is not linked to an account.");
    }
    if (!store_.adminKeyMatches(relayId, adminKey)) {
        throw ApiError(401, "invalid_admin_key", "This PC could not prove that it is linked.");
    }
    // The two empty fields are uid and clientId, which is why admitRelay skips the owner and phone
    // checks for agents.
    const Capability capability{"agent", relayId, {}, {}, now() + kCapabilityLifetimeSeconds};
    return {{"capability", signer_.issue(capability)}};
}

Json ServiceApi::controllerSession(const Call& call) {
    const SignIn user = verifiedSignIn(call);
    const std::string relayId = relayIdField(call.body);
    const auto device = store_.device(relayId);
    // An unknown PC and one owned by another account get the same answer, so the caller cannot
    // tell them apart.
    if (!device || device->ownerUid != user.uid) {
        throw ApiError(403, "not_linked", "This PC is not linked to your account.");
    }
    ClientInfo info{clientIdField(call.body, "clientId"), nameField(call.body, "name", "Phone"),
                    shortText(call.body, "platform"),     shortText(call.body, "model"),
                    shortText(call.body, "osVersion"),    shortText(call.body, "appVersion")};
    store_.touchClient(user.uid, info, call.request.peer, now() * 1000);
    const Capability capability{"controller", relayId, user.uid, info.id,
                                now() + kCapabilityLifetimeSeconds};
    return {{"capability", signer_.issue(capability)}};
}

Json ServiceApi::browserPairing(const Call& call) {
    // verifiedSignIn would throw for a missing second step; here that case, like a PC of another
    // account, is answered with authorized false and status 200.
    const SignIn user = signIn(call);
    const auto device = store_.device(relayIdField(call.body));
    // Pairing hands over full control of the PC, so the sign-in must also have passed two-step
    // verification.
    const bool authorized = device && device->ownerUid == user.uid && store_.status(user).verified;
    return {{"authorized", authorized}};
}

RelayAdmission ServiceApi::admitRelay(const RelayUpgrade& upgrade) {
    if (upgrade.target != "/connect") {
        throw ApiError(404, "not_found", "The relay is at /connect.");
    }
    bool web = false;
    std::string capabilityText;
    std::string_view rest = upgrade.subprotocols;
    // For "quillarno.web.v1, session.abc" the first item sets web and the second leaves "abc" as
    // the capability, "session." being 8 characters long. When no comma is left, rest becomes
    // empty and the loop ends. Only the first non-empty session item counts.
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string item = text::trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        web = web || item == kRelaySubprotocol;
        if (item.starts_with("session.") && capabilityText.empty()) {
            capabilityText = item.substr(8);
        }
    }
    if (!web) {
        throw ApiError(400, "unsupported_protocol", "The relay speaks quillarno.web.v1 only.");
    }
    if (!isRelayId(upgrade.relayId)) {
        badRequest("The relay id must be 64 lowercase hexadecimal digits.");
    }
    if (upgrade.role != "agent" && upgrade.role != "controller") {
        badRequest("The relay role must be agent or controller.");
    }
    const bool agent = upgrade.role == "agent";
    if (capabilityText.empty()) {
        // Open controllers excuse only a missing capability; one that is sent is still checked
        // below. This admission carries no uid or clientId, and the store is not asked whether the
        // PC is linked.
        if (!agent && openRelayControllers_) {
            return RelayAdmission{false, upgrade.relayId, {}, {}};
        }
        throw ApiError(401, "capability_required", "A relay session is needed to connect.");
    }
    const auto capability = signer_.verify(capabilityText, now());
    if (!capability) {
        throw ApiError(401, "invalid_capability", "The relay session is not valid. Connect again.");
    }
    // A capability holds for one role and one relay id. Without this test a controller's could
    // connect as the agent, or one PC's could open another's relay.
    if (capability->role != upgrade.role || capability->relayId != upgrade.relayId) {
        throw ApiError(403, "capability_mismatch", "The relay session is for another connection.");
    }
    // The link may have changed since the capability was issued. If the PC was unlinked and then
    // linked to another account, the earlier owner's phone still presents its own uid, and the
    // comparison with ownerUid refuses it.
    const auto device = store_.device(upgrade.relayId);
    if (!device || (!agent && device->ownerUid != capability->uid)) {
        throw ApiError(403, "not_linked", "This PC is not linked to the account.");
    }
    if (!agent && !store_.clientAllowed(capability->uid, capability->clientId)) {
        throw ApiError(403, "client_removed", "This phone was removed from the account.");
    }
    return RelayAdmission{agent, upgrade.relayId, capability->uid, capability->clientId};
}

std::optional<std::filesystem::path> ServiceApi::installerAt(std::string_view path) const {
    return feed_.installerAt(path);
}

}  // namespace tessaran::service
