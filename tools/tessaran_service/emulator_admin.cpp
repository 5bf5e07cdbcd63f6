/*
 * Talks to the emulator over HTTP and turns its JSON answers into account records and messages.
 * The account and message calls go through owner(), which adds the owner's authorization and
 * throws unless the status is 200, whereas send() returns whatever status came back. The object
 * holds only the address and project id, which no method changes, so the calls need no particular
 * order among themselves.
 */
#include "tools/tessaran_service/emulator_admin.hpp"

#include <stdexcept>

namespace tessaran::service {
namespace {

// These limits hold for every request, including those passed through send(). The body limit has
// to leave room for allAccounts(), which gets all records in a single answer.
constexpr http::ClientLimits kLimits{.connectTimeout = std::chrono::seconds(5),
                                     .totalTimeout = std::chrono::seconds(30),
                                     .bodyLimit = 256 * 1024 * 1024};

// Request bodies are built outside the coroutines: GCC 12 cannot keep nlohmann's initializer
// lists of string literals in a coroutine frame.
Json byId(std::string localId) {
    // The lookup takes a list, so a single id is wrapped: "u1" becomes {"localId":["u1"]}. The
    // delete and update bodies below take a plain string instead.
    return Json{{"localId", Json::array({std::move(localId)})}};
}

Json byEmail(std::string email) {
    return Json{{"email", Json::array({std::move(email)})}};
}

Json deleteBody(std::string localId) {
    return Json{{"localId", std::move(localId)}};
}

Json validSinceBody(std::string localId, std::string validSince) {
    return Json{{"localId", std::move(localId)}, {"validSince", std::move(validSince)}};
}

// A null body stands for no body. Dumping it would send the four characters "null" with the GET
// calls.
http::ClientRequest ownerRequest(std::string method, std::string path, const Json& body) {
    return http::ClientRequest{
        .method = std::move(method),
        .target = std::move(path),
        .headers = {{"authorization", "Bearer owner"}, {"content-type", "application/json"}},
        .body = body.is_null() ? std::string() : body.dump()};
}

// A missing or mistyped list gives an empty vector, and entries that are not objects are dropped.
// The order of the rest is kept.
std::vector<Json> arrayOf(const Json& answer, const char* name) {
    std::vector<Json> out;
    const auto list = answer.find(name);
    if (list != answer.end() && list->is_array()) {
        for (const auto& item : *list) {
            if (item.is_object()) {
                out.push_back(item);
            }
        }
    }
    return out;
}

}  // namespace

EmulatorAdmin::EmulatorAdmin(std::string host, unsigned short port, std::string projectId)
    : host_(std::move(host)), port_(port), projectId_(std::move(projectId)) {}

boost::asio::awaitable<http::ClientResponse> EmulatorAdmin::send(
    http::ClientRequest request) const {
    co_return co_await http::fetch(host_, port_, std::move(request), kLimits);
}

// The parameters are taken by value so that they live in the coroutine's frame; references to a
// caller's temporaries could dangle across a suspension.
boost::asio::awaitable<Json> EmulatorAdmin::owner(std::string method, std::string path,
                                                  Json body) const {
    const auto answer = co_await send(ownerRequest(std::move(method), std::move(path), body));
    if (answer.status != 200) {
        throw std::runtime_error("The Authentication emulator answered " +
                                 std::to_string(answer.status) + ": " + answer.body);
    }
    // A 200 answer that is not a JSON object counts as an empty one, so the callers find no
    // entries in it instead of failing.
    Json value = Json::parse(answer.body, nullptr, false);
    co_return value.is_object() ? value : Json::object();
}

boost::asio::awaitable<std::optional<Json>> EmulatorAdmin::lookUp(Json body) const {
    const Json answer = co_await owner(
        "POST", "/identitytoolkit.googleapis.com/v1/projects/" + projectId_ + "/accounts:lookup",
        std::move(body));
    auto users = arrayOf(answer, "users");
    // No match is an ordinary result here, not an error; a failed call has already thrown in
    // owner().
    if (users.empty()) {
        co_return std::nullopt;
    }
    co_return std::move(users.front());
}

boost::asio::awaitable<std::optional<Json>> EmulatorAdmin::accountById(std::string localId) const {
    co_return co_await lookUp(byId(std::move(localId)));
}

boost::asio::awaitable<std::optional<Json>> EmulatorAdmin::accountByEmail(std::string email) const {
    co_return co_await lookUp(byEmail(std::move(email)));
}

boost::asio::awaitable<std::vector<Json>> EmulatorAdmin::allAccounts() const {
    // No page token is followed, so the whole list must come in this one answer.
    const Json answer = co_await owner("GET",
                                       "/identitytoolkit.googleapis.com/v1/projects/" + projectId_ +
                                           "/accounts:batchGet?maxResults=-1",
                                       Json());
    co_return arrayOf(answer, "users");
}

// The answer's content is ignored, but a refusal still throws, so a normal return means the
// emulator answered 200.
boost::asio::awaitable<void> EmulatorAdmin::deleteAccount(std::string localId) const {
    co_await owner("POST",
                   "/identitytoolkit.googleapis.com/v1/projects/" + projectId_ + "/accounts:delete",
                   deleteBody(std::move(localId)));
}

boost::asio::awaitable<void> EmulatorAdmin::setValidSince(std::string localId,
                                                          std::string validSince) const {
    co_await owner("POST",
                   "/identitytoolkit.googleapis.com/v1/projects/" + projectId_ + "/accounts:update",
                   validSinceBody(std::move(localId), std::move(validSince)));
}

// This path belongs to the emulator's own API, not to the identitytoolkit one used above.
boost::asio::awaitable<std::vector<Json>> EmulatorAdmin::oobCodes() const {
    const Json answer =
        co_await owner("GET", "/emulator/v1/projects/" + projectId_ + "/oobCodes", Json());
    co_return arrayOf(answer, "oobCodes");
}

}  // namespace tessaran::service
