#include "app/account/firebase_auth.hpp"

#include "app/account/firebase_rest.hpp"
#include "app/core/build_settings.hpp"
#include "app/core/call_sequence.hpp"
#include "app/core/json_read.hpp"
#include "app/platform/durable_file.hpp"

#include <boost/asio/post.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

namespace tessaran::account {

namespace asio = boost::asio;

struct FirebaseAuth::State {
    State(asio::any_io_executor executor, platform::SecureStore& store)
        : executor(std::move(executor)), store(store) {}

    asio::any_io_executor executor;
    platform::SecureStore& store;
    FirebaseSettings settings;
    std::optional<FirebaseRest> rest;
    bool initialised = false;

    std::optional<FirebaseSession> session;
    // Counts sign-ins and sign-outs, so an answer that arrives after the user changed is dropped.
    std::uint64_t generation = 0;

    std::map<std::size_t, UserListener> listeners;
    std::size_t nextListener = 1;

    // Writes of the kept sign-in, one after another.
    std::shared_ptr<CallSequence> writes = std::make_shared<CallSequence>();
    // The generation of a sign-out whose removal of the kept user is not known to be done, and
    // whether its mark beside the store is on disk.
    std::optional<std::uint64_t> removalPending;
    bool removalMarked = false;
    std::optional<SignOutProblem> signOutProblem;
};

namespace {

using State = FirebaseAuth::State;

std::optional<FirebaseUser> userOf(const State& state) {
    if (!state.session) {
        return std::nullopt;
    }
    return state.session->user;
}

const FirebaseRest& restOf(const State& state) {
    if (!state.rest) {
        throw FirebaseAuthError(kInternalError, "Firebase Authentication is not initialised yet.");
    }
    return *state.rest;
}

std::int64_t nowSeconds(const State& state) {
    const auto now =
        state.settings.clock ? state.settings.clock() : std::chrono::system_clock::now();
    return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
}

// Calls the listeners later from the executor with the user as it is now; a listener added or
// removed by another listener takes effect from the next notification.
void deliver(const std::shared_ptr<State>& state, std::optional<std::size_t> only) {
    asio::post(state->executor, [weak = std::weak_ptr<State>(state), user = userOf(*state), only] {
        const auto alive = weak.lock();
        if (!alive) {
            return;
        }
        const auto listeners = alive->listeners;
        for (const auto& [id, listener] : listeners) {
            if (!only || *only == id) {
                listener(user);
            }
        }
    });
}

void notifyAll(const std::shared_ptr<State>& state) {
    if (state->initialised) {
        deliver(state, std::nullopt);
    }
}

// The mark that a sign-out has not yet removed its user from the store: it outlives a failed
// removal and a process killed before the removal, and the next start finishes the job.
std::filesystem::path removalMarkOf(const State& state) {
    auto mark = state.store.file();
    mark += ".signed-out";
    return mark;
}

void markRemoval(State& state, std::uint64_t generation) {
    state.removalPending = generation;
    try {
        const auto mark = removalMarkOf(state);
        platform::createPrivateFolder(mark.parent_path());
        platform::writeFileDurably(mark, {});
        state.removalMarked = true;
    } catch (const std::exception&) {
        // The removal may still work; if it fails too, the sign-out says so.
        state.removalMarked = false;
    }
}

void clearRemovalMark(State& state) {
    state.removalPending.reset();
    state.removalMarked = false;
    std::error_code ignored;
    std::filesystem::remove(removalMarkOf(state), ignored);
}

std::string failureReason(const std::exception& error) {
    if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        return file->code().message();
    }
    return error.what();
}

// Writes the session as it is now, or removes it when nobody is signed in.
asio::awaitable<void> writeKept(std::shared_ptr<State> state) {
    const std::uint64_t generation = state->generation;
    const bool removal = !state->session;
    const bool settlesSignOut = state->removalPending && generation >= *state->removalPending;
    try {
        if (removal) {
            co_await state->store.remove(kFirebaseUserKey);
        } else {
            co_await state->store.write(kFirebaseUserKey, sessionToJson(*state->session).dump());
        }
    } catch (const std::exception& error) {
        if (removal && settlesSignOut) {
            state->signOutProblem = SignOutProblem{failureReason(error), state->removalMarked};
        }
        throw;
    }
    // The store now holds what this run holds, so an earlier sign-out is done with.
    if (settlesSignOut) {
        clearRemovalMark(*state);
    }
}

// Writes the session as it is when this write's turn comes. Writes take turns, so one already
// under way when the user signs out (waiting for the protector, say) ends before the removal,
// which then has the last word.
// Not a coroutine itself: GCC 12 destroys a lambda made inside a co_await expression twice.
asio::awaitable<void> persist(std::shared_ptr<State> state) {
    auto writes = state->writes;
    return CallSequence::run(std::move(writes),
                             [state = std::move(state)] { return writeKept(state); });
}

asio::awaitable<void> nothing() {
    co_return;
}

// Ends when the writes started before it have ended.
asio::awaitable<void> earlierWrites(const State& state) {
    return CallSequence::run(state.writes, [] { return nothing(); });
}

// Persisting after a sign-in or token renewal may fail: the sign-in then lasts for this run
// only, which is no reason to fail the operation that succeeded.
asio::awaitable<void> persistQuietly(std::shared_ptr<State> state) {
    try {
        co_await persist(std::move(state));
    } catch (const std::exception&) {
    }
}

bool isRevoked(const FirebaseAuthError& error) {
    const auto& code = error.code();
    return code == "user-token-expired" || code == "invalid-user-token" || code == "user-disabled";
}

asio::awaitable<void> signOutOf(std::shared_ptr<State> state) {
    const std::uint64_t generation = ++state->generation;
    const bool hadUser = state->session.has_value();
    state->session.reset();
    if (hadUser) {
        notifyAll(state);
        markRemoval(*state, generation);
    }
    co_await persist(std::move(state));
}

// Runs a call made for the sign-in of `generation`. When the service answers that it no longer
// honours that sign-in, the sign-in ends here too (unless the user changed meanwhile) and the
// failure passes on.
template <typename T>
asio::awaitable<T> endingRevokedSignIn(std::shared_ptr<State> state, std::uint64_t generation,
                                       asio::awaitable<T> call) {
    std::optional<FirebaseAuthError> revoked;
    try {
        co_return co_await std::move(call);
    } catch (const FirebaseAuthError& error) {
        if (!isRevoked(error)) {
            throw;
        }
        revoked = error;
    }
    if (state->generation == generation) {
        try {
            co_await signOutOf(std::move(state));
        } catch (const std::exception&) {
        }
    }
    throw *revoked;
}

std::string requiredText(const Json& answer, const char* name) {
    const auto missing = [&] {
        return FirebaseAuthError(kInternalError, "Firebase Authentication sent an answer without " +
                                                     std::string(name) + ".");
    };
    std::string text = json::requiredText(answer, name, missing);
    if (text.empty()) {
        throw missing();
    }
    return text;
}

FirebaseAuthError internalError(const char* message) {
    return FirebaseAuthError(kInternalError, message);
}

FirebaseAuthError userGone() {
    return FirebaseAuthError("user-token-expired",
                             "Firebase Authentication no longer knows this user.");
}

FirebaseAuthError nobodySignedIn() {
    return FirebaseAuthError(kNoCurrentUser, "Nobody is signed in.");
}

// Request bodies are built outside the coroutines: GCC 12 cannot keep nlohmann's initializer
// lists of string literals in a coroutine frame.
Json lookupBody(std::string idToken) {
    return Json{{"idToken", std::move(idToken)}};
}

Json passwordBody(std::string email, std::string password) {
    return Json{{"email", std::move(email)},
                {"password", std::move(password)},
                {"returnSecureToken", true}};
}

Json verifyEmailBody(std::string idToken) {
    return Json{{"requestType", "VERIFY_EMAIL"}, {"idToken", std::move(idToken)}};
}

Json passwordResetBody(std::string email) {
    return Json{{"requestType", "PASSWORD_RESET"}, {"email", std::move(email)}};
}

asio::awaitable<FirebaseUser> lookUp(std::shared_ptr<State> state, std::string idToken) {
    const auto answer = co_await restOf(*state).accounts("lookup", lookupBody(std::move(idToken)));
    const auto users = answer.find("users");
    if (users == answer.end() || !users->is_array() || users->empty()) {
        throw userGone();
    }
    co_return userFromLookup(users->front());
}

// Completes a sign-up or sign-in from the service's answer: the user's profile is fetched so
// the verified flag and the providers are known before anyone hears of the user.
asio::awaitable<void> establish(std::shared_ptr<State> state, Json answer) {
    auto idToken = requiredText(answer, "idToken");
    auto refreshToken = requiredText(answer, "refreshToken");
    decodeIdToken(idToken);
    auto user = co_await lookUp(state, idToken);
    ++state->generation;
    state->session = FirebaseSession{.user = std::move(user),
                                     .refreshToken = std::move(refreshToken),
                                     .idToken = std::move(idToken)};
    notifyAll(state);
    co_await persistQuietly(std::move(state));
}

asio::awaitable<IdTokenResult> currentToken(std::shared_ptr<State> state, bool forceRefresh) {
    for (;;) {
        if (!state->session) {
            throw nobodySignedIn();
        }
        if (!forceRefresh) {
            try {
                auto result = decodeIdToken(state->session->idToken);
                if (nowSeconds(*state) < result.expirationTime - kIdTokenRefreshMargin.count()) {
                    co_return result;
                }
            } catch (const FirebaseAuthError&) {
                // A stored token that cannot be read is renewed like an expired one.
            }
        }
        const auto generation = state->generation;
        auto refresh = restOf(*state).refresh(state->session->refreshToken);
        const Json answer = co_await endingRevokedSignIn(state, generation, std::move(refresh));
        if (state->generation != generation || !state->session) {
            forceRefresh = false;
            continue;  // signed out or in again meanwhile: answer for the session as it is now
        }
        auto idToken = requiredText(answer, "id_token");
        auto result = decodeIdToken(idToken);
        state->session->idToken = std::move(idToken);
        if (const auto next = answer.find("refresh_token");
            next != answer.end() && next->is_string() && !next->get<std::string>().empty()) {
            state->session->refreshToken = next->get<std::string>();
        }
        co_await persistQuietly(state);
        co_return result;
    }
}

asio::awaitable<void> reloadUser(std::shared_ptr<State> state) {
    const auto token = co_await currentToken(state, false);
    const auto generation = state->generation;
    auto lookup = lookUp(state, token.token);
    FirebaseUser user = co_await endingRevokedSignIn(state, generation, std::move(lookup));
    if (state->generation != generation || !state->session || state->session->user == user) {
        co_return;
    }
    state->session->user = std::move(user);
    notifyAll(state);
    co_await persistQuietly(std::move(state));
}

asio::awaitable<void> restore(std::shared_ptr<State> state) {
    std::error_code ignored;
    if (std::filesystem::exists(removalMarkOf(*state), ignored)) {
        // An earlier run signed out but did not remove its user: nobody is restored before that
        // is done.
        state->removalPending = state->generation;
        state->removalMarked = true;
        try {
            co_await persist(state);
        } catch (const std::exception&) {
            co_return;  // still kept: nobody is signed in, and the next start tries again
        }
    }
    try {
        const auto stored = co_await state->store.read(kFirebaseUserKey);
        if (stored) {
            state->session = sessionFromJson(Json::parse(*stored, nullptr, false));
        }
    } catch (const std::exception&) {
        // An unreadable store means nobody is signed in; the next sign-in replaces it.
        state->session.reset();
    }
}

}  // namespace

