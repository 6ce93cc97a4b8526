#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annot/AntObject.h"

class IniFile;

/// The spine chains keep all their parts in one section and read each part from a temporary
/// store that holds that section's keys with the part's own keys set over them. Only the keys
/// the part's reader asks for are carried over, so that a long chain is not copied once per
/// part.
namespace spinesection {

// The keys both chains write: their settings, and per part n (from 1) its label and position.
constexpr const char* kDirectionKey = "DIRECTION";
constexpr const char* kStartLabelKey = "START_LABEL";
constexpr const char* kArrowKey = "ARROW";
constexpr const char* kLabelKey = "LABEL:%d";
constexpr const char* kPositionKey = "PTPOS:%d";
/// The keys a part's reader takes its caption and position from.
constexpr const char* kPartTextKey = "TEXT";
constexpr const char* kPartPositionKey = "PTPOS";

/// The keys an arrow's reader asks for: the base keys of every annotation, the segment, the
/// arrow kind and numbering and the patient position.
const std::vector<std::string>& arrowKeys();
/// The keys a spine circle's reader asks for, its label arrow's included.
const std::vector<std::string>& circleKeys();

/// Sets in the target each of the keys that the source's section holds, with its value.
void copyKeys(IniFile& target, const IniFile& source, const std::string& section,
              const std::vector<std::string>& keys);

/// A numbered key or element name: the pattern ("LABEL:%d") filled with n.
std::string numbered(const char* pattern, int n);

/// The style a chain hands to the parts it makes: its colour, draw type, line width and font
/// size, no fill, no style values, the standard volume-label colour.
AntStyle partStyle(const AntObject& chain);

/// Appends an unscaled, unmoved clone of every part of the source (each keeping its author).
template <typename Part>
void appendClones(std::vector<std::shared_ptr<Part>>& parts,
                  const std::vector<std::shared_ptr<Part>>& source) {
    for (const std::shared_ptr<Part>& part : source) {
        std::unique_ptr<AntObject> cloned = part->clone();
        parts.push_back(std::shared_ptr<Part>(static_cast<Part*>(cloned.release())));
    }
}

} // namespace spinesection
