/*
 * Runs the agent page's work without any user interface: start-up, linking the PC to the account,
 * and the saving of launch items, collections and pairing settings. prepare is the main path. It
 * reads the stored data, settles the relay address, gets the agent running and reports progress
 * through its hooks, ending with the finished page values. The secret and PC name live in a shared
 * admin record, which start-up fills and a settings save updates, so account calls made later use
 * the current name.
 */
#include "app/desktop/agent_pages/agent_page_core.hpp"

#include "app/account/security_api_exception.hpp"
#include "app/core/errors.hpp"
#include "app/core/text.hpp"
#include "app/library/collection_store.hpp"
#include "app/library/launch_library.hpp"
#include "app/relay/relay_address.hpp"
#include "app/store/pairing_settings.hpp"
#include "app/store/secrets.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tessaran::desktop {

namespace asio = boost::asio;

// Held by shared pointer by both the page core and the registered context provider, so the
// provider can still read it if the core is gone.
struct AgentPageCore::AdminSource {
    agent::Secrets secrets;
    std::function<std::string()> hostName;
    std::string secret;
    std::string pcName;

    // The PC name as the account sees it: the page's name unless that is blank.
    std::string name() const { return text::trim(pcName).empty() ? hostName() : pcName; }
};

namespace {

// A stored pairing setting: nothing when absent or null; a value of another type fails start-up.
std::optional<std::string> storedText(const Json& settings, const char* key) {
    const auto it = settings.find(key);
    if (it == settings.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw StoredTypeError(std::string("The stored pairing setting \"") + key +
                              "\" is not text.");
    }
    return it->get<std::string>();
}

// Joins with ", " and no trailing separator: "a" and "b" give "a, b", and an empty list gives "".
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

// The stored pairing settings as start-up reads them.
struct StoredSettings {
    std::optional<std::string> name;
    std::optional<std::string> mac;
    std::optional<std::string> broadcast;
    std::string relayUrl;  // trimmed; "" when absent
};

// Only the relay address is trimmed; the other texts stay as stored, and their absence is kept so
// that later steps can choose their own fallback.
StoredSettings storedSettings(const Json& settings) {
    return StoredSettings{
        .name = storedText(settings, "name"),
        .mac = storedText(settings, "mac"),
        .broadcast = storedText(settings, "broadcast"),
        .relayUrl = text::trim(storedText(settings, "remoteRelayUrl").value_or("")),
    };
}

// What the settled relay address asks of the stored settings. A configured service always
// replaces the stored address.
struct RelaySettlement {
    std::string relayUrl;
    bool save = false;
    std::string name;
    std::string mac;
    std::string broadcast;
};

RelaySettlement settleRelay(const StoredSettings& stored, const std::string& serviceBaseUrl,
                            const std::string& hostName) {
    RelaySettlement settlement;
    const std::string serviceBase = text::trim(serviceBaseUrl);
    settlement.relayUrl = serviceBase.empty() ? stored.relayUrl : serviceBase;
    // Writes only on a real change. With "old" stored and "new" configured, the address becomes
    // "new" and is saved; with nothing configured, "old" is kept, equals itself and isn't saved.
    settlement.save = !settlement.relayUrl.empty() && settlement.relayUrl != stored.relayUrl;
    // A save writes all of the pairing values together, so the stored ones are carried along;
    // otherwise changing the address would lose them. An absent name is filled with the host name.
    settlement.name = stored.name.value_or(hostName);
    settlement.mac = stored.mac.value_or("");
    settlement.broadcast = stored.broadcast.value_or("");
    return settlement;
}

// The page's values after start-up; a detected identity wins over the stored settings.
PreparedPage preparedPage(const std::vector<std::string>& addresses,
                          const std::optional<actions::NetworkIdentity>& identity,
                          const StoredSettings& stored, const std::string& hostName) {
    PreparedPage page;
    page.ipv4Summary = joined(addresses);
    // The detected address comes first, then the first local one; with neither, agentIp keeps its
    // default.
    if (identity && !identity->ip.empty()) {
        page.agentIp = identity->ip;
    } else if (!addresses.empty()) {
        page.agentIp = addresses.front();
    }
    page.pcName = stored.name.value_or(hostName);
    // Each field falls back by itself, so an identity with a MAC but no broadcast address takes
    // only the broadcast from the stored settings.
    page.mac = identity && !identity->mac.empty() ? identity->mac : stored.mac.value_or("");
    page.broadcast = identity && !identity->broadcast.empty() ? identity->broadcast
                                                              : stored.broadcast.value_or("");
    // True for any detected identity, even one whose fields are empty and were filled from
    // elsewhere.
    page.networkDetected = identity.has_value();
    return page;
}

// Read afresh at every call, so the context follows the page's PC name.
asio::awaitable<std::optional<account::PcAdminContext>> adminContextOf(
    std::shared_ptr<AgentPageCore::AdminSource> source) {
    std::string adminKey = co_await source->secrets.readOrCreateAdminKey();
    co_return account::PcAdminContext{source->secret, source->name(), std::move(adminKey)};
}

// Runs detached, so it takes its arguments by value: the shared pointer keeps the core alive until
// the link attempt ends. The report is made only when there is a status to show and a callback to
// take it.
asio::awaitable<void> linkInBackground(std::shared_ptr<AgentPageCore> core, std::string secret,
                                       std::function<void(std::string)> report) {
    auto status = co_await core->linkPcToAccount(std::move(secret));
    if (status && report) {
        report(std::move(*status));
    }
}

}  // namespace

