#pragma once

// What the source choice dialogs share: row texts, ","-joined name lists and the remembered
// size placed under the button that opened them.

#include <string>
#include <vector>

#include "platform/gfx/WinTypes.h"

class IniFile;

namespace dialogs {

/// The pattern with each "%s" replaced by the next value (extra ones stay as they are).
std::string fillPattern(const std::string& pattern, const std::vector<std::string>& values);
/// Whether the name is one of the ","-joined names (exact, whole names).
bool nameListed(const std::string& list, const std::string& name);
/// Appends the name to the ","-joined list.
void appendName(std::string& list, const std::string& name);
/// The rectangle of "PALETTE" / key in the previous values (the current one when missing or
/// all zero), moved so its top-left corner lies at x, y.
/// True when the previous values hold a rectangle (not all zero) under "PALETTE" / key.
bool hasRememberedRect(const IniFile* previous, const std::string& key);
platform::gfx::RECT placedRect(const IniFile* previous, const std::string& key,
                               const platform::gfx::RECT& current, int x, int y);

} // namespace dialogs
