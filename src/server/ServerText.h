#pragma once

// Texts between the client (UTF-8) and the image server (its own code page).

#include <string>
#include <string_view>

/// The code page (iconv name) of the image server's texts unless the settings name another:
/// the server keeps its texts in the program's Japanese code page.
inline constexpr const char* kDefaultServerCodePage = "CP932";

/// Converts a request body from UTF-8 to the server's code page without changing its shape:
/// characters that travel percent-encoded stay percent-encoded (as the bytes of the code page),
/// characters that travel as they are stay raw, and ASCII is left alone.
std::string recodeFormText(const std::string& text, const std::string& codePage);

/// A text of the server (bytes in its code page) as UTF-8. Plain ASCII, the bulk of the
/// fields of an answer, is the same in both and passes without conversion.
std::string textFromServer(const std::string& bytes, const std::string& codePage);

/// True when every byte is ASCII, which reads the same in the server's code page and in UTF-8.
bool isPlainAscii(std::string_view bytes);
/// The bytes up to the first zero byte (all when there is none), with ascii telling whether
/// those are plain ASCII: one pass for both, as every field of an answer needs them.
std::string_view textBeforeZero(std::string_view bytes, bool& ascii);

/// True for the code pages in which a zero byte is always the character NUL and never part of
/// another character, and which keep no shift state from one character to the next (the
/// Japanese, Chinese, Korean and Thai double-byte and EUC pages, the single-byte Windows and ISO
/// 8859 pages, UTF-8): texts joined with zero bytes convert there as each would alone. False for
/// every other page (ISO-2022, UTF-16, EBCDIC, ...).
bool joinsTextsWithZeroBytes(const std::string& codePage);
