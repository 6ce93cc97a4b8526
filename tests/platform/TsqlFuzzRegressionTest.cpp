// Statements the T-SQL fuzz target once failed on stay fixed: each file of
// tests/fixtures/platform-fuzz goes through the translator harness.
#include <gtest/gtest.h>

#include "harness/TsqlHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(TsqlFuzzRegressionTest, KeptStatementsAreTranslatedSafely) {
    const std::string folder = std::string(KY_SOURCE_DIR) + "/tests/fixtures/platform-fuzz";
    const auto inputs = kytest::keptFuzzInputs(folder, "tsql-");
    EXPECT_FALSE(inputs.empty()) << folder;
    for (const auto& input : inputs) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(input.bytes.data());
        EXPECT_EQ(fuzzharness::runTsqlInput(data, input.bytes.size()), 0) << input.name;
    }
}

} // namespace
