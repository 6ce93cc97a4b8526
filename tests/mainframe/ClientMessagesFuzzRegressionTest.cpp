// Texts other programs hand the running client that the fuzz target once ran on stay read
// safely: each "messages-" file of tests/fixtures/text-fuzz goes through the client messages
// harness (command line, search by UID, study row refresh).
#include <gtest/gtest.h>

#include "harness/ClientMessagesHarness.h"
#include "support/TestSupport.h"

namespace client_messages_fuzz_regression_test {

using Failed = std::vector<std::string>;

TEST(ClientMessagesFuzzRegressionTest, KeptMessagesAreReadInsideTheirBytes) {
    EXPECT_EQ(kytest::failedFuzzInputs("text-fuzz", "messages-", fuzzharness::runClientMessagesInput),
              Failed{});
}

} // namespace client_messages_fuzz_regression_test
