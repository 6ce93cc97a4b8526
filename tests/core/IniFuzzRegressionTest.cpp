// Settings texts the fuzz target once failed on stay fixed: each file of
// tests/fixtures/settings-fuzz goes through the settings harness.
#include <gtest/gtest.h>

#include "harness/IniHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(IniFuzzRegressionTest, KeptSettingsTextsAreReadSafely) {
    const std::string folder = std::string(KY_SOURCE_DIR) + "/tests/fixtures/settings-fuzz";
    const auto inputs = kytest::keptFuzzInputs(folder, "ini-");
    EXPECT_FALSE(inputs.empty()) << folder;
    for (const auto& input : inputs) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(input.bytes.data());
        EXPECT_EQ(fuzzharness::runIniInput(data, input.bytes.size()), 0) << input.name;
    }
}

} // namespace
