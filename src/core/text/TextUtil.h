#pragma once

// Text helpers every subsystem uses. Texts are UTF-8; where a helper cuts or tests characters
// it treats the bytes of one UTF-8 character as one character, and a byte that belongs to no
// well-formed character as a character of its own.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/CodePage.h"

namespace util {

/// Converts text in a code page (iconv name, "CP932" for Shift_JIS; the default is the internal
/// UTF-8) to UTF-8. A byte sequence that is not valid in the code page becomes U+FFFD;
/// an unknown code page gives the empty text. From UTF-8 the text is only checked and
/// malformed bytes repaired.
std::string ansiToUtf8(const std::string& text, std::string_view codePage = platform::kInternalCodePage);
/// Converts UTF-8 text to a code page; a character the code page cannot hold becomes '?'.
std::string utf8ToAnsi(const std::string& text, std::string_view codePage = platform::kInternalCodePage);

/// Buffer forms of the two conversions. With a null destination, length receives the size the
/// converted text needs, terminator included. Otherwise length holds the capacity of the
/// destination on entry; the converted bytes are written without a terminator and length
/// receives their count. False, with nothing written and length set to the size needed, when
/// the destination is too small; false too for a null source.
bool ansiToUtf8(const char* source, char* destination, std::size_t& length,
                std::string_view codePage = platform::kInternalCodePage);
bool utf8ToAnsi(const char* source, char* destination, std::size_t& length,
                std::string_view codePage = platform::kInternalCodePage);

/// Cuts text at every occurrence of the whole delimiter text; empty tokens are kept and the
/// rest after the last delimiter is always a token. An empty text gives no token, an empty
/// delimiter the whole text. tokens is emptied first.
void split(std::vector<std::string>& tokens, const std::string& text, const std::string& delimiter);

/// Cuts text at any one character of the delimiter set; n delimiters give n + 1 tokens. An
/// empty text gives no token.
std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters);
/// The maximal runs of characters that are not in the delimiter set.
std::vector<std::string> tokenizeNoEmpty(const std::string& text, const std::string& delimiters);
/// tokenizeNoEmpty on C strings; a null text gives no token.
std::vector<std::string> tokenizeMultibyte(const char* text, const char* delimiters);

/// Splits a command line at blanks outside double quotes. An entry that begins and ends with a
/// double quote (three characters or more) loses them; two blanks in a row give an empty
/// entry; a trailing blank adds none. A null command line gives no entry. args is emptied first.
void parseCommandLine(std::vector<std::string>& args, const char* commandLine);

/// Copies without leading and trailing blanks (0x20 only, never tabs or line ends).
std::string trim(const std::string& text);
/// Copy without trailing blanks.
std::string trimRight(std::string_view text);
/// The text without leading and trailing blanks and tabs (the separators of settings values).
std::string_view trimBlanksAndTabs(std::string_view text);
/// A new array holding the text without trailing blanks; a null text gives an empty one.
std::unique_ptr<char[]> newTrimmedCopy(const char* text);

/// Joins the elements, putting the separator before each element once the text so far is not
/// empty (leading empty elements add nothing).
std::string join(const std::vector<std::string>& elements, const std::string& separator);

/// True when an element equals the text byte for byte.
bool contains(const std::vector<std::string>& elements, const std::string& text);
bool contains(const std::vector<std::string>& elements, const char* text);

/// True when the prefix is not empty and the text begins with it.
bool startsWith(const std::string& text, const std::string& prefix);

/// True when the text begins with "http://" or "https://" (case-sensitive).
bool isHttpUrl(const std::string& text);

/// Byte position of the first occurrence of one character at or after start (npos counts as 0),
/// found by stepping whole characters so that a match never begins inside another character;
/// npos when there is none, when character is empty or holds only part of a character.
std::size_t findMultibyteChar(const std::string& text, const std::string& character, std::size_t start = 0);

/// floor(value * 10^decimals + (9 - digit) * 0.1) / 10^decimals: digit 4 rounds half up, 9
/// truncates, 0 rounds up any dropped fraction of a tenth or more.
double roundOff(double value, int decimals, int digit);

/// The value printed with the given number of significant digits: fixed notation when the
/// integer part fits ("1.23", "0.012"), else exponent notation ("1.23e+04").
std::string formatSignificant(double value, int digits);

/// Compares versions component by component (split at any character of delimiters, empty or
/// missing components count 0). Negative, 0 or positive; 0 as soon as a component is not a
/// whole number.
int compareVersion(const std::string& first, const std::string& second, const std::string& delimiters = ".");

/// The text with the character 0 put in front until it is at least minLength long.
std::string zeroPad(const char* text, int minLength);

/// Encodes text for a request parameter of the image server: letters, digits and "@-_*." stay,
/// the blank becomes '+', every other byte "%XX".
std::string urlEncode(const std::string& text);

/// The text as one file or folder name: trailing blanks dropped, and every control character
/// and each of \ / : , ; * ? " < > | replaced. Bytes of multibyte characters stay.
std::string toSafeFileName(const std::string& text, char replacement);

/// Drops the control characters XML cannot hold (all below 0x20 but TAB, LF and CR, and 0x7F)
/// and escapes & < > " '.
std::string xmlEscape(const std::string& text);
std::string xmlEscape(const char* text);
/// The name the local database's exports use for the same escape.
inline std::string escapeXmlText(const std::string& text) {
    return xmlEscape(text);
}

/// Copies the source into destination, which holds length + 1 bytes. True when the whole
/// source fitted; otherwise the whole characters within length bytes are copied, the rest up to
/// and including index length is zero-filled, and the answer is false.
bool safeCopy(char* destination, const char* source, std::size_t length);

} // namespace util