FirebaseSettings firebaseSettingsOfBuild() {
    auto project = build::firebaseProject();
    std::string emulatorHost = build::firebaseAuthEmulatorHost();
    // The emulator takes any key; a development build without a project of its own still needs
    // one to send.
    if (!emulatorHost.empty() && project.apiKey.empty()) {
        project.apiKey = "emulator-api-key";
    }
    return FirebaseSettings{
        .apiKey = std::move(project.apiKey),
        .appId = std::move(project.appId),
        .projectId = std::move(project.projectId),
        .authDomain = std::move(project.authDomain),
        .storageBucket = std::move(project.storageBucket),
        .emulatorHost = std::move(emulatorHost),
        .clock = {},
    };
}

FirebaseAuth::FirebaseAuth(asio::any_io_executor executor, platform::SecureStore& store)
    : state_(std::make_shared<State>(std::move(executor), store)) {}

FirebaseAuth::~FirebaseAuth() = default;

asio::awaitable<void> FirebaseAuth::initialise(FirebaseSettings settings) {
    auto state = state_;
    if (state->initialised || state->rest) {
        throw internalError("Firebase Authentication is already initialised.");
    }
    std::optional<EmulatorAddress> emulator;
    if (!settings.emulatorHost.empty()) {
        emulator = parseEmulatorHost(settings.emulatorHost);
        if (!emulator) {
            throw internalError("The Authentication emulator address must be HOST:PORT.");
        }
    }
    state->rest.emplace(settings.apiKey, std::move(emulator));
    state->settings = std::move(settings);
    co_await restore(state);
    state->initialised = true;
    deliver(state, std::nullopt);
}

