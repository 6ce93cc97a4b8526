#pragma once

#include <string>
#include <vector>

class IniFile;

/// Turns the flat [SUBSERIES] keys of older settings into still-image profile sections of the
/// same store, while it holds no [PROFILE_STILLIMAGE] section. True when it converted.
bool convertLegacySubseriesSettings(IniFile& settings);

/// Removes from the list every entry equal to one of the other list.
void removeListed(std::vector<std::string>& list, const std::vector<std::string>& other);
