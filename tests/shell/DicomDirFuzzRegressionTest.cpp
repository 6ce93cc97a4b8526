// Media directories the fuzz target once failed on stay fixed: each "dicomdir-" file of
// tests/fixtures/dicom-fuzz goes through the media walk's harness.
#include <gtest/gtest.h>

#include "harness/DicomDirHarness.h"
#include "support/TestSupport.h"

namespace dicomdir_fuzz_regression_test {

using Failed = std::vector<std::string>;

TEST(DicomDirFuzzRegressionTest, KeptMediaDirectoriesGiveOnlyMediaFilesAndAWholeIndex) {
    EXPECT_EQ(kytest::failedFuzzInputs("dicom-fuzz", "dicomdir-", fuzzharness::runDicomDirInput), Failed{});
}

} // namespace dicomdir_fuzz_regression_test
