/*
 * Tests a discovery exchange in which a JSON probe carries a nonce and an HMAC proof of it, and
 * the reply carries the same nonce with a second proof made under a different prefix. The checks
 * climb in layers: discoveryAnswer as text in and optional text out, then DiscoveryResponder over
 * loopback UDP, then a PowerAgent that answers discovery itself. The socket tests put both ends on
 * one io_context, so a sent probe is answered only once a later receive drives that context. The
 * first test compares against fixed digests; later ones recompute the expected proof from kSecret.
 */
#include "app/agent/discovery_responder.hpp"
#include "app/agent/power_agent.hpp"
#include "app/core/crypto.hpp"
#include "app/core/json.hpp"
#include "support/async.hpp"
#include "support/fake_auto_start.hpp"
#include "support/fake_process_runner.hpp"
#include "support/plain_protector.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/this_coro.hpp>

namespace tessaran::agent {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
namespace asio = boost::asio;
using asio::ip::udp;

// Four runs of 16 characters make a 64-character key. The wrong-key case below also uses 64
// characters, so it differs in value and not in length.
const std::string kSecret =
    std::string("0123456789abcdef") + "0123456789abcdef" + "0123456789abcdef" + "0123456789abcdef";

std::string probeProof(const std::string& nonce) {
    // The doubled backslash puts the two characters backslash and n into the signed message, not a
    // line feed. For nonce a1b2c3 the message is 8 + 2 + 6 = 16 characters long.
    return crypto::hmacSha256Hex(kSecret, "discover\\n" + nonce);
}

std::string probe(const std::string& nonce) {
    Json p = Json::object();
    p["nonce"] = nonce;
    p["proof"] = probeProof(nonce);
    return p.dump();
}

TEST(DiscoveryAnswer, MatchesAnIndependentlyComputedExchange) {
    // HMAC-SHA-256 under kSecret of "discover\nphone-7f3a" and "reply\nphone-7f3a", with the
    // two characters backslash and n, computed outside this code base.
    const std::string datagram =
        R"({"nonce":"phone-7f3a","proof":"1a7ea7159c56ae82e3e3efb2bb432c77565ca0c6b5bb0b85d6cae65fc34f6717"})";
    EXPECT_EQ(
        discoveryAnswer(datagram, kSecret),
        R"({"nonce":"phone-7f3a","proof":"e97ed072f9e5fc47f7321e516fa5cb710a2ef66d95c5e4789051de1b30101219"})");
}

// Each rejected case should fail for one visible reason, so most carry a proof that is otherwise
// correct. The empty and missing nonce cases use the valid proof of an empty string, and the
// numeric nonce 123 uses the proof of the text "123", so a lenient conversion to text would be
// caught.
TEST(DiscoveryAnswer, AnswersOnlyProvenWellFormedProbes) {
    const std::string n = "a1b2c3";
    const std::string good = probeProof(n);
    std::string upper = good;
    for (auto& c : upper) {
        // toupper is undefined for negative values other than EOF, hence the detour through
        // unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Here the escape is a real line feed, so this digest belongs to a message one character
    // shorter than the one the protocol signs.
    const std::string lineFeed = crypto::hmacSha256Hex(kSecret, "discover\n" + n);
    const std::string wrongKey = crypto::hmacSha256Hex(std::string(64, 'f'), "discover\\n" + n);
    struct Case {
        const char* name;
        std::string datagram;
        bool answered;
    };
    // The length cases sit right beside the valid 64 digits: substr(0, 63) drops one and the
    // appended 0 makes 65. A comparison that looked only at a common prefix would accept one of
    // them.
    const std::vector<Case> cases = {
        {"proven", R"({"nonce":"a1b2c3","proof":")" + good + R"("})", true},
        {"proof first", R"({"proof":")" + good + R"(","nonce":"a1b2c3"})", true},
        {"extra members", R"({"v":1,"nonce":"a1b2c3","proof":")" + good + R"("})", true},
        {"surrounding white space", " \n{\"nonce\":\"a1b2c3\",\"proof\":\"" + good + "\"}\n", true},
        {"empty nonce", R"({"nonce":"","proof":")" + probeProof("") + R"("})", false},
        {"missing nonce", R"({"proof":")" + probeProof("") + R"("})", false},
        {"missing proof", R"({"nonce":"a1b2c3"})", false},
        {"empty proof", R"({"nonce":"a1b2c3","proof":""})", false},
        {"upper-case proof", R"({"nonce":"a1b2c3","proof":")" + upper + R"("})", false},
        {"line feed proof", R"({"nonce":"a1b2c3","proof":")" + lineFeed + R"("})", false},
        {"other secret", R"({"nonce":"a1b2c3","proof":")" + wrongKey + R"("})", false},
        {"proof cut short", R"({"nonce":"a1b2c3","proof":")" + good.substr(0, 63) + R"("})", false},
        {"proof too long", R"({"nonce":"a1b2c3","proof":")" + good + R"(0"})", false},
        {"proof for another nonce", R"({"nonce":"a1b2c4","proof":")" + good + R"("})", false},
        {"numeric nonce", R"({"nonce":123,"proof":")" + probeProof("123") + R"("})", false},
        {"array proof", R"({"nonce":"a1b2c3","proof":[")" + good + R"("]})", false},
        {"not JSON", "discover a1b2c3", false},
        {"truncated JSON", R"({"nonce":"a1b2c3","proof":")" + good, false},
        {"JSON array", R"([{"nonce":"a1b2c3","proof":")" + good + R"("}])", false},
        {"JSON text", R"("a1b2c3")", false},
        {"invalid UTF-8", "{\"nonce\":\"a1\xff\",\"proof\":\"" + good + "\"}", false},
        {"empty datagram", "", false},
    };
    for (const auto& c : cases) {
        const auto answer = discoveryAnswer(c.datagram, kSecret);
        // An assertion rather than an expectation, so the test stops at the first wrong verdict;
        // the case name identifies the row.
        ASSERT_EQ(answer.has_value(), c.answered) << c.name;
        if (answer) {
            // Comparing the whole text fixes the member order as nonce then proof, and shows that
            // extra members or a different order in the probe do not carry over into the reply.
            EXPECT_EQ(*answer, R"({"nonce":"a1b2c3","proof":")" +
                                   crypto::hmacSha256Hex(kSecret, "reply\\na1b2c3") + R"("})")
                << c.name;
        }
    }
}

