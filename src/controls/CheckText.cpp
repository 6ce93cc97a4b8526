/*
 * Parses a compact format text into a set of input rules, then tests, reads and writes texts by
 * them. setFormat resets the state, splits the format into type, flags and parameter, and hands
 * the parameter to one of the parse methods, which fill the members the const methods later read.
 * check takes a text through conversion to the interface's code page, the length limits,
 * checkCharacters and checkValue, and stops at the first refusal. getValue and formatValue convert
 * between text and int without calling check, so they apply neither the length limits nor the
 * character sets.
 */
#include "controls/CheckText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <vector>

#include "core/i18n/CharsetSetup.h"
#include "platform/os/CodePage.h"

namespace {

constexpr const char* kDigits = "0123456789";
// Both cases are listed because contains compares characters exactly.
constexpr const char* kHexDigits = "0123456789ABCDEFabcdef";
constexpr const char* kOctDigits = "01234567";
constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The code points of a UTF-8 text; false for malformed text.
bool decodeUtf8(const std::string& s, std::vector<char32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        // The lead byte gives the length of the sequence; a continuation byte in this place gives
        // 0 and fails the text.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            return false;
        }
        // 0x7F >> n keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
        // four bytes. For E3 81 82 that leaves 3, then (3 << 6) | 1 = 0xC1, then (0xC1 << 6) | 2 =
        // 0x3042.
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            const unsigned char t = s[i + k];
            if ((t & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (t & 0x3F);
        }
        out.push_back(cp);
        i += n;
    }
    return true;
}

std::string utf8Of(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // 0xFF61, for example, becomes the bytes 0xEF 0xBD 0xA1.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The half-width katakana of code page 932 (0xA1 and 0xA4 to 0xDF) and the space.
std::string katakanaClass() {
    std::string out = utf8Of(0xFF61);
    for (char32_t cp = 0xFF64; cp <= 0xFF9F; ++cp) {
        out += utf8Of(cp);
    }
    return out + " ";
}

// A number as atoi (base 10) or sscanf "%X" / "%o" read it: leading blanks, an optional sign,
// for base 16 an optional "0x", then digits up to the first other character; 0 without digits.
// False when the digits do not fit in 64 bits.
bool readInteger(const std::string& text, int base, long long& value) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The prefix is skipped only when a hexadecimal digit follows it: "0x1F" reads as 31, while
    // "0x" alone reads as the 0 before the "x".
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        i += 2;
    }
    unsigned long long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
            d = std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        }
        // A digit too large for the base ends the number like any other character, so "178" in
        // base 8 reads as 17, which is 15.
        if (d < 0 || d >= base) {
            break;
        }
        // Tested before the multiplication, because v * base + d would wrap around unnoticed. d is
        // not negative here, so the subtraction cannot wrap either.
        if (v > (std::numeric_limits<unsigned long long>::max() - d) / base) {
            return false;
        }
        v = v * base + d;
    }
    if (v > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
        return false;
    }
    value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    return true;
}

