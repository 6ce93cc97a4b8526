// FTP answers the fuzz target once failed on stay fixed: each "ftp-" file of
// tests/fixtures/platform-fuzz goes through the FTP replies harness.
#include <gtest/gtest.h>

#include "harness/FtpRepliesHarness.h"
#include "support/TestSupport.h"

namespace ftp_replies_fuzz_regression_test {

using Failed = std::vector<std::string>;

TEST(FtpRepliesFuzzRegressionTest, KeptListingsAndRepliesAreCollectedWhole) {
    EXPECT_EQ(kytest::failedFuzzInputs("platform-fuzz", "ftp-", fuzzharness::runFtpRepliesInput), Failed{});
}

} // namespace ftp_replies_fuzz_regression_test
