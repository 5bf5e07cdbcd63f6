/*
 * Stands in front of the account emulator and copies what changes there into AccountStore, so
 * accounts outlast the emulator. A request waits until the emulator holds the imported accounts,
 * then has its token time restored if needed, and is sorted into reads, changes and mail requests.
 * Reads are only forwarded; the other two go through changes_, where a change is forwarded and
 * then saved, and a mail request is forwarded and its link shown through the notice callback. Call
 * listen before start, since address_ and the port become part of those links.
 */
#include "tools/tessaran_service/accounts_front.hpp"

#include "app/core/base64.hpp"
#include "app/platform/socket_options.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>

#include <array>
#include <chrono>
#include <string_view>

namespace tessaran::service {

namespace asio = boost::asio;

namespace {

constexpr std::chrono::seconds kStartLimit{120};
constexpr std::chrono::milliseconds kStartPoll{250};
constexpr std::string_view kActionPath = "/emulator/action";

std::string_view pathOf(std::string_view target) {
    // Without a "?" find returns npos and substr takes the whole target; "/a?b=1" gives "/a".
    return target.substr(0, target.find('?'));
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

Json jsonOf(std::string_view text) {
    // The false argument makes a parse error return a discarded value instead of throwing. That,
    // and anything else that is not an object, becomes an empty object, so textOf can be used on
    // the result directly.
    Json value = Json::parse(text, nullptr, false);
    return value.is_object() ? value : Json::object();
}

std::string textOf(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Headers that belong to one connection rather than to the request.
bool hopByHop(std::string_view name) {
    static constexpr std::array<std::string_view, 8> kNames{
        "connection", "keep-alive", "proxy-connection", "transfer-encoding",
        "te",         "trailer",    "upgrade",          "content-length"};
    for (const auto known : kNames) {
        // The comparison is exact, so header names are expected in lower case.
        if (name == known) {
            return true;
        }
    }
    return false;
}

http::Response failure(int status, const std::string& message) {
    Json body = {{"error", {{"code", status}, {"message", message}}}};
    return http::Response::json(status, body.dump());
}

// The user id of an ID token, read without checking it (the emulator checks it).
std::string uidOfToken(std::string_view token) {
    const auto first = token.find('.');
    // When there is no first dot, the search starts at npos and finds nothing. For "aa.bb.cc" the
    // dots are at 2 and 5, so the claims are the two characters from 3, "bb".
    const auto second = token.find('.', first == std::string_view::npos ? first : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
        return {};
    }
    const auto claims = base64::decodeUrlPadded(token.substr(first + 1, second - first - 1));
    return claims ? textOf(jsonOf(*claims), "user_id") : std::string();
}

std::string queryValue(const std::string& target, std::string_view name) {
    const auto url = boost::urls::parse_origin_form(target);
    if (!url) {
        return {};
    }
    const auto found = url->params().find(name);
    // params() yields percent-decoded values, so the result can be compared with a code as the
    // emulator lists it.
    return found == url->params().end() ? std::string() : std::string((*found).value);
}

http::Server::Options serverOptions() {
    http::Server::Options options;
    // The limit is the same for every path, 1048576 bytes; handle answers a body over it with 413.
    options.bodyLimit = [](std::string_view) -> std::size_t { return 1024 * 1024; };
    // A restart right after a killed run finds the port's old connections in TIME_WAIT.
    options.prepareListener = platform::makeListenerExclusive;
    return options;
}

}  // namespace

// Members are initialised in the order the class declares them, so options_ must come before
// admin_, which reads it after the parameter has been moved from. The handler captures this, so
// the front must stay in place while the server runs.
AccountsFront::AccountsFront(asio::any_io_executor executor, AccountsFrontOptions options,
                             AccountStore& store)
    : options_(std::move(options)),
      store_(store),
      admin_(options_.emulatorHost, options_.emulatorPort, options_.projectId),
      server_(executor, serverOptions(),
              [this](http::Request request) { return handle(std::move(request)); }) {}

AccountsFront::~AccountsFront() {
    stop();
}

boost::system::error_code AccountsFront::listen(const std::string& address, unsigned short port) {
    address_ = address;
    return server_.listen(address, port);
}

unsigned short AccountsFront::port() const {
    return server_.port();
}

void AccountsFront::start() {
    server_.start();
}

void AccountsFront::stop() {
    server_.stop();
}

asio::awaitable<http::Response> AccountsFront::handle(http::Request request) {
    if (!request.bodyAccepted) {
        co_return failure(413, "The request is too large.");
    }
    if (!co_await emulatorReady()) {
        co_return failure(503, "The account emulator has not started. Try again.");
    }
    // Done before sorting, because reads such as a lookup also carry ID tokens that would be
    // refused.
    co_await restoreValidSince(request);
    const std::string_view path = pathOf(request.target);
    // A path not listed below counts as a change, so an unfamiliar call costs an extra save rather
    // than going unrecorded. An action link is a GET that alters an account, which is why it is
    // kept out of the reads.
    Kind kind = Kind::Changes;
    if (endsWith(path, "accounts:sendOobCode")) {
        kind = Kind::SendsMail;
    } else if ((request.method == "GET" && path != kActionPath) ||
               endsWith(path, "accounts:lookup") || endsWith(path, "accounts:createAuthUri") ||
               endsWith(path, "accounts:batchGet") || endsWith(path, "accounts:query") ||
               path == "/securetoken.googleapis.com/v1/token") {
        kind = Kind::Reads;
    }
    if (kind == Kind::Reads) {
        co_return co_await forward(request);
    }
    // The lambda borrows request and kind; both live in this coroutine's frame, which lasts until
    // the awaited run is done.
    co_return co_await CallSequence::run(changes_, [&]() -> asio::awaitable<http::Response> {
        if (kind == Kind::SendsMail) {
            co_return co_await sendMail(request);
        }
        co_return co_await change(request);
    });
}

// The emulator answers before it has imported the kept accounts; nothing may reach it until they
// are all there, or a sign-in could miss its account and a sign-up take its address.
asio::awaitable<bool> AccountsFront::emulatorReady() {
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (!ready_) {
        try {
            const auto accounts = co_await admin_.allAccounts();
            // With three accounts to import, an answer listing two keeps waiting. Once reached,
            // ready_ stays true and later requests skip the loop.
            if (accounts.size() >= options_.importedAccounts) {
                ready_ = true;
                break;
            }
        } catch (const std::exception&) {
            // not listening yet
        }
        // Tested after an attempt, so each waiting request asks at least once. The 120 seconds
        // count from that request's arrival, not from the start of the front.
        if (std::chrono::steady_clock::now() > deadline) {
            co_return false;
        }
        timer.expires_after(kStartPoll);
        co_await timer.async_wait(asio::use_awaitable);
    }
    co_return true;
}

asio::awaitable<http::Response> AccountsFront::forward(const http::Request& request) {
    http::ClientRequest out{
        .method = request.method, .target = request.target, .headers = {}, .body = request.body};
    for (const auto& [name, value] : request.headers) {
        if (!hopByHop(name)) {
            out.headers.emplace_back(name, value);
        }
    }
    http::ClientResponse answer;
    try {
        answer = co_await admin_.send(std::move(out));
    } catch (const http::ClientError& e) {
        co_return failure(502,
                          std::string("The account emulator could not be reached: ") + e.what());
    }
    http::Response response;
    response.status = answer.status;
    response.contentType = std::string(answer.header("content-type"));
    response.body = std::move(answer.body);
    // Status, content type, body and this header are all that is passed back; without it a
    // redirect from an action link would lead nowhere.
    if (const auto location = answer.header("location"); !location.empty()) {
        response.headers.emplace_back("location", std::string(location));
    }
    co_return response;
}

asio::awaitable<http::Response> AccountsFront::change(const http::Request& request) {
    const bool action = pathOf(request.target) == kActionPath;
    std::optional<std::string> email;
    if (action) {
        // Looked up before forwarding, as the code may no longer be listed once the link has been
        // used.
        email = co_await emailOfLink(request.target);
    }
    http::Response response = co_await forward(request);
    // A followed link may answer with a redirect, so anything below 400 counts; API calls must
    // answer 200.
    const bool succeeded = action ? response.status < 400 : response.status == 200;
    if (!succeeded) {
        co_return response;
    }
    const Json answer = jsonOf(response.body);
    std::string unsaved;
    try {
        co_await keep(answer, email);
        co_return response;
    } catch (const std::exception& e) {
        // A coroutine cannot co_await inside a catch block, so the text is copied and the undoing
        // happens after it.
        unsaved = e.what();
    }
    if (options_.log) {
        options_.log("An account could not be saved: " + unsaved);
    }
    const std::string created = textOf(answer, "localId");
    // A new account is deleted again so that the caller's retry does not find the address already
    // taken. Other changes stay in the emulator although the caller gets 503.
    if (endsWith(pathOf(request.target), "accounts:signUp") && !created.empty()) {
        try {
            co_await admin_.deleteAccount(created);
        } catch (const std::exception&) {
            // The account lasts until the emulator stops; the database never had it.
        }
    }
    co_return failure(503, "The account could not be saved. Try again.");
}

// Finds what to save by the most exact clue at hand: the localId in the answer, then the link's
// e-mail or the one in the answer, and with neither it copies all accounts.
asio::awaitable<void> AccountsFront::keep(const Json& answer, std::optional<std::string> email) {
    if (const std::string localId = textOf(answer, "localId"); !localId.empty()) {
        if (const auto account = co_await admin_.accountById(localId)) {
            store_.saveSignInAccount(*account);
        } else {
            // An id the emulator no longer knows means the call deleted the account, so the kept
            // record goes too.
            store_.removeSignInAccount(localId);
        }
        co_return;
    }
    if (!email) {
        if (std::string answered = textOf(answer, "email"); !answered.empty()) {
            email = std::move(answered);
        }
    }
    if (email) {
        if (const auto account = co_await admin_.accountByEmail(*email)) {
            store_.saveSignInAccount(*account);
        }
        co_return;
    }
    store_.replaceSignInAccounts(co_await admin_.allAccounts());
}

asio::awaitable<http::Response> AccountsFront::sendMail(const http::Request& request) {
    http::Response response = co_await forward(request);
    // The emulator has already accepted the request, so a failure to show the link is logged and
    // the answer still goes out.
    if (response.status == 200) {
        try {
            co_await announce(request, jsonOf(response.body));
        } catch (const std::exception& e) {
            if (options_.log) {
                options_.log(std::string("An e-mail link could not be shown: ") + e.what());
            }
        }
    }
    co_return response;
}

// The emulator sends no mail: the link it would have sent is printed instead, pointing at this
// front (the emulator writes its own address) so that opening it is recorded too, and with
// confirmEmailLinks a verification link is opened here at once.
asio::awaitable<void> AccountsFront::announce(const http::Request& request, const Json& answer) {
    const std::string type = textOf(jsonOf(request.body), "requestType");
    const std::string email = textOf(answer, "email");
    std::string link;
    for (const auto& code : co_await admin_.oobCodes()) {
        if (textOf(code, "email") == email && textOf(code, "requestType") == type) {
            // There is no break, so the last matching entry wins when the same address has asked
            // more than once.
            link = textOf(code, "oobLink");
        }
    }
    const auto at = link.find(kActionPath);
    if (link.empty() || at == std::string::npos || !options_.notice) {
        co_return;
    }
    // A colon in the address means IPv6, which needs brackets in a URL to keep its colons apart
    // from the port's.
    const bool v6 = address_.find(':') != std::string::npos;
    const std::string host = (v6 ? "[" + address_ + "]" : address_) + ":" + std::to_string(port());
    // Keeps the path and query from "/emulator/action" on, dropping the emulator's own scheme and
    // host.
    const std::string target = link.substr(at);
    link = "http://" + host + target;
    if (type == "PASSWORD_RESET") {
        options_.notice("Password reset link for " + email +
                        " (put the new password in place of NEW_PASSWORD_HERE, then open it): " +
                        link + "&newPassword=NEW_PASSWORD_HERE");
        // A reset link is never opened here, because the user must first put in the new password.
        co_return;
    }
    if (type != "VERIFY_EMAIL") {
        co_return;
    }
    options_.notice("Verification link for " + email + ": " + link);
    if (!options_.confirmEmailLinks) {
        co_return;
    }
    http::Request visit;
    visit.method = "GET";
    visit.target = target;
    visit.headers.emplace_back("host", host);
    // Calls change directly, since sendMail already runs within the changes_ call made by handle.
    // This saves the confirmed account like a link opened by hand.
    if ((co_await change(visit)).status < 400) {
        options_.notice("Confirmed " + email + ": select \"I verified my email\" in the window.");
    }
}

asio::awaitable<std::optional<std::string>> AccountsFront::emailOfLink(const std::string& target) {
    const std::string code = queryValue(target, "oobCode");
    if (code.empty()) {
        co_return std::nullopt;
    }
    for (const auto& entry : co_await admin_.oobCodes()) {
        if (textOf(entry, "oobCode") == code) {
            co_return textOf(entry, "email");
        }
    }
    co_return std::nullopt;
}

// The emulator's import marks every account as changed at import time, which would refuse the ID
// tokens issued before a restart; the first call with such a token puts the kept time back.
asio::awaitable<void> AccountsFront::restoreValidSince(const http::Request& request) {
    const std::string token = textOf(jsonOf(request.body), "idToken");
    const std::string uid = token.empty() ? std::string() : uidOfToken(token);
    // The insert marks the account as dealt with before the first await, so there is one attempt
    // per account in the life of this front, whatever its outcome.
    if (uid.empty() || !restored_.insert(uid).second) {
        co_return;
    }
    const auto kept = store_.signInAccount(uid);
    const std::string validSince = kept ? textOf(*kept, "validSince") : std::string();
    if (validSince.empty()) {
        co_return;
    }
    try {
        co_await admin_.setValidSince(uid, validSince);
    } catch (const std::exception&) {
        // The token is refused as it would have been without a restart of the emulator.
    }
}

}  // namespace tessaran::service
