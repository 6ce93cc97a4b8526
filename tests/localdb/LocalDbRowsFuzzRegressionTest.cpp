// Rows of the local database that the fuzz target once ran on stay read within their bounds:
// each "rows-" file of tests/fixtures/localdb-fuzz goes through the local rows harness (the
// study search's reader and the image search's).
#include <gtest/gtest.h>

#include "harness/LocalDbRowsHarness.h"
#include "support/TestSupport.h"

namespace local_db_rows_fuzz_regression_test {

using Failed = std::vector<std::string>;

TEST(LocalDbRowsFuzzRegressionTest, KeptRowsMakeBoundedRecords) {
    EXPECT_EQ(kytest::failedFuzzInputs("localdb-fuzz", "rows-", fuzzharness::runLocalDbRowsInput), Failed{});
}

} // namespace local_db_rows_fuzz_regression_test
