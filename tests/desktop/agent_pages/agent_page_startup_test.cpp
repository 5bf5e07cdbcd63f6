// The window's start-up sequence: joining or becoming the agent, the relay address, the failure
// rule, linking the PC to the account, and results that arrive after the page has gone.
#include "app/relay/request_action.hpp"
#include "desktop/page_fixture.hpp"
#include "support/async.hpp"

namespace tessaran::test {
namespace {

// With no argument startPage leaves the port free, so the window has to take the agent's role: it
// turns on automatic start once and serves requests itself. The detected identity supplies name,
// MAC and broadcast address.
TEST_F(PageTest, WithoutAnAgentListeningTheWindowServesTheApiItself) {
    EXPECT_EQ(page, nullptr);
    startPage();
    EXPECT_EQ(page->status(), "The background agent is running on your home network.");
    EXPECT_TRUE(page->ready());
    EXPECT_TRUE(page->pairingPollRunning());
    EXPECT_EQ(page->ipv4Summary(), "192.168.1.20, 10.0.0.5");
    EXPECT_EQ(page->agentIp(), "192.168.1.20");
    EXPECT_EQ(page->pcName(), "desk-pc");
    EXPECT_EQ(page->mac(), "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(page->broadcast(), "192.168.1.255");
    EXPECT_TRUE(page->networkDetected());
    EXPECT_EQ(autoStart.enableCalls, 1);

    // A phone's signed request reaches the window's own server.
    const std::string secret = page->pairingDevice()->secret;
    // An assertion rather than an expectation, because the request below is pointless without a
    // full secret.
    ASSERT_EQ(secret.size(), 64u);
    // The request runs on a context of the test's own and goes over the loopback address to the
    // port of this run. It is signed with the secret taken from the page, so an answer shows that
    // page and server hold the same one.
    boost::asio::io_context io;
    relay::Device device;
    device.agentIp = "127.0.0.1";
    device.secret = secret;
    const auto status = runUntilDone(
        io, relay::requestAction(device, "status", {.connect = 3s, .total = 8s, .port = apiPort}));
    // Both counts are zero because nothing has been written to the configuration in this test.
    EXPECT_EQ(status, R"({"ready":true,"catalogCount":0,"modeCount":0,"agentVersion":"2.7.26"})");
}

TEST_F(PageTest, AnAgentAlreadyListeningIsJoined) {
    startPage(/*otherAgentListens=*/true);
    EXPECT_EQ(page->status(), "The background agent is already running. Your PC is ready.");
    EXPECT_TRUE(page->ready());
    // The polls go to the agent that was there first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return otherAgent->polls() >= 2; }, 5000));
}

TEST_F(PageTest, TheFirstLookForTheAgentWaitsOutTheAgentCopysHeadStart) {
    // The window starts while the copy takes its head start; the agent listening from the
    // beginning is found only once the head start is over.
    const auto started = std::chrono::steady_clock::now();
    // Must be set before startPage, since start-up is what waits for this moment. It is counted
    // from the same steady clock reading that the elapsed time is measured from below.
    agentHeadStartEnd = started + 700ms;
    startPage(/*otherAgentListens=*/true);
    EXPECT_EQ(page->status(), "The background agent is already running. Your PC is ready.");
    const auto waited = std::chrono::steady_clock::now() - started;
    // Only a lower bound is checked: a busy machine may take longer, but joining before 700 ms
    // would mean that the head start was not waited out.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 700);
}

TEST_F(PageTest, WithoutADetectedIdentityTheFirstAddressAndTheStoredValuesServe) {
    // Without an identity the address comes from the head of the address list, while name, MAC and
    // broadcast address come from the stored settings. The name keeps its spaces, both on the page
    // and in the pairing device.
    identity.reset();
    config.writeConfig(Json{{"pairingSettings",
                             {{"name", " Study "},
                              {"mac", "11:22:33:44:55:66"},
                              {"broadcast", "10.0.0.255"},
                              {"remoteRelayUrl", ""}}}});
    startPage();
    EXPECT_EQ(page->agentIp(), "192.168.1.20");
    EXPECT_EQ(page->pcName(), " Study ");  // as stored
    EXPECT_EQ(page->mac(), "11:22:33:44:55:66");
    EXPECT_EQ(page->broadcast(), "10.0.0.255");
    EXPECT_FALSE(page->networkDetected());
    ASSERT_TRUE(page->pairingDevice());
    EXPECT_EQ(page->pairingDevice()->name, " Study ");
}

TEST_F(PageTest, WithoutAnyAddressThePageIsNotReady) {
    // Both sources of an address have to go: with the identity alone missing, the first entry of
    // the list would still serve, as in the test above. Without an address there is no pairing
    // device and the page does not become ready.
    identity.reset();
    addresses.clear();
    startPage();
    EXPECT_EQ(page->ipv4Summary(), "");
    EXPECT_EQ(page->agentIp(), "");
    EXPECT_FALSE(page->ready());
    EXPECT_FALSE(page->pairingDevice());
}

// One start-up with a given stored address and service address, and what page and configuration
// must hold afterwards.
struct RelayCase {
    const char* name;
    // None means that the configuration has no pairing settings at all, which differs from
    // settings with an empty address.
    std::optional<Json> stored;
    std::string serviceBase;
    std::optional<Json> saved;  // the pairing settings afterwards; none when left unchanged
    // What the page reports. It is trimmed even where the stored text keeps its spaces, as in
    // NoServiceKeepsStored.
    const char* effective;
};

class RelayAddress : public PageTest, public ::testing::WithParamInterface<RelayCase> {};

// A service address wins over a stored one and is written back only when the two differ after
// trimming. Without a service the stored address is used and left as written.
TEST_P(RelayAddress, SettlesOnTheServiceOrTheStoredAddress) {
    const auto& c = GetParam();
    if (c.stored) {
        config.writeConfig(Json{{"pairingSettings", *c.stored}});
    }
    // Configuration and service address are both set before startPage, because the address is
    // settled during start-up.
    serviceBase = c.serviceBase;
    startPage(/*otherAgentListens=*/true);
    EXPECT_EQ(page->remoteRelayUrl(), c.effective);
    const Json stored = storedConfig();
    // Three outcomes are told apart: settings rewritten, settings left exactly as they were, and
    // no settings created where there were none.
    if (c.saved) {
        EXPECT_EQ(stored.at("pairingSettings"), *c.saved);
    } else if (c.stored) {
        EXPECT_EQ(stored.at("pairingSettings"), *c.stored);
    } else {
        EXPECT_FALSE(stored.contains("pairingSettings"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    PageTest, RelayAddress,
    ::testing::Values(RelayCase{"ServiceReplacesStored",
                                Json{{"name", "Desk"},
                                     {"mac", "m"},
                                     {"broadcast", "b"},
                                     {"remoteRelayUrl", "https://a.example"}},
                                " https://b.example ",
                                Json{{"name", "Desk"},
                                     {"mac", "m"},
                                     {"broadcast", "b"},
                                     {"remoteRelayUrl", "https://b.example"}},
                                "https://b.example"},
                      RelayCase{"NoServiceKeepsStored",
                                Json{{"name", "Desk"}, {"remoteRelayUrl", " https://a.example "}},
                                "", std::nullopt, "https://a.example"},
                      RelayCase{"ServiceWithNothingStoredSavesHostName", std::nullopt,
                                "https://b.example",
                                Json{{"name", "desk-pc"},
                                     {"mac", ""},
                                     {"broadcast", ""},
                                     {"remoteRelayUrl", "https://b.example"}},
                                "https://b.example"},
                      RelayCase{"SameAddressAfterTrimmingSavesNothing",
                                Json{{"remoteRelayUrl", " https://b.example"}},
                                "https://b.example ", std::nullopt, "https://b.example"},
                      RelayCase{"NothingAnywhere", std::nullopt, "", std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageTest, AStoredSettingThatIsNotTextStopsStartUp) {
    // A number where text is expected. Start-up ends here before the secret is known, so neither
    // the server nor the pairing poll begins, and the message names the setting at fault.
    config.writeConfig(Json{{"pairingSettings", {{"mac", 12}}}});
    startPage();
    EXPECT_EQ(page->status(),
              "Could not start the background agent: The stored pairing setting \"mac\" is not "
              "text.");
    EXPECT_FALSE(page->secretKnown());
    EXPECT_FALSE(page->pairingPollRunning());
    EXPECT_FALSE(agent->serving());
}

TEST_F(PageTest, AFailedAutoStartKeepsTheSecretButStartsNoPoll) {
    // This failure comes later in the sequence than a bad setting: the secret is already known,
    // but the page does not become ready, and neither the server nor the poll is started.
    autoStart.refuse = true;
    startPage();
    EXPECT_EQ(page->status(), "Could not start the background agent: Access is denied.");
    EXPECT_TRUE(page->secretKnown());
    EXPECT_FALSE(page->ready());
    EXPECT_FALSE(page->pairingPollRunning());
    EXPECT_FALSE(agent->serving());
}

TEST_F(PageTest, AdminContextFollowsThePcName) {
    config.writeConfig(Json{{"pairingSettings", {{"name", "Study PC"}}}});
    startPage(true);
    account::AdminContextProvider given;
    {
        // The provider is shared with the core's side, so it is copied under the lock. The braces
        // release the lock before the provider is run.
        std::lock_guard lock(accountCalls.mutex);
        given = provider;
    }
    // Ends the test here if start-up handed over no provider, since the next step calls it.
    ASSERT_TRUE(given);
    boost::asio::io_context io;
    const auto context = runUntilDone(io, given());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->secret, page->pairingDevice()->secret);
    EXPECT_EQ(context->name, "Study PC");
    EXPECT_EQ(context->adminKey.size(), 64u);
    // The admin key has the same length as the pairing secret, so only this comparison would
    // notice one being passed in place of the other.
    EXPECT_NE(context->adminKey, context->secret);
}

TEST_F(PageTest, LinkingWithoutAServiceIsNotTried) {
    // No service address is set, and start-up must then leave the account's link call alone.
    startPage(true);
    std::lock_guard lock(accountCalls.mutex);
    EXPECT_TRUE(accountCalls.links.empty());
}

// The parameter is the delay of the link call in milliseconds, which decides whether linking ends
// before or after the rest of start-up.
class OwnedByOther : public PageTest, public ::testing::WithParamInterface<int> {};

// Linking runs alongside the rest of start-up and may end before or after it; either way the
// status line ends with what linking found.
TEST_P(OwnedByOther, APcLinkedToAnotherAccountSaysSo) {
    serviceBase = "https://service.example";
    linkDelay = std::chrono::milliseconds(GetParam());
    // The pair of code 409 and "owned_by_other" is what the status line reacts to. The failure is
    // prepared before startPage because linking begins during start-up.
    linkFailure = std::make_exception_ptr(account::SecurityApiException(
        409, "owned_by_other", "This PC is linked to another account."));
    startPage(true);
    // First waits until the call has been made, taking the lock anew for each look so that the
    // core can record it in between. The wait for the status text follows separately, since the
    // answer arrives later than the call.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(accountCalls.mutex);
            return accountCalls.links.size() == 1;
        },
        5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->status() == desktop::kOwnedByOtherStatus; }, 5000))
        << page->status().toStdString();
    // Keeps the event loop running a little longer. If start-up ended after linking and wrote its
    // usual text over this one, the check below would see it.
    QTest::qWait(200);
    EXPECT_EQ(page->status(), desktop::kOwnedByOtherStatus);
    // A PC owned by another account is reported, but the page remains ready for use on the home
    // network.
    EXPECT_TRUE(page->ready());
    std::lock_guard lock(accountCalls.mutex);
    // Exactly one call was recorded above, so index 0 exists. The call carries the pairing secret,
    // the PC's name and a text of 64 characters.
    EXPECT_EQ(accountCalls.links[0][0], page->pairingDevice()->secret);
    EXPECT_EQ(accountCalls.links[0][1], "desk-pc");  // the host name during start-up
    EXPECT_EQ(accountCalls.links[0][2].size(), 64u);
}

// At 0 ms the refusal can come back while start-up is still going on; 300 ms is meant to put it
// after the end.
INSTANTIATE_TEST_SUITE_P(PageTest, OwnedByOther, ::testing::Values(0, 300), [](const auto& info) {
    return info.param == 0 ? std::string("BeforeStartUpEnds") : std::string("AfterStartUpEnds");
});

TEST_F(PageTest, OtherLinkFailuresAreIgnored) {
    serviceBase = "https://service.example";
    // The same path as a PC owned by another account, but with a general server error: the status
    // line must keep the text of a normal start.
    linkFailure = std::make_exception_ptr(
        account::SecurityApiException(500, "error", "The request failed (500)."));
    startPage(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(accountCalls.mutex);
            return accountCalls.links.size() == 1;
        },
        5000));
    // The failure reaches the page some time after the call was counted, so the text is compared
    // only after this pause.
    QTest::qWait(200);
    EXPECT_EQ(page->status(), "The background agent is already running. Your PC is ready.");
}

TEST_F(PageTest, ResultsAfterDisposeChangeNothing) {
    // The core is started separately and the page made by hand, because the test has to act
    // between start and the end of start-up.
    startCore(/*otherAgentListens=*/false);
    page = std::make_unique<desktop::WindowsAgentPageState>(context());
    // Attached before start, so the count of 0 below covers the whole life of the page, including
    // the moment when start is called.
    QSignalSpy statusChanges(page.get(), &desktop::WindowsAgentPageState::statusChanged);
    page->start();
    page->dispose();
    // Start-up still runs to its end on the core: the window binds the port.
    ASSERT_TRUE(QTest::qWaitFor([&] { return autoStart.enableCalls == 1; }, 5000));
    // Gives results that are still on their way time to reach the Qt thread, where a disposed page
    // must drop them. Without the pause the checks could pass merely by being early.
    QTest::qWait(500);
    EXPECT_EQ(page->status(), "Starting the background agent…");
    EXPECT_FALSE(page->secretKnown());
    EXPECT_FALSE(page->pairingPollRunning());
    EXPECT_EQ(statusChanges.count(), 0);
    EXPECT_EQ(app.displayName(), "quillarno");
}

TEST_F(PageTest, AProfileThatArrivesAfterThePageIsGoneChangesNothing) {
    // The cached name is shown as soon as start returns, before the service has answered. That
    // makes any later change visible as a change away from "Cached".
    preferences.setText(desktop::Preferences::kDisplayName, "Cached");
    serviceBase = "https://service.example";
    profile = Json{{"displayName", "From the service"}, {"avatarColor", 3}};
    startCore(false);
    page = std::make_unique<desktop::WindowsAgentPageState>(context());
    page->start();
    EXPECT_EQ(app.displayName(), "Cached");
    // Here the page is destroyed and not just disposed, so an answer that is still under way must
    // not touch the object any more.
    page.reset();
    // Makes sure that the profile was really asked for; otherwise the unchanged name would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(accountCalls.mutex);
            return accountCalls.profileFetches == 1;
        },
        5000));
    QTest::qWait(300);  // the answer comes back to the Qt thread and is dropped there
    EXPECT_EQ(app.displayName(), "Cached");
    EXPECT_EQ(app.avatarColor(), 0);
    EXPECT_EQ(preferences.text(desktop::Preferences::kDisplayName), "Cached");
}

}  // namespace
}  // namespace tessaran::test
