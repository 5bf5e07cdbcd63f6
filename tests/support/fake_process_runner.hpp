/*
 * Replaces real process launches in tests: a test queues results or a start failure, the code
 * under test awaits run(), and the test then inspects the recorded specs. Detached starts are
 * recorded apart and use up no result.
 */
#pragma once

#include "app/platform/process_runner.hpp"

#include <deque>
#include <stdexcept>
#include <vector>

namespace tessaran::test {

// Records every process the code under test would start and replays prepared results in order.
class FakeProcessRunner final : public platform::ProcessRunner {
public:
    void willReturn(platform::ProcessResult result) { results_.push_back(std::move(result)); }
    void willFailToStart() { failToStart_ = true; }

    boost::asio::awaitable<platform::ProcessResult> run(platform::ProcessSpec spec) override {
        // Recorded before the failure check, so a start that fails still appears in calls, and
        // queued results stay untouched.
        calls.push_back(spec);
        if (failToStart_) {
            throw std::runtime_error("Could not start " + spec.program +
                                     ": the program was not found.");
        }
        // An empty queue is no error: runs beyond the prepared results get this one.
        if (results_.empty()) {
            co_return platform::ProcessResult{0, "", ""};
        }
        auto result = results_.front();
        results_.pop_front();
        co_return result;
    }

    void startDetached(platform::ProcessSpec spec) override { detached.push_back(std::move(spec)); }

    std::vector<platform::ProcessSpec> calls;
    std::vector<platform::ProcessSpec> detached;

private:
    std::deque<platform::ProcessResult> results_;
    bool failToStart_ = false;
};

}  // namespace tessaran::test
