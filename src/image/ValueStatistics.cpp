#include "image/ValueStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/geometry/Geometry.h"

void calcMaxMinStdDev(const std::vector<double>& values, double mean, double& maximum, double& minimum,
                      double& deviation) {
    maximum = minimum = deviation = 0;
    if (values.empty())
        return;
    // Locals, not the outputs: those might alias the list and would be written at every step.
    double highest = values.front(), lowest = values.front(), squares = 0;
    for (const double v : values) {
        highest = std::max(highest, v);
        lowest = std::min(lowest, v);
        squares += (v - mean) * (v - mean);
    }
    maximum = highest;
    minimum = lowest;
    deviation = std::sqrt(squares / static_cast<double>(values.size()));
}

namespace {

/// A slice's value count: the whole part of the stored count, never below 0 nor beyond what a
/// list can hold.
std::size_t sliceCount(double count) {
    if (!(count > 0))
        return 0;
    if (count >= static_cast<double>(std::numeric_limits<std::size_t>::max() / 2))
        return std::numeric_limits<std::size_t>::max() / 2;
    return static_cast<std::size_t>(count);
}

} // namespace

void calcVolumeAboveThreshold(const std::vector<double>& values,
                              const std::vector<std::pair<double, double>>& slices, bool countAll,
                              double threshold, double& total, double& partTotal, double& meanTimesPart,
                              double& mean) {
    total = partTotal = meanTimesPart = mean = 0;
    if (values.empty())
        return;
    std::size_t next = 0;
    double aboveSum = 0;
    std::size_t aboveCount = 0;
    for (const auto& [factor, count] : slices) {
        total += count * factor;
        if (!countAll && threshold == 0) {
            partTotal += count * factor;
            continue;
        }
        std::size_t aboveInSlice = 0;
        for (std::size_t i = sliceCount(count); i > 0; --i) {
            // A list shorter than the slices claim ends the count where it stands.
            if (next >= values.size())
                return;
            const double v = values[next++];
            if (compareDouble(threshold, v, 2.220446049250313e-16) == -1) {
                aboveSum += v;
                ++aboveCount;
                ++aboveInSlice;
            }
        }
        partTotal += static_cast<double>(aboveInSlice) * factor;
    }
    if (aboveCount > 0) {
        mean = aboveSum / static_cast<double>(aboveCount);
        meanTimesPart = mean * partTotal;
    }
}
