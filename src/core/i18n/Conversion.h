#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The conversions between the bytes of a DICOM value and internal text (UTF-8). None of them
// gives up on bad input: a byte sequence that is not valid in its encoding becomes U+FFFD, a
// character the target encoding cannot hold becomes '?', and the result says false so that
// the caller reports the value.

namespace platform {
class CodePageConverter;
}

namespace i18n {

/// True when no byte of the text is 0x80 or above (checked eight bytes at a time).
bool isAscii(std::string_view text);

/// Bytes of an encoding (an iconv name) to internal text.
bool toInternal(std::string_view bytes, const std::string& encoding, std::string& out);

/// Internal text to an encoding (an iconv name).
bool fromInternal(std::string_view text, const std::string& encoding, std::string& out);

/// True when the converter (a code page into internal text) knows its code page and gives every
/// byte below 0x80 as it is: the lower half of the page is ASCII, as the lookup tables assume.
bool keepsAscii(platform::CodePageConverter& converter);

/// UTF-8 bytes to internal text, and back. Internal text is UTF-8, so both only check that the
/// text is well-formed.
bool utf8ToInternal(std::string_view utf8, std::string& out);
bool internalToUtf8(std::string_view text, std::string& out);

/// Writes one warning line to the conversion log (`i18n::logWriter`) about a value that did
/// not convert cleanly; the text itself is not logged, only its size and character set.
void reportConversionFault(std::string_view operation, std::string_view charset, std::size_t bytes);

/// Writes one warning line to the conversion log about a (0008,0005) value that names a term
/// the program does not know (after the replacement rules, where a converter applied them).
void reportUnknownTerms(std::string_view value);

} // namespace i18n
