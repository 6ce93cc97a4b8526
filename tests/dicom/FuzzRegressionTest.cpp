// Inputs the fuzz targets once failed on stay fixed: each file of tests/fixtures/dicom-fuzz goes
// through the harness its name starts with (dataset-, file- or json-).
#include <gtest/gtest.h>

#include "harness/DataSetHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(FuzzRegressionTest, KeptInputsAreHandledSafely) {
    const std::string folder = std::string(KY_SOURCE_DIR) + "/tests/fixtures/dicom-fuzz";
    const struct {
        const char* prefix;
        int (*run)(const std::uint8_t*, std::size_t);
    } harnesses[] = {
        {"dataset-", fuzzharness::runDataSetInput},
        {"file-", fuzzharness::runFileInput},
        {"json-", fuzzharness::runJsonInput},
    };
    bool anyKept = false;
    for (const auto& h : harnesses) {
        const auto inputs = kytest::keptFuzzInputs(folder, h.prefix);
        anyKept = anyKept || !inputs.empty();
        for (const auto& input : inputs) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(input.bytes.data());
            EXPECT_EQ(h.run(data, input.bytes.size()), 0) << input.name;
        }
    }
    EXPECT_TRUE(anyKept) << folder;
}

} // namespace
