// Annotation files the section fuzz target once failed on, and hand-made extremes, stay read
// safely: each file of tests/fixtures/annot-fuzz goes through the section harness.
#include <gtest/gtest.h>

#include "harness/AnnotSectionHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(AnnotSectionFuzzRegressionTest, KeptSectionsAreReadSafely) {
    EXPECT_EQ(kytest::failedFuzzInputs("annot-fuzz", "sections-", fuzzharness::runAnnotSectionInput),
              std::vector<std::string>{});
}

} // namespace
