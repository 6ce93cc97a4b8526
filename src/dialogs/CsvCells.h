#pragma once

// Cells of the CSV files the dialogs export for spreadsheets.

#include <string>

namespace dialogs {

/// One CSV cell as RFC 4180 has it: quoted whole when a comma, quote or line break would end
/// it; a leading formula character (= + - @) made text with an apostrophe.
std::string csvCell(const std::string& text);

/// A cell kept as text by spreadsheets (leading zeros): ="...", its inner quotes doubled; the
/// whole quoted once more when the value holds a comma, quote or line break.
std::string csvTextFormula(const std::string& text);

} // namespace dialogs
