#pragma once

// The application of a test program that shows widgets or draws: one offscreen Application for
// the whole run, made before the first test and ended after the last (through a GoogleTest
// environment, so that Qt is gone before the program's static objects).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/ui/Application.h"

namespace kytest {

class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        m_app = std::make_unique<platform::ui::Application>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_arg0[8] = "kytest";
    char* m_argv[2] = {m_arg0, nullptr};
    std::unique_ptr<platform::ui::Application> m_app;
};

/// Registers the environment; use once per program, from a static initializer:
/// `static const bool registered = kytest::registerUiEnvironment();`
inline bool registerUiEnvironment() {
    ::testing::AddGlobalTestEnvironment(new UiEnvironment);
    return true;
}

} // namespace kytest
