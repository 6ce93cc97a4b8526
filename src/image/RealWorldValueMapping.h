#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SFElementSet;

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

    /// The real world value of a stored value inside [first, last]: the table entry at
    /// stored - first when there is a table, else stored × slope + intercept. Each text output
    /// that is not null receives the item's text. False outside the range (outputs unchanged).
    bool map(double& out, std::int32_t stored, std::string* labelOut = nullptr,
             std::string* explanationOut = nullptr, std::string* codeValueOut = nullptr,
             std::string* codeMeaningOut = nullptr) const;
};

/// The linear items of the data set's Real World Value Mapping Sequence (0040,9096), in order.
/// Items with a value table are skipped; so is an item without its first or last value mapped,
/// unless it is the only item (its range is then open at that end). Empty without the sequence.
std::vector<RealWorldValueMapping> readRealWorldValueMappings(const SFElementSet& dataSet);

/// Tries the mappings in order on a stored value; the first whose range holds it answers.
bool mapRealWorldValue(const std::vector<RealWorldValueMapping>& mappings, std::int32_t stored, double& out,
                       std::string* label = nullptr, std::string* explanation = nullptr,
                       std::string* codeValue = nullptr, std::string* codeMeaning = nullptr);
