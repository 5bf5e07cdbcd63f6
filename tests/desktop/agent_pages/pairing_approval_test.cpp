// The pairing poll and the approval of waiting phones, against a stand-in agent on the API port.
#include "app/desktop/agent_pages/pairing_requests.hpp"
#include "desktop/page_fixture.hpp"

namespace tessaran::test {
namespace {

const std::string kFirst = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
const std::string kSecond = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";

// The order matters, since the tests expect kFirst to be offered before kSecond. The tablet's
// empty model makes its line come out without the " · " part.
std::string twoRequests() {
    return Json{{"requests",
                 {{{"id", kFirst}, {"name", "Work phone"}, {"model", "Model X"}},
                  {{"id", kSecond}, {"name", "Tablet"}, {"model", ""}}}}}
        .dump();
}

class Approval : public PageTest {
protected:
    void SetUp() override { otherAgentPending = twoRequests(); }

    // The list is set and both signals are connected before start(), so the first poll already
    // finds two requests and no early signal is lost. A test that needs another pollInterval has
    // to set it before calling this.
    void startWithRequests() {
        startCore(/*otherAgentListens=*/true);
        otherAgent->setPending(otherAgentPending);
        page = std::make_unique<desktop::WindowsAgentPageState>(context());
        QObject::connect(page.get(), &desktop::WindowsAgentPageState::approvalRequested,
                         [this](const QString& id, const QString& line) {
                             offers.emplace_back(id.toStdString(), line.toStdString());
                         });
        QObject::connect(page.get(), &desktop::WindowsAgentPageState::notice,
                         [this](const QString& text) { notices.push_back(text.toStdString()); });
        page->start();
    }

    // Counts all offers since the page was made, so a second offer is awaited with 2. qWaitFor
    // keeps the event loop running, which the page needs to go on working.
    bool offered(std::size_t count) {
        return QTest::qWaitFor([&] { return offers.size() >= count; }, 10000);
    }
    // The agent records a route on arrival, before it replies, so true does not mean that the page
    // has seen the result.
    bool answered(std::size_t count) {
        return QTest::qWaitFor([&] { return otherAgent->answers().size() >= count; }, 10000);
    }

