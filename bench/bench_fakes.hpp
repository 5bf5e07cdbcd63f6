/*
 * Implements three platform interfaces with stateless classes whose calls finish without waiting
 * on anything outside the process, so enabling auto-start still leaves it reported as disabled and
 * a secret passes through unchanged.
 */
#pragma once

// Stand-ins for everything outside the process, so the benchmarks measure the agent alone.
#include "app/platform/auto_start.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/secret_protector.hpp"

namespace tessaran::bench {

class NoRunner final : public platform::ProcessRunner {
public:
    boost::asio::awaitable<platform::ProcessResult> run(platform::ProcessSpec) override {
        co_return platform::ProcessResult{};
    }
    void startDetached(platform::ProcessSpec) override {}
};

class NoAutoStart final : public platform::AutoStart {
public:
    boost::asio::awaitable<bool> isEnabled() override { co_return false; }
    boost::asio::awaitable<void> enable() override { co_return; }
};

class NoProtector final : public platform::SecretProtector {
public:
    boost::asio::awaitable<std::string> protect(std::string clear) override { co_return clear; }
    // The optional holds a value for every input, the empty string included, so callers never see
    // it empty.
    boost::asio::awaitable<std::optional<std::string>> unprotect(std::string form) override {
        co_return form;
    }
};

}  // namespace tessaran::bench
