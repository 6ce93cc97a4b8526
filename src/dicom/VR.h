#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Value representation codes as elements hold them: the two letters as they stand in an
/// explicit-VR stream, read as a little-endian word (first letter in the low byte).
namespace vr {

constexpr std::uint16_t code(char first, char second) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(first) |
                                      (static_cast<std::uint8_t>(second) << 8));
}

inline constexpr std::uint16_t AE = code('A', 'E'), AS = code('A', 'S'), AT = code('A', 'T'),
                               CS = code('C', 'S'), DA = code('D', 'A'), DS = code('D', 'S'),
                               DT = code('D', 'T'), FD = code('F', 'D'), FL = code('F', 'L'),
                               IS = code('I', 'S'), LO = code('L', 'O'), LT = code('L', 'T'),
                               OB = code('O', 'B'), OD = code('O', 'D'), OF = code('O', 'F'),
                               OL = code('O', 'L'), OV = code('O', 'V'), OW = code('O', 'W'),
                               PN = code('P', 'N'), SH = code('S', 'H'), SL = code('S', 'L'),
                               SQ = code('S', 'Q'), SS = code('S', 'S'), ST = code('S', 'T'),
                               SV = code('S', 'V'), TM = code('T', 'M'), UC = code('U', 'C'),
                               UI = code('U', 'I'), UL = code('U', 'L'), UN = code('U', 'N'),
                               UR = code('U', 'R'), US = code('U', 'S'), UT = code('U', 'T'),
                               UV = code('U', 'V');

/// The code of the first two characters of a text ("UI", "SQ"...); 0 for a shorter text.
std::uint16_t fromText(const char* text);
inline std::uint16_t fromText(const std::string& text) {
    return fromText(text.c_str());
}
/// The two letters of a code ("" for 0).
std::string toText(std::uint16_t code);
/// The dictionary keeps the first letter in the high byte; elements in the low byte.
inline std::uint16_t fromDictionary(std::uint16_t dictionaryVR) {
    return static_cast<std::uint16_t>((dictionaryVR >> 8) | (dictionaryVR << 8));
}

/// The 21 VRs whose explicit header has a 2-byte length, with values held as raw bytes.
constexpr bool isShortForm(std::uint16_t c) {
    switch (c) {
    case AE:
    case AS:
    case AT:
    case CS:
    case DA:
    case DS:
    case DT:
    case FD:
    case FL:
    case IS:
    case LO:
    case LT:
    case PN:
    case SH:
    case SL:
    case SS:
    case ST:
    case TM:
    case UI:
    case UL:
    case US:
        return true;
    default:
        return false;
    }
}
/// Bulk values (the explicit long header with a 4-byte length), held as fragments.
constexpr bool isBulk(std::uint16_t c) {
    switch (c) {
    case OB:
    case OW:
    case OF:
    case UT:
    case OD:
    case OL:
    case OV:
    case UC:
    case UR:
        return true;
    default:
        return false;
    }
}
/// The element class that holds the values of a VR, and for plain values the explicit header:
/// PlainShort with a 2-byte length, PlainLong (SV, UV) with a 4-byte one.
enum class Holder : std::uint8_t { Unknown, PlainShort, PlainLong, Sequence, Bulk };

namespace detail {
/// Codes of two upper-case letters (both bytes 0x41 to 0x5A) index the holder table by the low
/// five bits of each letter, left where they are in the code (one mask, no shifts: the parse
/// asks for every element); the table sorts out the few other bytes of 0x40 to 0x5F.
constexpr std::uint16_t kLetterBlock = 0xE0E0, kLetterBlockBits = 0x4040;
constexpr std::uint16_t kLetterBits = 0x1F1F;
constexpr std::size_t kHolderEntries = std::size_t{kLetterBits} + 1;
constexpr std::size_t holderIndex(std::uint16_t c) {
    return static_cast<std::size_t>(c & kLetterBits);
}
constexpr Holder classify(std::uint16_t c) {
    if (c == SQ) {
        return Holder::Sequence;
    }
    if (isBulk(c)) {
        return Holder::Bulk;
    }
    if (isShortForm(c)) {
        return Holder::PlainShort;
    }
    return c == SV || c == UV ? Holder::PlainLong : Holder::Unknown;
}
struct HolderTable {
    Holder entries[kHolderEntries] = {};
    constexpr HolderTable() {
        for (int first = 'A'; first <= 'Z'; ++first) {
            for (int second = 'A'; second <= 'Z'; ++second) {
                const std::uint16_t c = code(static_cast<char>(first), static_cast<char>(second));
                entries[holderIndex(c)] = classify(c);
            }
        }
    }
};
inline constexpr HolderTable kHolders;
} // namespace detail

/// The holder by one table look-up instead of chains of comparisons: the parse asks it for
/// every element.
constexpr Holder holderOf(std::uint16_t c) {
    return (c & detail::kLetterBlock) == detail::kLetterBlockBits
               ? detail::kHolders.entries[detail::holderIndex(c)]
               : Holder::Unknown;
}

/// Text VRs whose values are kept with their padding and split at backslashes.
constexpr bool isText(std::uint16_t c) {
    switch (c) {
    case AE:
    case AS:
    case CS:
    case DA:
    case DS:
    case DT:
    case IS:
    case LO:
    case LT:
    case PN:
    case SH:
    case ST:
    case TM:
    case UI:
        return true;
    default:
        return false;
    }
}
/// Size of one binary value (2 for US, 8 for FD...) or 0 for text and bulk VRs.
constexpr int binarySize(std::uint16_t c) {
    switch (c) {
    case US:
    case SS:
        return 2;
    case UL:
    case SL:
    case FL:
    case AT:
        return 4;
    case FD:
    case SV:
    case UV:
        return 8;
    default:
        return 0;
    }
}
/// Bytes of one unit that a big-endian stream reverses (2, 4 or 8), 0 for byte data.
constexpr int swapUnit(std::uint16_t c) {
    switch (c) {
    case US:
    case SS:
    case OW:
    case AT:
        return 2;
    case UL:
    case SL:
    case FL:
    case OF:
    case OL:
        return 4;
    case FD:
    case SV:
    case UV:
    case OD:
    case OV:
        return 8;
    default:
        return 0;
    }
}

} // namespace vr
