#pragma once

#include <cstdint>
#include <vector>

/// What a volume of interest collects slice by slice: the caller sets it up and each
/// accumulateEllipseValues adds to it.
struct RegionValueStats {
    std::vector<double>* values = nullptr; ///< the values in visiting order; null for none
    std::int32_t count = 0;
    double sum = 0;
    double maximum = 0;
    std::int32_t maximumX = 0;
    std::int32_t maximumY = 0;
    std::uint8_t valid = 0; ///< 1 once any pixel was added
};
