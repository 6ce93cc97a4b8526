// Answers the record handler fuzz target once failed on stay fixed: each "handlers-" file of
// tests/fixtures/server-fuzz goes through the record handler harness.
#include <gtest/gtest.h>

#include "harness/RecordHandlerHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(RecordHandlerFuzzRegressionTest, KeptAnswersAreReadSafely) {
    EXPECT_EQ(kytest::failedFuzzInputs("server-fuzz", "handlers-", fuzzharness::runRecordHandlerInput),
              std::vector<std::string>{});
}

} // namespace