// Quotes, a backslash and non-ASCII text need care in JSON, so the reply is parsed before
// comparing instead of being matched as raw text. The proof must cover the unescaped nonce, and
// the 2000-character case guards against truncation.
TEST(DiscoveryAnswer, EchoesAnyNonceTextUnchanged) {
    for (const std::string& nonce :
         std::vector<std::string>{"x", "Grüße ☃ \"quoted\" \\ back", std::string(2000, 'n')}) {
        const auto answer = discoveryAnswer(probe(nonce), kSecret);
        ASSERT_TRUE(answer) << nonce;
        const auto parsed = Json::parse(*answer);
        EXPECT_EQ(parsed.size(), 2u);
        EXPECT_EQ(parsed.at("nonce"), nonce);
        EXPECT_EQ(parsed.at("proof"), crypto::hmacSha256Hex(kSecret, "reply\\n" + nonce));
    }
}

struct Datagram {
    std::string text;
    udp::endpoint from;
};

// The next datagram on the socket, or nothing when none arrives within the wait.
asio::awaitable<std::optional<Datagram>> receiveWithin(udp::socket& socket,
                                                       std::chrono::milliseconds wait) {
    asio::steady_timer timer(co_await asio::this_coro::executor, wait);
    // Larger than any UDP payload over IPv4 (65507 bytes), so a datagram is never cut off. Buffer
    // and endpoint live in the coroutine frame and stay valid until both awaited operations have
    // ended.
    std::string buffer(65536, '\0');
    udp::endpoint from;
    // The first operation to succeed wins and the other is cancelled: index 0 is the receive,
    // index 1 the timer. A receive that fails does not end the wait, so it shows up as a timeout.
    auto outcome =
        co_await (socket.async_receive_from(asio::buffer(buffer), from, asio::use_awaitable) ||
                  timer.async_wait(asio::use_awaitable));
    if (outcome.index() == 1) {
        co_return std::nullopt;
    }
    // Cuts the buffer to the bytes received, since the rest is NUL padding. A zero-length datagram
    // still yields a Datagram with empty text, distinct from the nullopt of a timeout.
    buffer.resize(std::get<0>(outcome));
    co_return Datagram{std::move(buffer), from};
}

