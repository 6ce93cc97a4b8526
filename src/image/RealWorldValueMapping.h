#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One item of the Real World Value Mapping Sequence: a range of stored values with a linear
/// map (or a value table) into values with units.
struct RealWorldValueMapping {
    std::int32_t first = INT32_MIN;
    std::int32_t last = INT32_MAX;
    double slope = 0;
    double intercept = 0;
    std::vector<double> table;
    std::string label;
    std::string explanation;
    std::string unitsCodeValue;
    std::string unitsCodeMeaning;
};
