// Settings texts the fuzz target once failed on stay fixed: each file of
// tests/fixtures/settings-fuzz goes through the settings harness.
#include <gtest/gtest.h>

#include "harness/IniHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(IniFuzzRegressionTest, KeptSettingsTextsAreReadSafely) {
    EXPECT_EQ(kytest::failedFuzzInputs("settings-fuzz", "ini-", fuzzharness::runIniInput),
              std::vector<std::string>{});
}

} // namespace
