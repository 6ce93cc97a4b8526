#pragma once

// Texts between the client (UTF-8) and the image server (its own code page).

#include <algorithm>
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
namespace server_text {
constexpr std::uint64_t kHighBits = 0x8080808080808080u;
constexpr std::uint64_t kLowBits = 0x0101010101010101u;

/// Whether a word holds a zero byte (a word minus one in each byte borrows into the high bit
/// only below a zero byte).
template <typename Word> constexpr bool holdsZero(Word word) {
    return ((word - static_cast<Word>(kLowBits)) & ~word & static_cast<Word>(kHighBits)) != 0;
}

/// Byte by byte from at: the end of the bytes before the first zero byte, the high bits seen.
template <bool kCopy>
std::size_t scanBytes(std::string_view bytes, std::size_t at, std::uint64_t& seen, char* out) {
    for (; at < bytes.size() && bytes[at] != '\0'; ++at) {
        seen |= static_cast<unsigned char>(bytes[at]);
        if constexpr (kCopy)
            out[at] = bytes[at];
    }
    return at;
}

/// The length of the bytes before the first zero byte (all when there is none), with ascii
/// telling whether those are plain ASCII, and with kCopy a copy of them at out: one pass for
/// all, as every field of an answer needs them. Words are read within the bytes only: eight
/// at a time, the last word overlapping the one before it, and texts of four to seven bytes
/// as two words of four. Inline: every field of an answer passes here, most a few bytes long.
template <bool kCopy>
[[gnu::always_inline]] inline std::size_t scanBeforeZero(std::string_view bytes, bool& ascii, char* out) {
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    std::uint64_t seen = 0;
    std::size_t end = size;
    if (size >= sizeof(std::uint64_t)) {
        // Whole words before the last one, which ends with the bytes (it may overlap the one
        // before it); a word with a zero byte is looked through byte by byte from where the
        // bytes not yet seen begin.
        constexpr std::size_t kWord = sizeof(std::uint64_t);
        std::size_t i = 0;
        bool zero = false;
        for (; i + kWord < size; i += kWord) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + i, sizeof word);
            if (holdsZero(word)) {
                zero = true;
                break;
            }
            seen |= word;
            if constexpr (kCopy)
                std::memcpy(out + i, &word, sizeof word);
        }
        if (!zero) {
            std::uint64_t last = 0;
            std::memcpy(&last, data + size - kWord, sizeof last);
            zero = holdsZero(last);
            if (!zero) {
                seen |= last;
                if constexpr (kCopy)
                    std::memcpy(out + size - kWord, &last, sizeof last);
            }
        }
        if (zero)
            end = scanBytes<kCopy>(bytes, i, seen, out);
    } else if (size >= sizeof(std::uint32_t)) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::memcpy(&first, data, sizeof first);
        std::memcpy(&last, data + size - sizeof last, sizeof last);
        if (holdsZero(first) || holdsZero(last)) {
            end = scanBytes<kCopy>(bytes, 0, seen, out);
        } else {
            seen = first | last;
            if constexpr (kCopy) {
                std::memcpy(out, &first, sizeof first);
                std::memcpy(out + size - sizeof last, &last, sizeof last);
            }
        }
    } else {
        end = scanBytes<kCopy>(bytes, 0, seen, out);
    }
    ascii = (seen & kHighBits) == 0;
    return end;
}
} // namespace server_text

/// The bytes up to the first zero byte (all when there is none), with ascii telling whether
/// those are plain ASCII.
inline std::string_view textBeforeZero(std::string_view bytes, bool& ascii) {
    return bytes.substr(0, server_text::scanBeforeZero<false>(bytes, ascii, nullptr));
}
/// textBeforeZero that also copies the bytes to out (room for all of them), where the caller
/// keeps them; the length copied.
[[gnu::always_inline]] inline std::size_t copyTextBeforeZero(std::string_view bytes, char* out, bool& ascii) {
    return server_text::scanBeforeZero<true>(bytes, ascii, out);
}

/// True for the code pages in which a zero byte is always the character NUL and never part of
/// another character, and which keep no shift state from one character to the next (the
/// Japanese, Chinese, Korean and Thai double-byte and EUC pages, the single-byte Windows and ISO
/// 8859 pages, UTF-8): texts joined with zero bytes convert there as each would alone. False for
/// every other page (ISO-2022, UTF-16, EBCDIC, ...).
bool joinsTextsWithZeroBytes(const std::string& codePage);
