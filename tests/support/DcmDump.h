#pragma once

// Compares our data sets with what DCMTK's dcmdump prints for the same bytes: every element's
// tag, VR, length and value, sequences and items in order, encapsulated fragments included.

#include <cstdint>
#include <string>
#include <vector>

class SFElementSet;

namespace dcmdump {

/// One line of dcmdump's output (delimitation items left out).
struct Line {
    int depth = 0;
    std::uint16_t group = 0;
    std::uint16_t element = 0;
    std::string vr;
    std::string value;  ///< the value column as printed
    std::string length; ///< "u/l" or the decimal length
};

/// Parses dcmdump output (run with +L -Un); only the data set part when a file was dumped.
std::vector<Line> parse(const std::string& output);

/// Runs dcmdump on a file (args are extra options such as -f -ti); empty on failure.
std::string run(const std::string& path, const std::vector<std::string>& args);

/// Empty when every element of the set agrees with the dump, else a description of the first
/// difference. implicitVR relaxes VR checks where the two dictionaries may differ.
std::string compare(const SFElementSet& set, const std::vector<Line>& dump, bool implicitVR);

} // namespace dcmdump
