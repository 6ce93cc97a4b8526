#pragma once

#include <string>

#include "platform/gfx/Rect.h"

class IniFile;
class ZubStream;

// The stored form of a figure drawn by its box (the rectangle, the circle and the regions made
// from them): the box under "RECT", and "FILL" only for a filled one.

/// Writes the box and, when filled, the fill flag.
void saveBoxKeys(IniFile& ini, const std::string& section, const platform::gfx::Rect& box, bool filled);
/// Reads them back: an empty box and no fill for absent keys.
void loadBoxKeys(const IniFile& ini, const std::string& section, platform::gfx::Rect& box, bool& filled);
/// The same two as XML elements ("rect", "fill").
void writeBoxXml(ZubStream& stream, const platform::gfx::Rect& box, bool filled);
