/*
 * Builds the long-lived objects of the window process and hands them out in two bundles, one for
 * the pages and one for the gates. The constructor makes everything inside one Parts; start() then
 * gives the account client its store and session and launches the Firebase initialisation.
 * pageServices() and gateServices() draw on the same Parts, and some of their callbacks capture
 * references into it, so a bundle must not be used after its DesktopCore is gone.
 */
#include "app/desktop/desktop_core.hpp"

#include "app/account/firebase_auth.hpp"
#include "app/account/firebase_user_session.hpp"
#include "app/core/build_settings.hpp"
#include "app/platform/debug_output.hpp"
#include "app/platform/host_name.hpp"
#include "app/platform/network_addresses.hpp"
#include "app/platform/paths.hpp"
#include "app/platform/power_commands.hpp"
#include "app/platform/process_runner.hpp"
#include "app/store/secure_store.hpp"

#include <boost/asio/co_spawn.hpp>

namespace tessaran::desktop {

namespace asio = boost::asio;

// Members are constructed in declaration order and destroyed in reverse, and that order carries
// the dependencies: protector, autoStart and discovery are built from *runner, agent from config
// and the three system services, and firebase from *secureStore. Moving a member above one it is
// built from would use that one before it exists.
struct DesktopCore::Parts {
    Parts(asio::any_io_executor executor, std::chrono::steady_clock::time_point agentHeadStartEnd)
        : executor(executor),
          agentHeadStartEnd(agentHeadStartEnd),
          config(agent::ConfigStore::forCurrentUser()),
          runner(platform::makeSystemProcessRunner()),
          protector(platform::makeSystemSecretProtector(*runner)),
          autoStart(platform::makeSystemAutoStart(*runner, platform::currentExecutable())),
          discovery(actions::makeSystemLaunchDiscovery(*runner)),
          agent(executor,
                agent::AgentServices{
                    .config = config,
                    .protector = *protector,
                    .runner = *runner,
                    .autoStart = *autoStart,
                    .localIpv4s = platform::localIpv4s,
                    .powerCommand = [](platform::PowerAction action,
                                       int delay) { return platform::powerCommand(action, delay); },
                    // The window writes no start-up line.
                    .announce = nullptr,
                }),
          secureStore(std::make_shared<platform::SecureStore>(platform::SecureStore::defaultFile(),
                                                              *protector)),
          firebase(executor, *secureStore) {}

    asio::any_io_executor executor;
    std::chrono::steady_clock::time_point agentHeadStartEnd;
    agent::ConfigStore config;
    std::unique_ptr<platform::ProcessRunner> runner;
    std::unique_ptr<platform::SecretProtector> protector;
    std::unique_ptr<platform::AutoStart> autoStart;
    std::unique_ptr<actions::LaunchDiscovery> discovery;
    agent::PowerAgent agent;
    // A shared_ptr because start() also passes it to AccountSecurity, while firebase is built on
    // the same object.
    std::shared_ptr<platform::SecureStore> secureStore;
    // Declared last and so destroyed first, while the store it was built on still exists.
    account::FirebaseAuth firebase;
};

DesktopCore::DesktopCore(asio::any_io_executor executor,
                         std::chrono::steady_clock::time_point agentHeadStartEnd)
    : parts_(std::make_unique<Parts>(std::move(executor), agentHeadStartEnd)) {}

DesktopCore::~DesktopCore() = default;

void DesktopCore::start() {
    auto& parts = *parts_;
    account::AccountSecurity::setSecureStore(parts.secureStore);
    account::AccountSecurity::setUserSession(
        std::make_shared<account::FirebaseUserSession>(parts.firebase));
    // Spawned after the store and the session are set, so the initialisation finds both in place.
    // start() does not wait for it to finish; the handler below receives the result.
    asio::co_spawn(parts.executor, parts.firebase.initialise(account::firebaseSettingsOfBuild()),
                   [](std::exception_ptr error) {
                       // A null pointer means the coroutine ended normally.
                       if (!error) {
                           return;
                       }
                       try {
                           std::rethrow_exception(error);
                       } catch (const std::exception& e) {
                           // A failed initialisation is only noted in the debug output; nothing is
                           // passed back to the caller of start().
                           platform::writeDebugLine(std::string("sign-in client: ") + e.what());
                       }
                   });
}

PageServices DesktopCore::pageServices() {
    auto& parts = *parts_;
    return PageServices{
        .config = parts.config,
        .protector = *parts.protector,
        .autoStart = *parts.autoStart,
        .agent = parts.agent,
        .discovery = *parts.discovery,
        .localIpv4s = platform::localIpv4s,
        .detectNetworkIdentity =
            [&runner = *parts.runner] { return actions::detectNetworkIdentity(runner); },
        .serviceBaseUrl = [] { return build::serviceBaseUrl(); },
        .hostName = [] { return platform::hostName(); },
        .linkDevice = &account::AccountSecurity::linkDevice,
        .getProfile = &account::AccountSecurity::getProfile,
        .signedInEmail = [&firebase = parts.firebase]() -> std::optional<std::string> {
            // A user without an e-mail address is reported like no user at all, so a value
            // returned from here is not an empty string.
            const auto user = firebase.currentUser();
            if (!user || user->email.empty()) {
                return std::nullopt;
            }
            return user->email;
        },
        .setAdminContextProvider = &account::AccountSecurity::setAdminContextProvider,
        .localRequests = {},
        .agentHeadStartEnd = parts.agentHeadStartEnd,
    };
}

GateServices DesktopCore::gateServices(std::function<void(int)> endWindow) {
    auto& parts = *parts_;
    return GateServices{
        .auth = parts.firebase,
        .serviceBaseUrl = [] { return build::serviceBaseUrl(); },
        .runner = *parts.runner,
        .updateCheckLimits = {},
        .endWindow = std::move(endWindow),
    };
}

}  // namespace tessaran::desktop
