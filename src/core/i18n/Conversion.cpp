#include "core/i18n/Conversion.h"

#include <cstring>

#include "core/files/LogWriter.h"
#include "core/i18n/CharsetSetup.h"
#include "core/i18n/JisCodec.h"
#include "core/i18n/SingleByteTable.h"
#include "platform/os/CodePage.h"
#include "platform/os/Cp932Table.h"
#include "platform/os/Utf8.h"

namespace i18n {
namespace {

const std::string kInternal = platform::kInternalCodePage;

const std::string kJisPage = "CP932";
constexpr std::size_t kJisBytes = kLastJisByte - kFirstJisByte + 1;

// JIS X 0208 codes straight to internal text: each entry is what the code page 932 table reads
// for the code's Shift_JIS pair, so both ways give the same characters.
class JisTable {
public:
    struct Entry {
        char bytes[3] = {};
        unsigned char length = 0; ///< 0: left to the general way
    };

    explicit JisTable(const platform::Cp932Table& cp932) : m_cp932(cp932) {
        for (unsigned row = kFirstJisByte; row <= kLastJisByte; ++row) {
            for (unsigned cell = kFirstJisByte; cell <= kLastJisByte; ++cell) {
                unsigned char lead = 0;
                unsigned char trail = 0;
                jisToSjis(static_cast<unsigned char>(row), static_cast<unsigned char>(cell), lead, trail);
                const std::string_view utf8 = cp932.pair(lead, trail);
                // A code read as one ASCII byte would read as a separator or an escape: such
                // codes (there are none) are left to the general way.
                if (utf8.size() >= 2) {
                    Entry& entry =
                        m_codes[index(static_cast<unsigned char>(row), static_cast<unsigned char>(cell))];
                    std::memcpy(entry.bytes, utf8.data(), utf8.size());
                    entry.length = static_cast<unsigned char>(utf8.size());
                }
            }
        }
    }

    const Entry& at(unsigned char row, unsigned char cell) const { return m_codes[index(row, cell)]; }
    const platform::Cp932Table& cp932() const { return m_cp932; }

private:
    static std::size_t index(unsigned char row, unsigned char cell) {
        return (row - kFirstJisByte) * kJisBytes + (cell - kFirstJisByte);
    }

    const platform::Cp932Table& m_cp932;
    Entry m_codes[kJisBytes * kJisBytes];
};

// Null when the system cannot convert code page 932: every value then goes the general way.
const JisTable* jisTable() {
    static const JisTable* const table = [] {
        const platform::Cp932Table* cp932 = platform::Cp932Table::find(kJisPage);
        return cp932 != nullptr ? new JisTable(*cp932) : nullptr; // never destroyed, as the tables it reads
    }();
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

bool toInternal(std::string_view bytes, const std::string& encoding, std::string& out) {
    if (platform::isAscii(bytes)) {
        out.assign(bytes);
        return true;
    }
    if (const SingleByteTable* table = SingleByteTable::find(encoding); table && table->decode(bytes, out)) {
        return true;
    }
    return convert(bytes, encoding, kInternal, out);
}

bool fromInternal(std::string_view text, const std::string& encoding, std::string& out) {
    if (platform::isAscii(text)) {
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
    const JisTable* const codes = jisTable();
    if (codes == nullptr) {
        return false;
    }
    const JisTable& table = *codes;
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
        const JisTable::Entry& entry = table.at(code[0], code[1]);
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
            // Only a byte that code page 932 reads alone (a half-width katakana) keeps the pairs
            // after it whole; the converter's reading counts groups plain by 7-bit bytes.
            const std::string_view single = builtIn ? table.cp932().single(c) : std::string_view();
            if (single.empty()) {
                return false;
            }
            std::memcpy(next, single.data(), single.size());
            next += single.size();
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
