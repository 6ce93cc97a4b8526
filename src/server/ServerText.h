#pragma once

// Texts between the client (UTF-8) and the image server (its own code page).

#include <cstdint>
#include <cstring>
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
/// those are plain ASCII: one pass for both, as every field of an answer needs them. Inline:
/// every field of an answer passes here, most of them a few bytes long.
inline std::string_view textBeforeZero(std::string_view bytes, bool& ascii) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    constexpr std::uint64_t kLowBits = 0x0101010101010101u;
    // Eight bytes at a time up to the word holding a zero byte (a word minus one in each byte
    // borrows into the high bit only below a zero byte), then byte by byte; the high bits of
    // every byte before the zero are gathered on the way.
    std::uint64_t seen = 0;
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= bytes.size(); i += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if ((word - kLowBits) & ~word & kHighBits)
            break;
        seen |= word;
    }
    for (; i < bytes.size() && bytes[i] != '\0'; ++i)
        seen |= static_cast<unsigned char>(bytes[i]);
    ascii = (seen & kHighBits) == 0;
    return bytes.substr(0, i);
}

/// True for the code pages in which a zero byte is always the character NUL and never part of
/// another character, and which keep no shift state from one character to the next (the
/// Japanese, Chinese, Korean and Thai double-byte and EUC pages, the single-byte Windows and ISO
/// 8859 pages, UTF-8): texts joined with zero bytes convert there as each would alone. False for
/// every other page (ISO-2022, UTF-16, EBCDIC, ...).
bool joinsTextsWithZeroBytes(const std::string& codePage);
