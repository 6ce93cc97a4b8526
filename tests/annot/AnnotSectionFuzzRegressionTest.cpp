// Annotation files the section fuzz target once failed on, and hand-made extremes, stay read
// safely: each file of tests/fixtures/annot-fuzz goes through the section harness.
#include <gtest/gtest.h>

#include "harness/AnnotSectionHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(AnnotSectionFuzzRegressionTest, KeptSectionsAreReadSafely) {
    const std::string folder = std::string(KY_SOURCE_DIR) + "/tests/fixtures/annot-fuzz";
    const auto inputs = kytest::keptFuzzInputs(folder, "sections-");
    EXPECT_FALSE(inputs.empty()) << folder;
    for (const auto& input : inputs) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(input.bytes.data());
        EXPECT_EQ(fuzzharness::runAnnotSectionInput(data, input.bytes.size()), 0) << input.name;
    }
}

} // namespace