// A phone on the loopback network: sends probes and collects what comes back.
struct Phone {
    // Port 0 lets the system pick a free port, so several phones can exist side by side.
    Phone(asio::io_context& io, unsigned short responderPort)
        : io(io),
          socket(io, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)),
          responder(asio::ip::make_address_v4("127.0.0.1"), responderPort) {}

    void send(const std::string& datagram, std::optional<udp::endpoint> to = std::nullopt) {
        socket.send_to(asio::buffer(datagram), to.value_or(responder));
    }
    // The wait is an upper limit; an answer that comes sooner returns at once.
    std::optional<Datagram> receive(std::chrono::milliseconds wait = 3000ms) {
        return test::runUntilDone(io, receiveWithin(socket, wait));
    }

    asio::io_context& io;
    udp::socket socket;
    udp::endpoint responder;
};

struct ResponderFixture : ::testing::Test {
    void SetUp() override {
        // Binding to port 0 must come first, because the phone needs the port the system actually
        // assigned.
        responder.bind(0);
        responder.start();
        phone.emplace(io, responder.port());
    }
    // The expected text is joined without escaping, so pass only nonces that need none in JSON.
    // The assertion leaves this helper, not the calling test.
    void expectAnswerTo(const std::string& nonce) {
        const auto answer = phone->receive();
        ASSERT_TRUE(answer) << "no answer to " << nonce;
        EXPECT_EQ(answer->text, R"({"nonce":")" + nonce + R"(","proof":")" +
                                    crypto::hmacSha256Hex(kSecret, "reply\\n" + nonce) + R"("})");
        EXPECT_EQ(answer->from.address().to_string(), "127.0.0.1");
        EXPECT_EQ(answer->from.port(), responder.port());
    }
    // A passing call always costs the full 300 ms. The message is evaluated only on failure, when
    // extra is known to hold a datagram.
    void expectSilence() {
        const auto extra = phone->receive(300ms);
        EXPECT_FALSE(extra) << "unexpected datagram " << extra->text;
    }

    // Declared first so that it is destroyed last, after the responder and the phone's socket that
    // use it.
    asio::io_context io;
    DiscoveryResponder responder{io.get_executor(), kSecret};
    std::optional<Phone> phone;
};

TEST_F(ResponderFixture, AnswersAProvenProbeExactlyOnceToItsSender) {
    EXPECT_NE(responder.port(), 0);
    phone->send(probe("first"));
    expectAnswerTo("first");
    expectSilence();
    // Nothing is remembered: the same probe again gets the same answer again.
    phone->send(probe("first"));
    expectAnswerTo("first");
    expectSilence();
}

TEST_F(ResponderFixture, DropsMalformedProbesAndKeepsAnswering) {
    // The array entry wraps a fully valid probe in brackets, so only its outer shape is wrong. The
    // last entry passes its length explicitly because the pointer constructor would stop at the
    // NUL and send two bytes instead of three.
    const std::vector<std::string> ignored = {
        R"({"nonce":"","proof":")" + probeProof("") + R"("})",
        R"({"nonce":"upper","proof":"ABCDEF"})",
        [] {
            std::string p = probeProof("upper");
            for (auto& c : p) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            return R"({"nonce":"upper","proof":")" + p + R"("})";
        }(),
        R"({"nonce":"lf","proof":")" + crypto::hmacSha256Hex(kSecret, "discover\nlf") + R"("})",
        R"({"nonce":"missing"})",
        "not json at all",
        std::string("[").append(probe("array")).append("]"),
        R"({"nonce":7,"proof":")" + probeProof("7") + R"("})",
        std::string("\xff\xfe\x00", 3),
    };
    for (const auto& datagram : ignored) {
        phone->send(datagram);
    }
    phone->send(probe("after"));
    // Datagrams from one sender are handled in order, so an answer to any of the ignored ones
    // would arrive first.
    expectAnswerTo("after");
    expectSilence();
}

