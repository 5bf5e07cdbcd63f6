#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <type_traits>
#include <utility>

namespace tessaran {

// Runs asynchronous calls one after another, in the order they were started, so a later write of
// the same record never reaches its peer before an earlier one and is then overwritten by it.
// Every call of one sequence runs on the same single-threaded executor.
class CallSequence {
public:
    // Waits for the calls started before this one, then awaits operation(). A call that fails
    // still lets the next one run.
    template <typename Operation>
    static std::invoke_result_t<Operation&> run(std::shared_ptr<CallSequence> sequence,
                                                Operation operation) {
        auto turn = std::make_shared<Turn>(co_await boost::asio::this_coro::executor);
        const auto previous = std::exchange(sequence->last_, turn);
        const TurnEnd end{*turn};
        if (previous && !previous->over) {
            boost::system::error_code cancelled;
            co_await previous->ended.async_wait(
                boost::asio::redirect_error(boost::asio::use_awaitable, cancelled));
        }
        co_return co_await operation();
    }

private:
    // Its timer never expires on its own: the call's end cancels it, which wakes the next call.
    struct Turn {
        explicit Turn(const boost::asio::any_io_executor& executor)
            : ended(executor, boost::asio::steady_timer::time_point::max()) {}
        boost::asio::steady_timer ended;
        bool over = false;
    };
    struct TurnEnd {
        Turn& turn;
        ~TurnEnd() {
            turn.over = true;
            turn.ended.cancel();
        }
    };

    std::shared_ptr<Turn> last_;
};

}  // namespace tessaran
