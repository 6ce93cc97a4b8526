// Answers the record handler fuzz target once failed on stay fixed: each "handlers-" file of
// tests/fixtures/server-fuzz goes through the record handler harness.
#include <gtest/gtest.h>

#include "harness/RecordHandlerHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(RecordHandlerFuzzRegressionTest, KeptAnswersAreReadSafely) {
    const std::string folder = std::string(KY_SOURCE_DIR) + "/tests/fixtures/server-fuzz";
    const auto inputs = kytest::keptFuzzInputs(folder, "handlers-");
    EXPECT_FALSE(inputs.empty()) << folder;
    for (const auto& input : inputs) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(input.bytes.data());
        EXPECT_EQ(fuzzharness::runRecordHandlerInput(data, input.bytes.size()), 0) << input.name;
    }
}

} // namespace
