// A test suite that shares one Firebase Authentication emulator among its tests; the window's
// Firebase client finds it through FIREBASE_AUTH_EMULATOR_HOST.
#pragma once

#include "support/firebase_emulator.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace tessaran::test {

class EmulatorSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            emulator_ = std::make_unique<FirebaseEmulator>(TESSARAN_FIREBASE_TOOLS_DIR);
            ::setenv("FIREBASE_AUTH_EMULATOR_HOST", emulator_->hostPort().c_str(), 1);
        } catch (const std::exception& error) {
            startError_ = error.what();
        }
    }
    static void TearDownTestSuite() {
        ::unsetenv("FIREBASE_AUTH_EMULATOR_HOST");
        emulator_.reset();
    }

    inline static std::unique_ptr<FirebaseEmulator> emulator_;
    inline static std::string startError_;
};

}  // namespace tessaran::test
