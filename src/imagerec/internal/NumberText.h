#pragma once

// Numbers in DICOM texts, read the same way whatever the process's C locale says.

#include <string_view>

namespace imagerec_internal {

/// The whole text (blanks around it ignored) as a finite decimal floating-point number; false,
/// value untouched, for anything else.
bool readStrictDouble(std::string_view text, double& value);
/// The whole text (blanks around it ignored) as a decimal integer with an optional sign.
bool readStrictLong(std::string_view text, long& value);
/// The leading decimal integer of the text as atoi reads it; 0 when there is none.
long readLeadingInt(std::string_view text);
/// The leading decimal number of the text as atof/strtod read it; 0 when there is none.
double readLeadingDouble(std::string_view text);

} // namespace imagerec_internal
