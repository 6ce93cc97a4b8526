#pragma once

#include <string>

/// Number of rows of the display item table (the items that lists and overlays can show).
inline constexpr int kDisplayItemCount = 102;

/// Assigns the label texts of all rows of the display item table again from the current
/// message table. The language switch calls it after it has made the new table current.
void refreshDisplayItemLabels();

/// The label of a row of the display item table; empty for a row out of range.
const std::string& displayItemLabel(int row);

/// The second label of a row (set for the magnification and actual size rows only); empty for
/// every other row and for a row out of range.
const std::string& displayItemSecondLabel(int row);
