// The bridge between the Qt thread and the core thread.
#include "app/desktop/shell/core_bridge.hpp"
#include "app/desktop/shell/core_thread.hpp"

#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <memory>
#include <thread>

namespace tessaran::desktop {
namespace {

using namespace std::chrono_literals;

// An awaitable's body starts only once it is run on an executor, so the id is that of the thread
// running it and not of the caller.
boost::asio::awaitable<std::thread::id> coreThreadId() {
    co_return std::this_thread::get_id();
}

// The flag is atomic because the core thread sets it and the test's thread polls it. It must
// outlive the coroutine, which holds a reference.
boost::asio::awaitable<int> slowAnswer(std::atomic<bool>& ran) {
    boost::asio::steady_timer pause(co_await boost::asio::this_coro::executor, 200ms);
    co_await pause.async_wait(boost::asio::use_awaitable);
    ran = true;
    co_return 42;
}

// The co_return makes this a coroutine, so the exception is raised while it runs and not when it
// is called.
boost::asio::awaitable<void> failing() {
    throw std::runtime_error("It did not work.");
    co_return;
}

// The destructor's body stops the core thread before the bridge and the core themselves are
// destroyed.
struct Bridge : ::testing::Test {
    ~Bridge() override { core.stop(); }
    CoreThread core;
    CoreBridge bridge{core.executor()};
    void SetUp() override { core.start(); }
};

TEST_F(Bridge, RunsOnTheCoreAndAnswersOnTheQtThread) {
    QObject receiver;
    std::optional<std::thread::id> ranOn;
    std::optional<std::thread::id> answeredOn;
    // The answer writes to plain locals without a lock, which works because it runs on the thread
    // that waits for them below.
    bridge.run(
        &receiver, [] { return coreThreadId(); },
        [&](std::exception_ptr error, std::thread::id id) {
            EXPECT_FALSE(error);
            ranOn = id;
            answeredOn = std::this_thread::get_id();
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answeredOn.has_value(); }, 5000));
    EXPECT_NE(*ranOn, std::this_thread::get_id());
    EXPECT_EQ(*answeredOn, std::this_thread::get_id());
}

TEST_F(Bridge, ErrorsComeBackToo) {
    QObject receiver;
    std::optional<std::string> message;
    bridge.run(
        &receiver, [] { return failing(); },
        [&](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message = e.what();
            }
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return message.has_value(); }, 5000));
    EXPECT_EQ(*message, "It did not work.");
}

TEST_F(Bridge, AResultForAReceiverThatIsGoneIsDropped) {
    auto receiver = std::make_unique<QObject>();
    std::atomic<bool> ran = false;
    bool delivered = false;
    bridge.run(
        receiver.get(), [&ran] { return slowAnswer(ran); },
        [&](std::exception_ptr, int) { delivered = true; });
    // The receiver goes while slowAnswer() is still in its 200 ms pause, so the result comes when
    // nobody is left to take it.
    receiver.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.load(); }, 5000));
    // The flag is set just before the coroutine returns, so a wrong delivery could still be on its
    // way. These 200 ms of event handling give it time to show.
    QTest::qWait(200);
    EXPECT_FALSE(delivered);
}

TEST_F(Bridge, HooksFromTheCoreArriveInOrder) {
    QObject receiver;
    std::vector<int> seen;
    // The hook is called on the core thread, but its function runs on the receiver's, so the
    // vector needs no lock.
    auto hook = bridge.toReceiver<int>(&receiver, [&](int value) { seen.push_back(value); });
    // Captured by value, since the posted function runs later on another thread.
    bridge.post([hook] {
        for (int i = 0; i < 5; ++i) {
            hook(i);
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 5; }, 5000));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace tessaran::desktop
