// Record stream answers the fuzz target once failed on stay fixed: each file of
// tests/fixtures/server-fuzz goes through the record stream harness.
#include <gtest/gtest.h>

#include "harness/RecordStreamHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(RecordStreamFuzzRegressionTest, KeptAnswersAreReadSafely) {
    EXPECT_EQ(kytest::failedFuzzInputs("server-fuzz", "stream-", fuzzharness::runRecordStreamInput),
              std::vector<std::string>{});
}

} // namespace
