#pragma once

#include <string>
#include <vector>

/// The 29 vertebra labels of the spine chains ("C1" to "C7", "T1" to "T12", "L1" to "L5",
/// "S1" to "S5"), and the direction words that say which way a chain runs.
namespace vertebra {

/// The number of labels; a chain's label index runs 0..kLabelCount − 1.
constexpr int kLabelCount = 29;

/// The labels from the current language's message table, in order from the head.
std::vector<std::string> labels();
/// The index of the first label equal to the text; 0 when none is.
int indexOf(const std::vector<std::string>& list, const std::string& text);
/// An index held to 0..kLabelCount − 1.
int clampIndex(int index);

/// The current language's word for a chain that runs towards the head ("Top").
std::string headText();
/// The current language's word for a chain that runs towards the tail ("Bottom").
std::string tailText();
/// Whether a stored direction runs towards the head: the "Top" word of any of the message
/// tables, so that a chain saved under one language runs the same way under another.
bool runsToHead(const std::string& direction);

} // namespace vertebra
