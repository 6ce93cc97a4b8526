// Texts the fuzz targets of dates and language resources once failed on stay fixed: each file
// of tests/fixtures/text-fuzz goes through the harness its name starts with.
#include <gtest/gtest.h>

#include "core/text/DateUtil.h"
#include "harness/DateHarness.h"
#include "harness/LanguageResourceHarness.h"
#include "support/TestSupport.h"

namespace text_fuzz_regression_test {

using Failed = std::vector<std::string>;

TEST(TextFuzzRegressionTest, KeptDatesAreShownAndReadBack) {
    EXPECT_EQ(kytest::failedFuzzInputs("text-fuzz", "dates-", fuzzharness::runDateInput), Failed{});
    // The date settings are the process's: the defaults again for the tests after this one.
    util::setDateFormat(0);
    util::setAmPm(false);
    util::setAgeUnits(true, true, false, true);
}

TEST(TextFuzzRegressionTest, KeptLanguageResourcesLoadOrSayWhy) {
    EXPECT_EQ(kytest::failedFuzzInputs("text-fuzz", "language-", fuzzharness::runLanguageResourceInput),
              Failed{});
}

} // namespace text_fuzz_regression_test
