#include "platform/os/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD"; // U+FFFD

bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// The well-formed byte sequences of the Unicode standard (table 3-7): the length of the
// sequence a first byte of 0x80 or above starts, and the range of its second byte, which
// depends on the first so that overlong forms, surrogates and values above U+10FFFF are
// rejected. False for a byte that starts no sequence.
inline bool sequenceShape(unsigned char first, std::size_t& length, unsigned char& low, unsigned char& high) {
    low = 0x80;
    high = 0xBF;
    if (inRange(first, 0xC2, 0xDF)) {
        length = 2;
    } else if (inRange(first, 0xE0, 0xEF)) {
        length = 3;
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (inRange(first, 0xF0, 0xF4)) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return false;
    }
    return true;
}

// Returns how many bytes at pos belong to the sequence the first byte starts, and in complete
// whether they make a whole character.
std::size_t scanSequence(std::string_view text, std::size_t pos, bool& complete) {
    complete = false;
    if (pos >= text.size()) {
        return 0;
    }
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char first = at(0);
    if (first < 0x80) {
        complete = true;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0;
    unsigned char high = 0;
    if (!sequenceShape(first, length, low, high)) {
        return 1;
    }
    std::size_t taken = 1;
    for (; taken < length && pos + taken < text.size(); ++taken) {
        const bool fits = taken == 1 ? inRange(at(1), low, high) : inRange(at(taken), 0x80, 0xBF);
        if (!fits) {
            break;
        }
    }
    complete = taken == length;
    return taken;
}

} // namespace

std::size_t utf8CharLength(std::string_view text, std::size_t pos) {
    bool complete = false;
    const std::size_t taken = scanSequence(text, pos, complete);
    return complete ? taken : std::min<std::size_t>(taken, 1);
}

std::size_t utf8MalformedLength(std::string_view text, std::size_t pos) {
    bool complete = false;
    const std::size_t taken = scanSequence(text, pos, complete);
    return complete ? 0 : taken;
}

bool isUtf8Multibyte(std::string_view text, std::size_t pos) {
    return utf8CharLength(text, pos) > 1;
}

bool isValidUtf8(std::string_view text) {
    // Every conversion into or out of internal text runs this over the whole text: ASCII, most
    // of it, is stepped over eight bytes at a time, and a sequence is checked in place.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        std::uint64_t word = 0;
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ULL) == 0)) {
            p += 8;
            continue;
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0;
        unsigned char high = 0;
        if (!sequenceShape(*p, length, low, high) || static_cast<std::size_t>(end - p) < length ||
            !inRange(p[1], low, high)) {
            return false;
        }
        for (std::size_t i = 2; i < length; ++i) {
            if (!inRange(p[i], 0x80, 0xBF)) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view text) {
    return sanitizeUtf8(text, kUtf8Replacement);
}

std::string sanitizeUtf8(std::string_view text, std::string_view substitute) {
    if (isValidUtf8(text)) {
        return std::string(text);
    }
    // One U+FFFD for each maximal run of bytes that begins a character but does not finish it,
    // as the Unicode standard recommends.
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t pos = 0; pos < text.size();) {
        bool complete = false;
        const std::size_t taken = scanSequence(text, pos, complete);
        if (complete) {
            out.append(text, pos, taken);
        } else {
            out += substitute;
        }
        pos += taken;
    }
    return out;
}

std::size_t utf8CutPosition(std::string_view text, std::size_t limit) {
    if (limit >= text.size()) {
        return text.size();
    }
    std::size_t pos = 0;
    while (pos < limit) {
        const std::size_t length = utf8CharLength(text, pos);
        if (pos + length > limit) {
            break;
        }
        pos += length;
    }
    return pos;
}

} // namespace platform
