#pragma once

#include <string>
#include <vector>

/// Draws each stored section ("TYPE=..." and its keys, without the section header) onto an image
/// record of 1000 × 1000 pixels as a finished object, one column per section, in three rows:
/// the image upright, turned by 90 degrees, and mirrored; each cell shows the record at a
/// quarter of its size, 250 pixels square. Saves the sheet as a PNG file.
bool saveKindSheet(const std::vector<std::string>& sections, const std::string& path);
