// Inputs the fuzz targets once failed on stay fixed: each file of tests/fixtures/dicom-fuzz goes
// through the harness its name starts with (dataset-, file- or json-).
#include <gtest/gtest.h>

#include <filesystem>

#include "../../fuzz/DataSetHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(FuzzRegressionTest, KeptInputsAreHandledSafely) {
    std::filesystem::path folder = std::filesystem::path(KY_SOURCE_DIR) / "tests/fixtures/dicom-fuzz";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        std::string bytes = kytest::readFile(entry.path().string());
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        int broken = -1;
        if (name.rfind("dataset-", 0) == 0) {
            broken = fuzzharness::runDataSetInput(data, bytes.size());
        } else if (name.rfind("file-", 0) == 0) {
            broken = fuzzharness::runFileInput(data, bytes.size());
        } else if (name.rfind("json-", 0) == 0) {
            broken = fuzzharness::runJsonInput(data, bytes.size());
        } else {
            continue;
        }
        EXPECT_EQ(broken, 0) << name;
        ++count;
    }
    EXPECT_GT(count, 0);
}

} // namespace
