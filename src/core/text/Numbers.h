#pragma once

// Numbers in texts that travel: settings files, XML, the server's records, DICOM values and
// peers. They are read and written the same way whatever the process's C locale says, so that
// "0.5" stays "0.5" under a locale whose decimal mark is a comma.

#include <string>
#include <string_view>
#include <type_traits>

namespace util {

/// Reads the whole text as a decimal number: an optional sign ("+" too, never both), digits,
/// and for a floating type a fraction and an exponent ("inf" and "nan" as well). True with the
/// value set; false, value untouched, for an empty text, blanks or anything else left over, or
/// a value outside the type's range.
template <typename T> bool readWholeNumber(std::string_view text, T& value);

/// The number at the start of the text, as atoi/atol/atof read one, locale-free: blanks are
/// skipped, then an optional sign and the longest decimal number; 0 when there is none. An
/// integer beyond the type's range is clamped to it; a floating value beyond it gives an
/// infinity, one too small to hold 0.
template <typename T> T readLeadingNumber(std::string_view text);

/// The value as printf writes it in the C locale with the conversion 'g', 'f' or 'e' and the
/// precision given ("%g" is formatDouble(value)).
std::string formatDouble(double value, char conversion = 'g', int precision = 6);

extern template bool readWholeNumber(std::string_view, int&);
extern template bool readWholeNumber(std::string_view, long&);
extern template bool readWholeNumber(std::string_view, long long&);
extern template bool readWholeNumber(std::string_view, unsigned&);
extern template bool readWholeNumber(std::string_view, unsigned long&);
extern template bool readWholeNumber(std::string_view, unsigned long long&);
extern template bool readWholeNumber(std::string_view, double&);
extern template int readLeadingNumber(std::string_view);
extern template long readLeadingNumber(std::string_view);
extern template long long readLeadingNumber(std::string_view);
extern template float readLeadingNumber(std::string_view);
extern template double readLeadingNumber(std::string_view);

} // namespace util