TEST_F(ResponderFixture, AnswersLoopbackBroadcastsByUnicast) {
    // Without this option the system refuses to send to a broadcast address such as
    // 127.255.255.255.
    phone->socket.set_option(asio::socket_base::broadcast(true));
    phone->send(probe("broadcast"),
                udp::endpoint(asio::ip::make_address_v4("127.255.255.255"), responder.port()));
    expectAnswerTo("broadcast");
}

TEST_F(ResponderFixture, RefusesToShareItsPort) {
    DiscoveryResponder second(io.get_executor(), kSecret);
    try {
        second.bind(responder.port());
        FAIL() << "a second responder bound the same port";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), asio::error::address_in_use);
    }
    // The failed bind must not disturb the first responder, which still has to answer on its port.
    phone->send(probe("still"));
    expectAnswerTo("still");
}

TEST_F(ResponderFixture, StopsWhenDestroyed) {
    const auto port = responder.port();
    {
        DiscoveryResponder other(io.get_executor(), kSecret);
        other.bind(0);
        other.start();
        Phone otherPhone(io, other.port());
        otherPhone.send(probe("alive"));
        ASSERT_TRUE(otherPhone.receive());
    }
    // The destroyed responder's loop ends without touching freed state; this one carries on.
    phone->send(probe("on"));
    // Waiting for this answer drives io again, which is when handlers left over from the destroyed
    // responder get to run.
    expectAnswerTo("on");
    EXPECT_EQ(responder.port(), port);
}

struct AgentDiscoveryFixture : ::testing::Test {
    test::TempDir dir;
    ConfigStore store{dir / "Tessaran"};
    test::PlainProtector protector;
    test::FakeProcessRunner runner;
    test::FakeAutoStart autoStart;
    asio::io_context io;

    std::unique_ptr<PowerAgent> makeAgent(unsigned short discoveryPort) {
        return std::make_unique<PowerAgent>(
            io.get_executor(),
            AgentServices{store, protector, runner, autoStart,
                          [] { return std::vector<std::string>{}; }, platform::windowsPowerCommand,
                          nullptr, 0, discoveryPort});
    }
};

// The second ensureStarted must be harmless: the port stays the same, and the closing silence
// check shows that one probe does not draw two answers.
TEST_F(AgentDiscoveryFixture, EnsureStartedAnswersDiscoveryWithThePairingSecretOnce) {
    auto agent = makeAgent(0);
    test::runUntilDone(io, agent->ensureStarted(kSecret));
    const auto port = agent->discoveryPort();
    ASSERT_NE(port, 0);
    test::runUntilDone(io, agent->ensureStarted(kSecret));
    EXPECT_EQ(agent->discoveryPort(), port);

    Phone phone(io, port);
    phone.send(probe("agent"));
    const auto answer = phone.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(Json::parse(answer->text).at("proof"),
              crypto::hmacSha256Hex(kSecret, "reply\\nagent"));
    EXPECT_FALSE(phone.receive(300ms));
}

TEST_F(AgentDiscoveryFixture, ABusyDiscoveryPortFailsStartAndLeavesNothingBound) {
    // Holds a system-chosen port on all IPv4 addresses, so the agent is sure to collide with it
    // until the socket is reset.
    auto taken = std::make_unique<udp::socket>(io, udp::endpoint(udp::v4(), 0));
    const auto busyPort = taken->local_endpoint().port();
    auto agent = makeAgent(busyPort);
    try {
        test::runUntilDone(io, agent->ensureStarted(kSecret));
        FAIL() << "ensureStarted succeeded on a busy discovery port";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), asio::error::address_in_use);
        // The error text has to name the port, so that the message alone tells which one was busy.
        EXPECT_NE(std::string(e.what()).find(std::to_string(busyPort)), std::string::npos);
    }
    EXPECT_FALSE(agent->serving());
    EXPECT_FALSE(agent->alreadyRunning());

    // Once the port is free, a later call binds both.
    taken.reset();
    // Retries on the same agent object, which shows that a failed start leaves it able to start
    // later.
    test::runUntilDone(io, agent->ensureStarted(kSecret));
    EXPECT_TRUE(agent->serving());
    EXPECT_EQ(agent->discoveryPort(), busyPort);
    Phone phone(io, busyPort);
    phone.send(probe("retry"));
    EXPECT_TRUE(phone.receive());
}

}  // namespace
}  // namespace tessaran::agent
