/*
 * Checks that the environment variable CI decides how a missing peer program is treated: when it
 * is exactly "true", the skip macro raises a fatal failure.
 */
#include "support/PeerSkip.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/TestSupport.h"

namespace {

// EXPECT_FATAL_FAILURE needs a statement that refers to no local variable.
void endForMissingProbe() {
    KY_SKIP_WITHOUT_PEER("probe-peer is not installed");
}

TEST(PeerSkipTest, OnlyCiTrueRequiresEveryPeer) {
    const struct {
        // No value stands for an unset variable, which is a different case from an empty one.
        std::optional<std::string> ci;
        bool required;
    } cases[] = {{std::nullopt, false}, {"", false}, {"false", false}, {"TRUE", false}, {"true", true}};
    for (const auto& c : cases) {
        kytest::ScopedEnv ci("CI", c.ci);
        EXPECT_EQ(kytest::peersRequired(), c.required) << c.ci.value_or("(unset)");
    }
}

TEST(PeerSkipTest, MissingPeerFailsUnderCi) {
    kytest::ScopedEnv ci("CI", std::string("true"));
    EXPECT_FATAL_FAILURE(endForMissingProbe(), "probe-peer is not installed (CI=true");
}

} // namespace
