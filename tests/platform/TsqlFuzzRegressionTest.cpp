// Statements the T-SQL fuzz target once failed on stay fixed: each file of
// tests/fixtures/platform-fuzz goes through the translator harness.
#include <gtest/gtest.h>

#include "harness/TsqlHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(TsqlFuzzRegressionTest, KeptStatementsAreTranslatedSafely) {
    EXPECT_EQ(kytest::failedFuzzInputs("platform-fuzz", "tsql-", fuzzharness::runTsqlInput),
              std::vector<std::string>{});
}

} // namespace
