#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The conversions between the bytes of a DICOM value and internal text (UTF-8). None of them
// gives up on bad input: a byte sequence that is not valid in its encoding becomes U+FFFD, a
// character the target encoding cannot hold becomes '?', and the result says false so that
// the caller reports the value.

namespace i18n {

/// Bytes of an encoding (an iconv name) to internal text (code page 932 through its table, as
/// the shared conversion reads it).
bool toInternal(std::string_view bytes, const std::string& encoding, std::string& out);

/// Internal text to an encoding (an iconv name).
bool fromInternal(std::string_view text, const std::string& encoding, std::string& out);

/// Where a decoding met the first separator bytes outside multi-byte runs: each cut's position
/// in the input and in the output, and whether an escape sequence came in each stretch before,
/// between and after them.
struct TextCuts {
    static constexpr std::size_t kMax = 2;
    char separator = '=';
    std::size_t count = 0;
    std::array<std::size_t, kMax> input{};
    std::array<std::size_t, kMax> output{};
    std::array<bool, kMax + 1> escaped{};
};

/// Which JIS decoder a value is read as: the converter's (decodeIso2022Jp) or the built-in one
/// (decodeJisBuiltIn).
enum class JisReading { Converter, BuiltIn };

/// ISO 2022 JIS straight into internal text in one pass, giving what the decoder of the reading
/// and then code page 932 give. It takes only what that way reads without a fault: false (out
/// then unspecified) at an escape sequence other than the JIS ones, a code that code page 932
/// does not convert, a kanji run the reading's decoder finds a fault in or (converter) ends
/// inside a code, and a byte of 0x80 or above (built-in: one code page 932 does not read alone);
/// the caller then takes that way. cuts (optional) receives the separators met.
bool jisToInternal(std::string_view jis, JisReading reading, std::string& out, TextCuts* cuts = nullptr);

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
