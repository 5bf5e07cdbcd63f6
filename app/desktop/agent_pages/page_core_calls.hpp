#pragma once

// How the agent page's operations reach the core: the definitions of its two bridge helpers, for
// the files that implement the page.
#include "app/desktop/agent_pages/windows_agent_page_state.hpp"
#include "app/desktop/shell/core_bridge.hpp"

namespace tessaran::desktop {

template <typename Operation, typename Done>
void WindowsAgentPageState::onCore(Operation operation, Done done) {
    context_->bridge->run(this, std::move(operation),
                          [this, done = std::move(done)](auto&&... outcome) mutable {
                              if (!disposed_) {
                                  done(std::forward<decltype(outcome)>(outcome)...);
                              }
                          });
}

template <typename... Args, typename F>
std::function<void(Args...)> WindowsAgentPageState::hook(F f) {
    return context_->bridge->toReceiver<Args...>(this, [this, f = std::move(f)](Args... args) {
        if (!disposed_) {
            f(std::move(args)...);
        }
    });
}

}  // namespace tessaran::desktop
