/*
 * Checks that calls run through one CallSequence never overlap and keep the order in which they
 * were started. Each test starts its calls with start(), which only queues them, and then runs the
 * loop to the end. The calls write to a shared event list, which shows their order, while each
 * Outcome keeps what its own caller received.
 */
#include "app/core/call_sequence.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace asio = boost::asio;
using namespace std::chrono_literals;
using tessaran::CallSequence;

namespace {

// A call to a peer that takes `delay` to answer and records when it starts and ends.
asio::awaitable<int> slowCall(std::vector<std::string>& events, std::string name,
                              std::chrono::milliseconds delay, int answer) {
    events.push_back(name + " starts");
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
    events.push_back(name + " ends");
    // A negative answer stands for a failing call. It throws only after the delay, so the failure
    // comes while later calls are already waiting.
    if (answer < 0) {
        throw std::runtime_error(name + " failed");
    }
    co_return answer;
}

struct Outcome {
    int answer = 0;
    std::string error;
};

// The sequence gets a function that makes the call, not a call already under way. Its lambda
// copies name, delay and answer because start() returns before it runs; events and outcome are
// references and must outlive io.run().
void start(asio::io_context& io, const std::shared_ptr<CallSequence>& sequence,
           std::vector<std::string>& events, std::string name, std::chrono::milliseconds delay,
           int answer, Outcome& outcome) {
    asio::co_spawn(
        io,
        CallSequence::run(sequence, [&events, name, delay,
                                     answer] { return slowCall(events, name, delay, answer); }),
        [&outcome](std::exception_ptr error, int value) {
            // A null pointer means success. Rethrowing is the way to get at the message of a
            // stored exception.
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    outcome.error = e.what();
                }
            } else {
                outcome.answer = value;
            }
        });
}

}  // namespace

TEST(CallSequenceTest, ALaterQuickerCallWaitsForTheEarlierOne) {
    asio::io_context io;
    auto sequence = std::make_shared<CallSequence>();
    std::vector<std::string> events;
    Outcome first, second, third;
    // The delays shrink from call to call, so without the sequence the third would end first.
    start(io, sequence, events, "first", 60ms, 1, first);
    start(io, sequence, events, "second", 1ms, 2, second);
    start(io, sequence, events, "third", 0ms, 3, third);
    io.run();
    EXPECT_EQ(events, (std::vector<std::string>{"first starts", "first ends", "second starts",
                                                "second ends", "third starts", "third ends"}));
    EXPECT_EQ(first.answer, 1);
    EXPECT_EQ(second.answer, 2);
    EXPECT_EQ(third.answer, 3);
}

TEST(CallSequenceTest, AFailedCallReachesItsCallerAndTheNextStillRuns) {
    asio::io_context io;
    auto sequence = std::make_shared<CallSequence>();
    std::vector<std::string> events;
    Outcome failed, next;
    start(io, sequence, events, "failing", 20ms, -1, failed);
    start(io, sequence, events, "next", 0ms, 7, next);
    io.run();
    EXPECT_EQ(failed.error, "failing failed");
    EXPECT_EQ(next.answer, 7);
    EXPECT_EQ(events, (std::vector<std::string>{"failing starts", "failing ends", "next starts",
                                                "next ends"}));
}

TEST(CallSequenceTest, SeparateSequencesDoNotWaitForEachOther) {
    asio::io_context io;
    std::vector<std::string> events;
    Outcome slow, quick;
    start(io, std::make_shared<CallSequence>(), events, "slow", 40ms, 1, slow);
    start(io, std::make_shared<CallSequence>(), events, "quick", 0ms, 2, quick);
    io.run();
    // The quick call both starts and ends during the slow one's 40ms, which a shared sequence
    // would prevent.
    EXPECT_EQ(events,
              (std::vector<std::string>{"slow starts", "quick starts", "quick ends", "slow ends"}));
}