    std::string otherAgentPending;
    std::vector<std::pair<std::string, std::string>> offers;
    std::vector<std::string> notices;
};

TEST_F(Approval, TwoRequestsAreOfferedOneAfterTheOther) {
    startWithRequests();
    ASSERT_TRUE(offered(1));
    EXPECT_EQ(
        offers[0],
        std::make_pair(kFirst, std::string("Work phone · Model X wants to pair with this PC.")));
    EXPECT_TRUE(page->approvalOpen());
    // While the dialog is open no poll is sent.
    const auto polls = otherAgent->polls();
    QTest::qWait(400);
    EXPECT_EQ(otherAgent->polls(), polls);
    EXPECT_EQ(offers.size(), 1u);

    // The spaces around the code must be gone from the route the agent receives.
    page->approvePairing(QString::fromStdString(kFirst), " 123456 ");
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(otherAgent->answers()[0], "pairing-approve/" + kFirst + "/123456");
    // The agent still lists the first request; the next poll offers the second.
    ASSERT_TRUE(offered(2));
    EXPECT_EQ(offers[1],
              std::make_pair(kSecond, std::string("Tablet wants to pair with this PC.")));
    EXPECT_TRUE(page->handledPairingIds().contains(kFirst));
    EXPECT_TRUE(notices.empty());
}

TEST_F(Approval, AnEmptyCodeFailsAndTheRequestIsOfferedAgain) {
    startWithRequests();
    ASSERT_TRUE(offered(1));
    page->approvePairing(QString::fromStdString(kFirst), "");
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(otherAgent->answers()[0], "pairing-approve/" + kFirst + "/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.empty(); }, 5000));
    EXPECT_EQ(notices[0], "Could not approve this phone: The PC rejected the request (401).");
    EXPECT_FALSE(page->approvalOpen());
    // A failed approval must not mark the request as handled, so a later poll offers the same id
    // again.
    ASSERT_TRUE(offered(2));
    EXPECT_EQ(offers[1].first, kFirst);
}

TEST_F(Approval, ADeniedRequestIsNeverOfferedAgain) {
    startWithRequests();
    ASSERT_TRUE(offered(1));
    page->denyPairing(QString::fromStdString(kFirst));
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(otherAgent->answers()[0], "pairing-deny/" + kFirst);
    ASSERT_TRUE(offered(2));
    EXPECT_EQ(offers[1].first, kSecond);
    page->denyPairing(QString::fromStdString(kSecond));
    ASSERT_TRUE(answered(2));
    // Both stay listed by the agent; polls go on and offer nothing.
    const auto polls = otherAgent->polls();
    // A poll is counted before its reply reaches the page; waiting for three leaves time for an
    // earlier reply to have caused a wrong offer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return otherAgent->polls() >= polls + 3; }, 5000));
    EXPECT_EQ(offers.size(), 2u);
}

TEST_F(Approval, AnAnswerForAnotherRequestOrASecondAnswerIsIgnored) {
    startWithRequests();
    ASSERT_TRUE(offered(1));
    // kFirst is the open offer, so this answer does not match it. The three calls run without the
    // event loop in between, so the page must reject the first and third from its own state, not
    // from a reply.
    page->approvePairing(QString::fromStdString(kSecond), "123456");
    page->denyPairing(QString::fromStdString(kFirst));
    page->approvePairing(QString::fromStdString(kFirst), "123456");
    ASSERT_TRUE(answered(1));
    QTest::qWait(300);
    EXPECT_EQ(otherAgent->answers(), std::vector<std::string>{"pairing-deny/" + kFirst});
}

TEST_F(Approval, NothingIsPolledBeforeTheSecretIsKnown) {
    startCore(true);
    page = std::make_unique<desktop::WindowsAgentPageState>(context());
    page->checkPhonePairingRequests();
    // start() was not called, so the check has to return without beginning a request. The agent is
    // listening, so the zero polls below come from the page and not from a failed connection.
    EXPECT_FALSE(page->checkingPairing());
    QTest::qWait(300);
    EXPECT_EQ(otherAgent->polls(), 0u);
}

TEST_F(Approval, AnAnswerOfTheWrongShapeIsIgnoredUntilTheNextTick) {
    startWithRequests();
    ASSERT_TRUE(offered(1));
    page->denyPairing(QString::fromStdString(kFirst));
    ASSERT_TRUE(answered(1));
    otherAgent->setPending("not json");
    const auto polls = otherAgent->polls();
    // The second poll shows that an unreadable answer does not stop the polling.
    ASSERT_TRUE(QTest::qWaitFor([&] { return otherAgent->polls() >= polls + 2; }, 5000));
    EXPECT_FALSE(page->approvalOpen());
    otherAgent->setPending(twoRequests());
    ASSERT_TRUE(offered(2));
    EXPECT_EQ(offers[1].first, kSecond);
}

TEST_F(Approval, APollAnswerAfterDisposeOpensNoDialog) {
    // Must be set before the page is made; with an hour between ticks, the one poll counted below
    // is the one started by hand.
    pollInterval = std::chrono::hours(1);  // this test polls by hand
    startWithRequests();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->ready(); }, 15000));
    page->checkPhonePairingRequests();
    EXPECT_TRUE(page->checkingPairing());
    // Disposing right after the request has begun, with no event loop turn between, makes the
    // reply arrive at a page that has already ended.
    page->dispose();
    ASSERT_TRUE(QTest::qWaitFor([&] { return otherAgent->polls() == 1; }, 5000));
    QTest::qWait(300);
    EXPECT_TRUE(offers.empty());
    EXPECT_FALSE(page->approvalOpen());
}

struct PendingCase {
    const char* name;
    Json answer;
    std::set<std::string> handled;
    // Empty when nothing in the answer can be offered.
    std::optional<desktop::PairingRequestOffer> expected;
};

class PendingList : public ::testing::TestWithParam<PendingCase> {};

TEST_P(PendingList, TheFirstUsableRequestIsOffered) {
    const auto& c = GetParam();
    EXPECT_EQ(desktop::firstUnhandledRequest(c.answer.dump(), c.handled), c.expected);
}

// In the first case a string, a number, an empty id and a missing id are passed over before x1 is
// taken. In HandledSkipped, "a" is in the handled set, so "b" is chosen; it has no name, so the
// line starts with "Android phone" and adds its model M. NotAList has one brace level fewer, which
// makes requests an object instead of an array. Names become test name suffixes, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Pairing, PendingList,
    ::testing::Values(
        PendingCase{"NonObjectAndEmptyIdSkipped",
                    Json{{"requests",
                          {"text",
                           3,
                           {{"id", ""}},
                           {{"name", "No id"}},
                           {{"id", "x1"}, {"name", "Phone"}}}}},
                    {},
                    desktop::PairingRequestOffer{"x1", "Phone wants to pair with this PC."}},
        PendingCase{
            "HandledSkipped",
            Json{{"requests", {{{"id", "a"}}, {{"id", "b"}, {"model", "M"}}}}},
            {"a"},
            desktop::PairingRequestOffer{"b", "Android phone · M wants to pair with this PC."}},
        PendingCase{"NameMissing",
                    Json{{"requests", {{{"id", "a"}, {"model", ""}}}}},
                    {},
                    desktop::PairingRequestOffer{"a", "Android phone wants to pair with this PC."}},
        PendingCase{"NotAList", Json{{"requests", {{"id", "a"}}}}, {}, std::nullopt},
        PendingCase{"NotAnObject", Json::array({Json{{"id", "a"}}}), {}, std::nullopt},
        PendingCase{"AllHandled", Json{{"requests", {{{"id", "a"}}}}}, {"a"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaran::test