// The admin record is built from services_, since the parameter has already been moved from.
AgentPageCore::AgentPageCore(PageServices services)
    : services_(std::move(services)),
      admin_(std::make_shared<AdminSource>(AdminSource{
          agent::Secrets(services_.config, services_.protector), services_.hostName, {}, {}})) {}

std::string AgentPageCore::hostName() const {
    return services_.hostName();
}

// GCC 12 miscompiles temporaries of conditional expressions inside coroutines, so the decisions
// of start-up are made in the plain functions above.
asio::awaitable<void> AgentPageCore::prepare(PrepareHooks hooks) {
    agent::Secrets secrets(services_.config, services_.protector);
    std::string secret = co_await secrets.readOrCreateSecret();
    auto launchItems = actions::readLaunchItems(services_.config);
    auto collections = actions::readModes(services_.config);
    // A setting of the wrong type throws here, before the secret is reported and before the agent
    // is started.
    const StoredSettings stored = storedSettings(agent::readPairingSettings(services_.config));

    const RelaySettlement relay = settleRelay(stored, services_.serviceBaseUrl(), hostName());
    if (relay.save) {
        co_await agent::savePairingSettings(services_.config, relay.broadcast, relay.mac,
                                            relay.name, relay.relayUrl);
    }

    // Reported before the waits below, so the caller has the secret however long the agent takes.
    hooks.secretKnown(secret);

    // Filled in before the provider is registered, because an admin call may ask for the context
    // from then on.
    admin_->secret = secret;
    services_.setAdminContextProvider([source = admin_] { return adminContextOf(source); });

    co_await services_.autoStart.enable();
    // The timer and the wait after it come before ensureStarted, so a background agent has its
    // chance to come up before this process tries to start one.
    asio::steady_timer headStart(co_await asio::this_coro::executor, services_.agentHeadStartEnd);
    co_await headStart.async_wait(asio::use_awaitable);
    co_await services_.agent.waitForBackgroundAgent();
    co_await services_.agent.ensureStarted(secret);

    hooks.pairingPollDue();

    // Started without waiting, so a slow account service doesn't hold up the page; the link status
    // may arrive before or after the prepared page. shared_from_this needs the core to be owned by
    // a shared pointer.
    asio::co_spawn(co_await asio::this_coro::executor,
                   linkInBackground(shared_from_this(), secret, hooks.linkStatus), asio::detached);

    // Another process that is the agent keeps the relay connection.
    if (!services_.agent.alreadyRunning()) {
        services_.agent.startRemoteRelayWatcher();
    }

    const auto addresses = services_.localIpv4s();
    const auto identity = co_await services_.detectNetworkIdentity();

    PreparedPage page = preparedPage(addresses, identity, stored, hostName());
    // Takes the settled address rather than the stored one, which may have just been replaced.
    page.remoteRelayUrl = relay.relayUrl;
    page.launchItems = std::move(launchItems);
    page.collections = std::move(collections);
    page.alreadyRunning = services_.agent.alreadyRunning();
    // Must come before the page is moved into the hook, which would leave pcName without a
    // reliable value.
    admin_->pcName = page.pcName;
    hooks.prepared(std::move(page));
}