std::int32_t clampToInt(long long v) {
    return static_cast<std::int32_t>(std::clamp<long long>(v, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}

int baseOf(CheckText::Kind kind) {
    return kind == CheckText::Hexadecimal ? 16 : kind == CheckText::Octal ? 8 : 10;
}

// Steps through the set one whole UTF-8 character at a time, each a lead byte with its
// continuation bytes, and compares that slice with ch.
bool contains(const std::string& set, const std::string& ch) {
    for (std::size_t i = 0; i < set.size();) {
        std::size_t n = 1;
        while (i + n < set.size() && (static_cast<unsigned char>(set[i + n]) & 0xC0) == 0x80) {
            ++n;
        }
        if (set.compare(i, n, ch) == 0) {
            return true;
        }
        i += n;
    }
    return false;
}

// The settings behind one "V:" name, copied into the members by parseRepresentation. An empty
// allowed set admits every character, and leading lists those admitted in first place only.
struct Representation {
    CheckText::Kind kind;
    int maxLength; // 0: the caller's
    const char* allowed;
    const char* leading;
    const char* forbidden;
    CheckText::CaseRule caseRule;
};

const std::map<std::string, Representation>& representations() {
    // Static, because the "PN:ALPHABET" row keeps a pointer into this string for as long as the
    // table lives.
    static const std::string nameAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()|[]/*@`:;<>?+-.,_^ ";
    using K = CheckText::Kind;
    using C = CheckText::CaseRule;
    static const std::map<std::string, Representation> table = {
        {"SH", {K::Text, 16, "", "", "", C::NoCase}},
        {"LO", {K::Text, 64, "", "", "", C::NoCase}},
        {"ST", {K::Text, 1024, "", "", "", C::NoCase}},
        {"LT", {K::Text, 10240, "", "", "", C::NoCase}},
        {"UT", {K::Text, 0, "", "", "", C::NoCase}},
        {"AE", {K::Text, 16, "", "", "", C::NoCase}},
        {"CS", {K::Text, 16, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _", "", "", C::UpperCase}},
        {"IS", {K::Decimal, 12, kDigits, "+-", "", C::NoCase}},
        {"DS", {K::Real, 16, "0123456789.", "", "", C::NoCase}},
        {"UI", {K::Text, 64, "01234567890.", "", "", C::NoCase}},
        {"PN", {K::Text, 0, "", "", "", C::NoCase}},
        {"PN:KANA", {K::Text, 64, "", "", "=\\", C::NoCase}},
        {"PN:KANJI", {K::Text, 64, "", "", "=\\", C::NoCase}},
        {"PN:ALPHABET", {K::Text, 64, nameAlphabet.c_str(), "", "", C::NoCase}},
        {"AS", {K::Text, 4, "01234567890DWMY", "", "", C::UpperCase}},
        {"SS", {K::Decimal, 0, kDigits, "+-", "", C::NoCase}},
        {"SL", {K::Decimal, 0, kDigits, "+-", "", C::NoCase}},
        {"US", {K::Decimal, 0, kDigits, "", "", C::NoCase}},
        {"UL", {K::Decimal, 0, kDigits, "", "", C::NoCase}},
        {"FL", {K::Real, 0, "0123456789.", "+-", "", C::NoCase}},
        {"FD", {K::Real, 0, "0123456789.", "+-", "", C::NoCase}},
        {"AT", {K::Text, 4, "", "", "", C::NoCase}},
        {"DA", {K::Text, 10, "1234567890/", "", "", C::NoCase}},
        {"TM", {K::Text, 8, "1234567890:", "", "", C::NoCase}},
    };
    return table;
}

} // namespace

// While this constructor runs, the applyFormat call inside setFormat reaches CheckText's own empty
// version, because the derived part does not exist yet. An override runs only for setFormat calls
// made later.
CheckText::CheckText(const char* format, int maxLength) {
    m_kind = static_cast<Kind>(0);
    setFormat(format, maxLength);
}

// With UTF-8 the bytes are the text itself and decoding serves only to detect malformed input;
// bytes is filled even when the result is false. For other encodings a character that cannot be
// converted makes the conversion fail.
bool CheckText::toInterfaceBytes(const std::string& text, std::string& bytes) {
    const std::string& encoding = i18n::internalLocale.locale().encoding();
    if (encoding == "UTF-8") {
        std::vector<char32_t> ignored;
        bytes = text;
        return decodeUtf8(text, ignored);
    }
    return platform::convertCodePage(text, "UTF-8", encoding, bytes, platform::Unconvertible::Fail);
}

// For "D-:1,99" the type is 'D', the flags are "-" and the parameter is "1,99": a decimal with an
// optional leading minus, from 1 to 99. Flags and types that are not known are ignored, the latter
// leaving an unrestricted text.
void CheckText::setFormat(const char* format, int maxLength) {
    m_kind = Text;
    m_allowed.clear();
    m_forbidden.clear();
    m_leading.clear();
    m_plus = m_hasMax = m_hasMin = false;
    m_max = m_min = 0;
    m_realMax = m_realMin = 0;
    // The format has no notation for decimal places, so setDecimalPlaces has to be called after
    // setFormat, not before.
    m_decimals = 0;
    m_case = NoCase;
    // A negative length turns into a huge unsigned one (-1 into 4294967295), which no real text
    // reaches; check treats 0 as no limit too.
    m_maxLength = static_cast<std::uint32_t>(maxLength);

    std::string f = format ? format : "";
    // From here on the format has at least one character, which f[0] and substr(1) rely on.
    if (f.empty()) {
        f = "T";
    }
    const char type = f[0];
    const std::size_t colon = f.find(':');
    const std::string flags = f.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
    const bool hasParameter = colon != std::string::npos;
    const std::string parameter = hasParameter ? f.substr(colon + 1) : "";
    bool minus = false;
    for (char c : flags) {
        if (c == '+') {
            m_plus = true;
        } else if (c == '-') {
            minus = true;
        } else if (c == 'u') {
            m_case = UpperCase;
        } else if (c == 'l') {
            m_case = LowerCase;
        }
    }
    const std::string signs = std::string(m_plus ? "+" : "") + (minus ? "-" : "");
    switch (type) {
    case 'T':
        m_allowed = parameter;
        break;
    case 'D':
    case 'H':
    case 'O':
    case 'R':
        m_kind = type == 'D' ? Decimal : type == 'H' ? Hexadecimal : type == 'O' ? Octal : Real;
        m_allowed = type == 'D'   ? kDigits
                    : type == 'H' ? kHexDigits
                    : type == 'O' ? kOctDigits
                                  : "0123456789.";
        m_leading = signs;
        // Among the numeric types only hexadecimal has letters, so only there does a case flag
        // stay in force.
        if (type != 'H') {
            m_case = NoCase;
        }
        if (hasParameter) {
            parseRange(parameter, type);
        }
        break;
    case 'A':
        parseClasses(parameter);
        break;
    case 'V':
        parseRepresentation(parameter);
        break;
    default:
        m_case = NoCase;
        break;
    }
    applyFormat();
}

// A single number is the maximum; two separated by a comma are minimum and maximum. An empty part
// reads as 0, so ",99" gives the range 0 to 99.
void CheckText::parseRange(const std::string& parameter, char type) {
    auto readOne = [&](const std::string& part, std::int32_t& bound, double& realBound) {
        if (type == 'R') {
            realBound = std::strtod(part.c_str(), nullptr);
            return;
        }
        long long v = 0;
        readInteger(part, type == 'H' ? 16 : type == 'O' ? 8 : 10, v);
        // Integer bounds are held in 32 bits; 5000000000 becomes 2147483647 instead of wrapping.
        bound = clampToInt(v);
    };
    const std::size_t comma = parameter.find(',');
    if (comma == std::string::npos) {
        readOne(parameter, m_max, m_realMax);
        m_hasMax = true;
        return;
    }
    readOne(parameter.substr(0, comma), m_min, m_realMin);
    readOne(parameter.substr(comma + 1), m_max, m_realMax);
    m_hasMin = m_hasMax = true;
}

void CheckText::parseClasses(const std::string& parameter) {
    std::size_t start = 0;
    // The last name ends at parameter.size(), which moves start one past it and ends the loop. For
    // "ALP,NUM" start goes 0, 4, 8 against a size of 7.
    while (start <= parameter.size()) {
        std::size_t end = parameter.find(',', start);
        if (end == std::string::npos) {
            end = parameter.size();
        }
        const std::string name = parameter.substr(start, end - start);
        if (name == "ALP") {
            m_allowed += kLetters;
        } else if (name == "NUM") {
            m_allowed += kDigits;
        } else if (name == "KNA") {
            m_allowed += katakanaClass();
        } else if (name == "ASC") {
            // Starts at 1 because a text arrives as a C string and cannot contain a zero
            // character.
            for (int c = 1; c < 128; ++c) {
                m_allowed += static_cast<char>(c);
            }
        } else if (name == "SPC") {
            m_allowed += ' ';
        }
        start = end + 1;
    }
}

// Runs after the flags are read and overrides them: the case rule comes from the table, or is
// NoCase for an unknown name, which otherwise leaves the plain text kind.
void CheckText::parseRepresentation(const std::string& parameter) {
    const auto& table = representations();
    auto it = table.find(parameter);
    if (it == table.end()) {
        m_case = NoCase;
        return;
    }
    const Representation& r = it->second;
    m_kind = r.kind;
    // A row with length 0 keeps the maxLength given to setFormat.
    if (r.maxLength > 0) {
        m_maxLength = static_cast<std::uint32_t>(r.maxLength);
    }
    m_allowed = r.allowed;
    m_leading = r.leading;
    m_forbidden = r.forbidden;
    m_case = r.caseRule;
}

// accepted is emptied before text is copied, so text must not point into that same string.
bool CheckText::check(const char* text, std::string* accepted) const {
    if (accepted) {
        accepted->clear();
    }
    const std::string t = text ? text : "";
    // An empty text passes whatever the format, even one with a minimum. checkCharacters depends
    // on this return, since it looks at the first character without a size test.
    if (t.empty()) {
        return true;
    }
    std::string bytes;
    if (!toInterfaceBytes(t, bytes)) {
        return false;
    }
    if (m_maxLength != 0 && bytes.size() > m_maxLength) {
        return false;
    }
    // These lengths, which count a sign too, keep the value within 32 bits: 999999999 in decimal,
    // FFFFFFF (268435455) in hexadecimal and 7777777777 (1073741823) in octal.
    if ((m_kind == Decimal && bytes.size() > 9) || (m_kind == Hexadecimal && bytes.size() > 7) ||
        (m_kind == Octal && bytes.size() > 10)) {
        return false;
    }
    if (!checkCharacters(t) || !checkValue(t)) {
        return false;
    }
    if (accepted) {
        *accepted = t;
    }
    return true;
}

// A leading character skips both tests below, but only in first place: with "-" as leading and
// digits as allowed, "-5" passes and "5-" does not. A lone "-" passes here and counts as 0 in
// checkValue.
bool CheckText::checkCharacters(const std::string& text) const {
    std::vector<char32_t> chars;
    if (!decodeUtf8(text, chars)) {
        return false;
    }
    std::size_t start = 0;
    if (!m_leading.empty() && chars[0] < 0x80 &&
        m_leading.find(static_cast<char>(chars[0])) != std::string::npos) {
        start = 1;
    }
    for (std::size_t i = start; i < chars.size(); ++i) {
        const std::string ch = utf8Of(chars[i]);
        if (!m_allowed.empty() && !contains(m_allowed, ch)) {
            return false;
        }
        // The 0x80 test must come before the cast, which keeps only the low byte: U+015C would
        // otherwise be taken for the backslash, 0x5C.
        if (!m_forbidden.empty() && chars[i] < 0x80 &&
            m_forbidden.find(static_cast<char>(chars[i])) != std::string::npos) {
            return false;
        }
    }
    return true;
}

// Both bounds are inclusive and count only when their flag is set. The text kind has no value to
// test and passes.
bool CheckText::checkValue(const std::string& text) const {
    if (m_kind == Real) {
        const std::size_t dot = text.find('.');
        if (dot != std::string::npos && text.find('.', dot + 1) != std::string::npos) {
            return false;
        }
        // Zero places means no limit. With 2, "1.25" has 4 - 1 - 1 = 2 places and passes, while
        // "1.255" has 3 and is refused.
        if (m_decimals > 0 && dot != std::string::npos && dot > 0 &&
            text.size() - dot - 1 > static_cast<std::size_t>(m_decimals)) {
            return false;
        }
        const double v = std::strtod(text.c_str(), nullptr);
        return !(m_hasMin && v < m_realMin) && !(m_hasMax && v > m_realMax);
    }
    if (m_kind == Decimal || m_kind == Hexadecimal || m_kind == Octal) {
        long long v = 0;
        if (!readInteger(text, baseOf(m_kind), v)) {
            return false;
        }
        return !(m_hasMin && v < m_min) && !(m_hasMax && v > m_max);
    }
    return true;
}

// Reads the leading number only, so "12abc" gives 12 for a decimal, and a null text or one without
// digits counts as 0. value may be null to test alone, and is left untouched when the result is
// false.
bool CheckText::getValue(const char* text, int* value) const {
    if (m_kind != Decimal && m_kind != Hexadecimal && m_kind != Octal) {
        return false;
    }
    long long v = 0;
    // check's length limits do not apply here, so the number can exceed int and must be tested
    // before the cast below.
    if (!readInteger(text ? text : "", baseOf(m_kind), v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max()) {
        return false;
    }
    if ((m_hasMin && v < m_min) || (m_hasMax && v > m_max)) {
        return false;
    }
    if (value) {
        *value = static_cast<int>(v);
    }
    return true;
}

// Hexadecimal and octal show the bits of a negative value, so -1 in hexadecimal is "FFFFFFFF".
// "%X" writes capitals, which the lower-case rule then changes: 255 becomes "ff". Zero gets no
// plus sign.
std::string CheckText::formatValue(int value) const {
    char buffer[32];
    switch (m_kind) {
    case Decimal:
        std::snprintf(buffer, sizeof buffer, "%d", value);
        break;
    case Hexadecimal:
        std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(value));
        break;
    case Octal:
        std::snprintf(buffer, sizeof buffer, "%o", static_cast<unsigned>(value));
        break;
    default:
        return "";
    }
    std::string out = (m_plus && value > 0 ? "+" : "") + std::string(buffer);
    for (char& c : out) {
        if (m_case == UpperCase) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if (m_case == LowerCase) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}
