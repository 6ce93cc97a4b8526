// Peer byte streams the PDU fuzz target was seeded with or once failed on stay handled: each
// "pdu-" file of tests/fixtures/dicom-fuzz ends both users with a final status.
#include <gtest/gtest.h>

#include "harness/PduHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(PduFuzzRegressionTest, KeptPeerStreamsEndWithAStatus) {
    const auto inputs =
        kytest::keptFuzzInputs(std::string(KY_SOURCE_DIR) + "/tests/fixtures/dicom-fuzz", "pdu-");
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(input.bytes.data());
        EXPECT_EQ(fuzzharness::runPduInput(data, input.bytes.size()), 0) << input.name;
    }
    EXPECT_EQ(fuzzharness::runPduInput(nullptr, 0), 0) << "a peer that says nothing";
}

} // namespace