std::size_t FirebaseAuth::onUserChanged(UserListener listener) {
    const auto id = state_->nextListener++;
    state_->listeners.emplace(id, std::move(listener));
    if (state_->initialised) {
        deliver(state_, id);
    }
    return id;
}

void FirebaseAuth::removeUserListener(std::size_t id) {
    state_->listeners.erase(id);
}

std::optional<FirebaseUser> FirebaseAuth::currentUser() const {
    return userOf(*state_);
}

asio::awaitable<void> FirebaseAuth::createUserWithEmailAndPassword(std::string email,
                                                                   std::string password) {
    auto state = state_;
    auto answer = co_await restOf(*state).accounts(
        "signUp", passwordBody(std::move(email), std::move(password)));
    co_await establish(std::move(state), std::move(answer));
}

asio::awaitable<void> FirebaseAuth::signInWithEmailAndPassword(std::string email,
                                                               std::string password) {
    auto state = state_;
    auto answer = co_await restOf(*state).accounts(
        "signInWithPassword", passwordBody(std::move(email), std::move(password)));
    co_await establish(std::move(state), std::move(answer));
}

asio::awaitable<void> FirebaseAuth::sendEmailVerification() {
    auto state = state_;
    const auto token = co_await currentToken(state, false);
    co_await restOf(*state).accounts("sendOobCode", verifyEmailBody(token.token));
}

