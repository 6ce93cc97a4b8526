#pragma once

#include <string_view>

namespace records {

/// Leading blanks skipped, an optional sign and the digits that follow; 0 without digits.
/// Locale-free; a value beyond the range is clamped.
long long lenientInt(std::string_view text);
/// The longest leading part of the text that forms a decimal number; 0.0 when there is none.
/// Locale-free.
double lenientDouble(std::string_view text);

} // namespace records
