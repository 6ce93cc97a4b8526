// Peer byte streams the PDU fuzz target was seeded with or once failed on stay handled: each
// "pdu-" file of tests/fixtures/dicom-fuzz ends both users with a final status.
#include <gtest/gtest.h>

#include "harness/PduHarness.h"
#include "support/TestSupport.h"

namespace {

TEST(PduFuzzRegressionTest, KeptPeerStreamsEndWithAStatus) {
    EXPECT_EQ(kytest::failedFuzzInputs("dicom-fuzz", "pdu-", fuzzharness::runPduInput),
              std::vector<std::string>{});
    EXPECT_EQ(fuzzharness::runPduInput(nullptr, 0), 0) << "a peer that says nothing";
}

} // namespace
