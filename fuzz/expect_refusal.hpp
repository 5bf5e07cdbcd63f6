#pragma once

#include <cstdlib>
#include <exception>
#include <iostream>

namespace tessaran::fuzz {

namespace detail {

template <typename Work>
void runRefusing(Work& work) {
    work();
}

template <typename Refusal, typename... Others, typename Work>
void runRefusing(Work& work) {
    try {
        runRefusing<Others...>(work);
    } catch (const Refusal&) {
    }
}

}  // namespace detail

// Runs work; a throw of one of the Refusals is how the code under test says no, anything else
// that escapes is a fault and ends the run.
template <typename... Refusals, typename Work>
void expectRefusalOnly(Work work) {
    try {
        detail::runRefusing<Refusals...>(work);
    } catch (const std::exception& error) {
        std::cerr << "unexpected failure: " << error.what() << '\n';
        std::abort();
    }
}

}  // namespace tessaran::fuzz
