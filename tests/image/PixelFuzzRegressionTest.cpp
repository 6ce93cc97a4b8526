#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness/PixelHarness.h"

// Inputs that once made a pixel fuzz target fail, kept in tests/fixtures/pixel-fuzz/ and named
// after the target ("pixels-", "rle-"), run again through the same harness.
TEST(PixelFuzzRegressionTest, KeptInputsRunClean) {
    const std::filesystem::path folder = std::filesystem::path(KY_SOURCE_DIR) / "tests/fixtures/pixel-fuzz";
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename().string().find('-') != std::string::npos) {
            inputs.push_back(entry.path());
        }
    }
    ASSERT_FALSE(inputs.empty()) << "no kept inputs in " << folder;
    for (const auto& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        const std::string name = input.filename().string();
        if (name.rfind("rle-", 0) == 0) {
            EXPECT_EQ(fuzzharness::runRleInput(bytes.data(), bytes.size()), 0) << name;
        } else {
            EXPECT_EQ(fuzzharness::runPixelInput(bytes.data(), bytes.size()), 0) << name;
        }
    }
}
