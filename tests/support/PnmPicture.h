#pragma once

// The 8-bit PGM and PPM pictures dcm2pnm writes, read back for pixel comparisons.

#include <cstdint>
#include <string>
#include <vector>

namespace kytest {

struct PnmPicture {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> pixels;
};

/// The picture in the file (P5 grey or P6 colour, 8 bits); empty when it cannot be read.
PnmPicture readPnm(const std::string& path);

/// The largest difference between two pictures of one size (1000 when the sizes differ or a
/// picture is missing).
int maxDifference(const PnmPicture& a, const PnmPicture& b);

} // namespace kytest
