// HTTP headers the fuzz target once failed on stay fixed: each "headers-" file of
// tests/fixtures/server-fuzz goes through the headers harness.
#include <gtest/gtest.h>

#include "harness/HttpHeadersHarness.h"
#include "support/TestSupport.h"

namespace http_headers_fuzz_regression_test {

using Failed = std::vector<std::string>;

TEST(HttpHeadersFuzzRegressionTest, KeptHeadersAreFollowedAndReadSafely) {
    EXPECT_EQ(kytest::failedFuzzInputs("server-fuzz", "headers-", fuzzharness::runHttpHeadersInput),
              Failed{});
}

} // namespace http_headers_fuzz_regression_test