asio::awaitable<std::optional<std::string>> AgentPageCore::linkPcToAccount(std::string secret) {
    // A blank base URL means that no account service is configured, so there is nothing to link
    // to.
    if (text::trim(services_.serviceBaseUrl()).empty()) {
        co_return std::nullopt;
    }
    bool ownedByOther = false;
    try {
        std::string adminKey = co_await admin_->secrets.readOrCreateAdminKey();
        co_await services_.linkDevice(std::move(secret), admin_->name(), std::move(adminKey));
    } catch (const account::SecurityApiException& e) {
        // Only this code turns into a status for the user; other service errors end with no
        // status, just as a successful link does.
        ownedByOther = e.code() == "owned_by_other";
    } catch (const std::exception&) {
        // Linking is tried again at the next start; nothing else depends on it.
    }
    if (ownedByOther) {
        co_return std::string(kOwnedByOtherStatus);
    }
    co_return std::nullopt;
}

asio::awaitable<std::string> AgentPageCore::requestAction(Device device, std::string action) {
    co_return co_await relay::requestAction(std::move(device), std::move(action),
                                            services_.localRequests);
}

asio::awaitable<DiscoveredPrograms> AgentPageCore::discoverPrograms() {
    DiscoveredPrograms found;
    found.count =
        co_await actions::discoverAndSaveLaunchItems(services_.config, services_.discovery);
    // Read back after the save, so the caller gets the list as stored together with the count that
    // discovery returned.
    found.launchItems = actions::readLaunchItems(services_.config);
    co_return found;
}

asio::awaitable<void> AgentPageCore::enableAutoStart() {
    co_await services_.autoStart.enable();
}

asio::awaitable<void> AgentPageCore::saveLaunchItems(std::vector<LaunchItem> items) {
    co_await actions::saveLaunchItems(services_.config, std::move(items));
}

asio::awaitable<void> AgentPageCore::upsertCollection(LaunchProfile collection) {
    co_await actions::upsertMode(services_.config, std::move(collection));
}

asio::awaitable<bool> AgentPageCore::savePairingSettings(PairingSettingsEdit settings) {
    // A rejected address gives false before anything is written, so the other edited fields aren't
    // saved either.
    if (!relay::isValidRemoteRelayUrl(settings.remoteRelayUrl, services_.serviceBaseUrl())) {
        co_return false;
    }
    // Copied because settings.name is moved into the save, while the admin record takes the name
    // only afterwards; if the save throws, the record keeps the old one.
    std::string name = settings.name;
    co_await agent::savePairingSettings(services_.config, std::move(settings.broadcast),
                                        std::move(settings.mac), std::move(settings.name),
                                        std::move(settings.remoteRelayUrl));
    // The next admin call (a link, the phone list) names the PC as saved.
    admin_->pcName = std::move(name);
    co_return true;
}

asio::awaitable<std::optional<std::string>> AgentPageCore::signedInEmail() {
    std::optional<std::string> email;
    // The callback is optional; calling an empty std::function would throw, so an unset one counts
    // as no e-mail.
    if (services_.signedInEmail) {
        email = services_.signedInEmail();
    }
    co_return email;
}

asio::awaitable<std::optional<Json>> AgentPageCore::fetchProfile() {
    // No value means that no service is configured; a failing request instead reaches the caller
    // as an exception.
    if (text::trim(services_.serviceBaseUrl()).empty()) {
        co_return std::nullopt;
    }
    co_return co_await services_.getProfile();
}

}  // namespace tessaran::desktop
