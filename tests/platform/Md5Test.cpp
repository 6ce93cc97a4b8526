#include "platform/crypto/Md5.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace Md5Test {

std::string hexOf(const std::array<unsigned char, 16>& digest) {
    return kytest::toHex(std::string(digest.begin(), digest.end()));
}

// Python's hashlib is the reference. The lengths sit on both sides of the places where the
// padding changes: a tail that leaves room for the bit length in its block (55), one that
// does not (56 to 63), whole blocks, and a long run that takes many blocks.
TEST(Md5Test, AgreesWithPythonAroundEveryPaddingBoundary) {
    const std::size_t lengths[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 70001};
    std::mt19937 random(42);
    std::vector<std::string> samples;
    for (std::size_t length : lengths) {
        std::string bytes(length, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random() & 0xFF);
        }
        samples.push_back(bytes);
    }
    const std::vector<std::string> expected =
        kytest::pythonForEach("import hashlib\nout = hashlib.md5(b).hexdigest()", samples);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto digest = platform::md5(samples[i].data(), samples[i].size());
        ASSERT_TRUE(digest) << samples[i].size();
        EXPECT_EQ(hexOf(*digest), expected[i]) << "length " << samples[i].size();
    }
}

} // namespace Md5Test