asio::awaitable<void> FirebaseAuth::reload() {
    co_await reloadUser(state_);
}

asio::awaitable<void> FirebaseAuth::sendPasswordResetEmail(std::string email) {
    auto state = state_;
    co_await restOf(*state).accounts("sendOobCode", passwordResetBody(std::move(email)));
}

asio::awaitable<std::string> FirebaseAuth::idToken(bool forceRefresh) {
    auto result = co_await currentToken(state_, forceRefresh);
    co_return std::move(result.token);
}

asio::awaitable<IdTokenResult> FirebaseAuth::idTokenResult(bool forceRefresh) {
    co_return co_await currentToken(state_, forceRefresh);
}

std::optional<std::int64_t> FirebaseAuth::signInTime() const {
    if (!state_->session) {
        return std::nullopt;
    }
    try {
        return decodeIdToken(state_->session->idToken).authTime;
    } catch (const FirebaseAuthError&) {
        return std::nullopt;
    }
}

asio::awaitable<void> FirebaseAuth::signOut() {
    co_await signOutOf(state_);
}

asio::awaitable<std::optional<SignOutProblem>> FirebaseAuth::takeSignOutProblem() {
    auto state = state_;
    co_await earlierWrites(*state);
    co_return std::exchange(state->signOutProblem, std::nullopt);
}

}  // namespace tessaran::account
