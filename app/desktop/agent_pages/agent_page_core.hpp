#pragma once

// The agent page's way into the core: start-up, the local API, the launch library, automatic
// start and the account. Everything here runs on the core thread.
#include "app/account/account_security.hpp"
#include "app/agent/power_agent.hpp"
#include "app/core/json.hpp"
#include "app/library/collection_record.hpp"
#include "app/library/launch_discovery.hpp"
#include "app/library/launch_item.hpp"
#include "app/pairing/network_identity.hpp"
#include "app/platform/auto_start.hpp"
#include "app/platform/secret_protector.hpp"
#include "app/relay/device.hpp"
#include "app/relay/request_action.hpp"
#include "app/store/config_store.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaran::desktop {

using actions::LaunchItem;
using actions::LaunchProfile;
using relay::Device;

// What the window's start-up found; the page takes all of it at once.
struct PreparedPage {
    std::string ipv4Summary;
    std::string agentIp;
    std::string pcName;
    std::string mac;
    std::string broadcast;
    std::string remoteRelayUrl;
    bool networkDetected = false;
    std::vector<LaunchItem> launchItems;
    std::vector<LaunchProfile> collections;
    bool alreadyRunning = false;
};

// The core services the page uses. The references outlive every page.
struct PageServices {
    const agent::ConfigStore& config;
    platform::SecretProtector& protector;
    platform::AutoStart& autoStart;
    agent::PowerAgent& agent;
    actions::LaunchDiscovery& discovery;
    std::function<std::vector<std::string>()> localIpv4s;
    std::function<boost::asio::awaitable<std::optional<actions::NetworkIdentity>>()>
        detectNetworkIdentity;
    std::function<std::string()> serviceBaseUrl;
    std::function<std::string()> hostName;
    // secret, PC name, admin key
    std::function<boost::asio::awaitable<void>(std::string, std::string, std::string)> linkDevice;
    std::function<boost::asio::awaitable<Json>()> getProfile;
    // The signed-in user's e-mail address, when someone with one is signed in.
    std::function<std::optional<std::string>()> signedInEmail;
    std::function<void(account::AdminContextProvider)> setAdminContextProvider;
    // Where the page reaches its own agent (the API port, and the request time limits).
    relay::LocalRequestLimits localRequests;
    // The agent copy the host started holds the port alone until then; the first look for the
    // agent waits for it.
    std::chrono::steady_clock::time_point agentHeadStartEnd{};
};

// The points of start-up at which the page changes. Called on the core thread, in this order.
struct PrepareHooks {
    std::function<void(std::string secret)> secretKnown;
    std::function<void()> pairingPollDue;
    // A status from linking this PC to the account, whenever that ends with one.
    std::function<void(std::string status)> linkStatus;
    std::function<void(PreparedPage page)> prepared;
};

inline constexpr const char* kOwnedByOtherStatus =
    "This PC is already linked to a different account. Sign in with that account to enable "
    "remote control.";

// The pairing settings as the settings dialog saves them.
struct PairingSettingsEdit {
    std::string name;
    std::string mac;
    std::string broadcast;
    std::string remoteRelayUrl;
};

struct DiscoveredPrograms {
    int count = 0;
    std::vector<LaunchItem> launchItems;
};

// The core half of one agent page.
class AgentPageCore : public std::enable_shared_from_this<AgentPageCore> {
public:
    // What the admin context is made of; shared with the provider, which outlives the page.
    struct AdminSource;

    explicit AgentPageCore(PageServices services);

    // The start-up sequence. Throws at the first step that fails; the steps before it have had
    // their effect.
    boost::asio::awaitable<void> prepare(PrepareHooks hooks);

    // Links this PC to the signed-in account when a service is configured. Yields the status for
    // an account that already owns this PC; every other failure yields nothing.
    boost::asio::awaitable<std::optional<std::string>> linkPcToAccount(std::string secret);

    // One signed action to the page's own agent.
    boost::asio::awaitable<std::string> requestAction(Device device, std::string action);

    boost::asio::awaitable<DiscoveredPrograms> discoverPrograms();
    boost::asio::awaitable<void> enableAutoStart();

    // The page's edits, each written under the configuration lock.
    boost::asio::awaitable<void> saveLaunchItems(std::vector<LaunchItem> items);
    boost::asio::awaitable<void> upsertCollection(LaunchProfile collection);
    // False, with nothing saved, when the relay address is not one the service allows. The admin
    // context names the PC as saved from then on.
    boost::asio::awaitable<bool> savePairingSettings(PairingSettingsEdit settings);

    boost::asio::awaitable<std::optional<std::string>> signedInEmail();
    // The account profile; nothing when no service is configured.
    boost::asio::awaitable<std::optional<Json>> fetchProfile();

    std::string hostName() const;

private:
    PageServices services_;
    std::shared_ptr<AdminSource> admin_;
};

}  // namespace tessaran::desktop
