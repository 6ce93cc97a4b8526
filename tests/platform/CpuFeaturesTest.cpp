#include "platform/os/CpuFeatures.h"

#include <gtest/gtest.h>

namespace cpu_features_test {

// The compiler's own check (run by a constructor of this test program) reads the same processor
// bits and the saved-register mask: both must agree on this machine, whichever answer it has.
TEST(CpuFeaturesTest, Avx2AnswerMatchesTheCompilersCheck) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    EXPECT_EQ(platform::cpuHasAvx2(), __builtin_cpu_supports("avx2") != 0);
#else
    EXPECT_FALSE(platform::cpuHasAvx2());
#endif
}

} // namespace cpu_features_test
