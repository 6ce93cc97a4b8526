#pragma once

#include <string>

namespace records {

/// Leading blanks skipped, an optional sign and the digits that follow; 0 without digits.
long long lenientInt(const std::string& text);
/// The longest leading part of the text that forms a number; 0.0 when there is none.
double lenientDouble(const std::string& text);
/// Prints with the C format of one number.
std::string formatNumber(const char* format, double value);

} // namespace records
