// Record stream answers the fuzz target once failed on stay fixed: each file of
// tests/fixtures/server-fuzz goes through the record stream harness.
#include <gtest/gtest.h>

#include "harness/RecordStreamHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(RecordStreamFuzzRegressionTest, KeptAnswersAreReadSafely) {
    const std::string folder = std::string(KY_SOURCE_DIR) + "/tests/fixtures/server-fuzz";
    const auto inputs = kytest::keptFuzzInputs(folder, "stream-");
    EXPECT_FALSE(inputs.empty()) << folder;
    for (const auto& input : inputs) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(input.bytes.data());
        EXPECT_EQ(fuzzharness::runRecordStreamInput(data, input.bytes.size()), 0) << input.name;
    }
}

} // namespace
