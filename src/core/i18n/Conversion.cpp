#include "core/i18n/Conversion.h"

#include <cstdint>
#include <cstring>

#include "core/files/LogWriter.h"
#include "core/i18n/CharsetSetup.h"
#include "core/i18n/JisCodec.h"
#include "core/i18n/SingleByteTable.h"
#include "platform/os/CodePage.h"
#include "platform/os/Utf8.h"

namespace i18n {
namespace {

const std::string kInternal = platform::kInternalCodePage;
const std::string kConversionShiftJis = "CP932";

// Code page 932 to internal text by table: the JIS routines hand every kanji value through
// code page 932, and a lookup is several times faster than the system conversion. The table is
// filled from the system conversion itself, once, so both give the same characters.
class ShiftJisTable {
public:
    ShiftJisTable() {
        platform::CodePageConverter converter(kConversionShiftJis, kInternal);
        std::string utf8;
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead >= 0xA0 && lead < 0xE0) {
                continue;
            }
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                if (converter.convert(std::string_view(pair, 2), utf8, platform::Unconvertible::Fail) &&
                    utf8.size() <= 3) {
                    Entry& entry =
                        m_pairs[index(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail))];
                    entry.length = static_cast<unsigned char>(utf8.size());
                    std::memcpy(entry.bytes, utf8.data(), utf8.size());
                }
            }
        }
    }

    // False at the first byte sequence the table does not hold; out is then incomplete.
    bool convert(std::string_view sjis, std::string& out) const {
        out.resize(sjis.size() * 3 + 1); // a katakana byte takes three; a pair at most three
        char* next = out.data();
        const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
        const auto* const end = p + sjis.size();
        while (p < end) {
            const unsigned char c = *p;
            if (c < 0x80) {
                *next++ = static_cast<char>(c);
                ++p;
            } else if (isKatakanaByte(c)) {
                next = putKatakana(c, next);
                ++p;
            } else {
                const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
                if (!lead || end - p < 2 || p[1] < 0x40 || p[1] > 0xFC) {
                    return false;
                }
                const Entry& entry = m_pairs[index(c, p[1])];
                if (entry.length == 0) {
                    return false;
                }
                std::memcpy(next, entry.bytes, 3);
                next += entry.length;
                p += 2;
            }
        }
        out.resize(static_cast<std::size_t>(next - out.data()));
        return true;
    }

    struct Entry {
        char bytes[3] = {};
        unsigned char length = 0; ///< 0: the pair does not convert
    };

    /// Writes the half-width katakana U+FF61 to U+FF9F of a byte A1 to DF; returns the end.
    static char* putKatakana(unsigned char c, char* next) {
        const unsigned code = 0xFF61 + (c - 0xA1u);
        *next++ = static_cast<char>(0xE0 | (code >> 12));
        *next++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *next++ = static_cast<char>(0x80 | (code & 0x3F));
        return next;
    }

    /// The entry of a lead byte (81 to 9F, E0 to FC) and a trail byte (40 to FC).
    const Entry& at(unsigned char lead, unsigned char trail) const { return m_pairs[index(lead, trail)]; }

private:
    static std::size_t index(unsigned char lead, unsigned char trail) {
        const unsigned row = lead <= 0x9F ? lead - 0x81u : lead - 0xC1u;
        return row * 189 + (trail - 0x40u);
    }

    Entry m_pairs[60 * 189];
};

const ShiftJisTable& shiftJisTable() {
    static const ShiftJisTable table;
    return table;
}

constexpr std::size_t kJisBytes = kLastJisByte - kFirstJisByte + 1;

// JIS X 0208 codes straight to internal text: each entry is the code page 932 table's entry
// for the code's Shift_JIS pair, so both ways give the same characters.
class JisTable {
public:
    explicit JisTable(const ShiftJisTable& sjis) {
        for (unsigned row = kFirstJisByte; row <= kLastJisByte; ++row) {
            for (unsigned cell = kFirstJisByte; cell <= kLastJisByte; ++cell) {
                unsigned char lead = 0;
                unsigned char trail = 0;
                jisToSjis(static_cast<unsigned char>(row), static_cast<unsigned char>(cell), lead, trail);
                const ShiftJisTable::Entry& entry = sjis.at(lead, trail);
                // A code read as one ASCII byte would read as a separator or an escape: such
                // codes (there are none) are left to the general way.
                if (entry.length >= 2) {
                    m_codes[index(static_cast<unsigned char>(row), static_cast<unsigned char>(cell))] = entry;
                }
            }
        }
    }

    const ShiftJisTable::Entry& at(unsigned char row, unsigned char cell) const {
        return m_codes[index(row, cell)];
    }

private:
    static std::size_t index(unsigned char row, unsigned char cell) {
        return (row - kFirstJisByte) * kJisBytes + (cell - kFirstJisByte);
    }

    ShiftJisTable::Entry m_codes[kJisBytes * kJisBytes];
};

const JisTable& jisTable() {
    static const JisTable table(shiftJisTable());
    return table;
}

bool convert(std::string_view text, const std::string& from, const std::string& to, std::string& out) {
    if (platform::convertCodePage(text, from, to, out, platform::Unconvertible::Fail)) {
        return true;
    }
    if (!platform::convertCodePage(text, from, to, out, platform::Unconvertible::Substitute)) {
        out.assign(text.size(), '?'); // an encoding the system does not know
    }
    return false;
}

} // namespace

bool isAscii(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        if ((word & 0x8080808080808080ULL) != 0) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0x80) != 0) {
            return false;
        }
    }
    return true;
}

bool toInternal(std::string_view bytes, const std::string& encoding, std::string& out) {
    if (isAscii(bytes)) {
        out.assign(bytes);
        return true;
    }
    if (encoding == kConversionShiftJis && shiftJisTable().convert(bytes, out)) {
        return true;
    }
    if (const SingleByteTable* table = SingleByteTable::find(encoding); table && table->decode(bytes, out)) {
        return true;
    }
    return convert(bytes, encoding, kInternal, out);
}

bool fromInternal(std::string_view text, const std::string& encoding, std::string& out) {
    if (isAscii(text)) {
        out.assign(text);
        return true;
    }
    if (const SingleByteTable* table = SingleByteTable::find(encoding)) {
        const SingleByteTable::Encoded encoded = table->encode(text, out);
        if (encoded != SingleByteTable::Encoded::NotHeld) {
            return encoded == SingleByteTable::Encoded::Clean;
        }
    }
    return convert(text, kInternal, encoding, out);
}

bool jisToInternal(std::string_view jis, JisReading reading, std::string& out, TextCuts* cuts) {
    const JisTable& table = jisTable();
    const bool builtIn = reading == JisReading::BuiltIn;
    // A katakana byte gives three bytes, a pair of bytes at most three. A code's entry is copied
    // whole, three bytes, which the escape sequence before its run (three bytes giving none)
    // leaves room for.
    out.resize(jis.size() * 3);
    char* const first = out.data();
    char* next = first;
    const auto* const begin = reinterpret_cast<const unsigned char*>(jis.data());
    const auto* const end = begin + jis.size();
    const auto* p = begin;
    const auto putCode = [&](const unsigned char* code) {
        const ShiftJisTable::Entry& entry = table.at(code[0], code[1]);
        std::memcpy(next, entry.bytes, 3);
        next += entry.length;
        return entry.length != 0;
    };
    bool kanji = false; // the built-in reading stays in a kanji run up to the next escape
    while (p < end) {
        const unsigned char c = *p;
        if (c == static_cast<unsigned char>(kEsc)) {
            const JisEscape escape = classifyJisEscape(jis, static_cast<std::size_t>(p - begin), builtIn);
            if (escape == JisEscape::Other) {
                return false;
            }
            if (cuts != nullptr) {
                cuts->escaped[cuts->count] = true;
            }
            p += 3;
            kanji = builtIn && escape == JisEscape::Kanji;
            if (builtIn || escape != JisEscape::Kanji) {
                continue;
            }
            // The converter's reading: a run of whole codes up to a byte outside 21 to 7E.
            for (; end - p >= 2 && isJisByte(p[0]) && isJisByte(p[1]); p += 2) {
                if (!putCode(p)) {
                    return false;
                }
            }
            if (p < end && isJisByte(*p)) {
                return false; // an odd run: the general way reads its last byte otherwise
            }
        } else if (kanji) {
            if (c == ' ') {
                *next++ = ' ';
                ++p;
            } else if (end - p >= 2 && isJisByte(c) && isJisByte(p[1]) && putCode(p)) {
                p += 2;
            } else {
                return false;
            }
        } else if (c >= 0x80) {
            // Half-width katakana stand alone in code page 932; other 8-bit bytes would pair
            // with what follows them. The converter's reading counts groups plain by 7-bit bytes.
            if (!builtIn || !isKatakanaByte(c)) {
                return false;
            }
            next = ShiftJisTable::putKatakana(c, next);
            ++p;
        } else {
            if (cuts != nullptr && c == static_cast<unsigned char>(cuts->separator) &&
                cuts->count < TextCuts::kMax) {
                cuts->input[cuts->count] = static_cast<std::size_t>(p - begin);
                cuts->output[cuts->count] = static_cast<std::size_t>(next - first);
                ++cuts->count;
            }
            *next++ = static_cast<char>(c);
            ++p;
        }
    }
    out.resize(static_cast<std::size_t>(next - first));
    return true;
}

bool utf8ToInternal(std::string_view utf8, std::string& out) {
    if (platform::isValidUtf8(utf8)) {
        out.assign(utf8);
        return true;
    }
    out = platform::sanitizeUtf8(utf8);
    return false;
}

bool internalToUtf8(std::string_view text, std::string& out) {
    return utf8ToInternal(text, out);
}

void reportConversionFault(std::string_view operation, std::string_view charset, std::size_t bytes) {
    if (logWriter == nullptr) {
        return;
    }
    std::string line = "character set: ";
    line.append(operation);
    line += " of a ";
    line += std::to_string(bytes);
    line += "-byte value in [";
    line.append(charset);
    line += "] was not clean; characters that did not convert were replaced";
    logWriter->write(LOG_WARNING, line);
}

void reportUnknownTerms(std::string_view value) {
    if (logWriter == nullptr) {
        return;
    }
    std::string line = "character set: [";
    line.append(value);
    line += "] names a term that is not known; its values are read as the default repertoire";
    logWriter->write(LOG_WARNING, line);
}

} // namespace i18n
