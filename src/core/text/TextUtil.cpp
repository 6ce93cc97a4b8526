/*
 * Converts, cuts, trims, compares, escapes and copies UTF-8 text, keeping no state between calls.
 * The conversions, string and buffer forms alike, go through one function that yields an empty
 * text on failure. The tokenizers share one cutter that steps whole characters with
 * platform::utf8CharLength, as the command line parser and the character search do, so a delimiter
 * is not found inside another character. Version comparison builds on that cutter and the strict
 * number reader. XML escaping and file name cleaning go byte by byte, which is enough because what
 * they replace is ASCII.
 */
#include "core/text/TextUtil.h"

#include "core/text/Numbers.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/os/Utf8.h"

namespace util {
namespace {

// An empty name means the internal code page, so callers may pass an unset setting.
bool isInternal(std::string_view codePage) {
    return codePage.empty() || codePage == platform::kInternalCodePage;
}

std::string convertOrEmpty(std::string_view text, std::string_view from, std::string_view to) {
    // With nothing to convert, the text still passes through the repair of malformed bytes, so the
    // result can differ from the input.
    if (isInternal(from) && isInternal(to)) {
        return platform::sanitizeUtf8(text);
    }
    // An empty name is replaced by the internal one here, so the converter is given a real name on
    // both sides.
    auto converted =
        platform::convertCodePage(text, std::string(isInternal(from) ? platform::kInternalCodePage : from),
                                  std::string(isInternal(to) ? platform::kInternalCodePage : to));
    return converted ? std::move(*converted) : std::string();
}

// length is both input and output. For 5 converted bytes, a null destination sets it to 6, a
// capacity of 4 fails and sets it to 6, and a capacity of 5 succeeds with length 5 and no
// terminator. A conversion that fails counts as an empty text, so it is reported as a success of 0
// bytes.
bool convertIntoBuffer(const char* source, char* destination, std::size_t& length, std::string_view from,
                       std::string_view to) {
    // Must come before the conversion, since a string_view cannot be built from a null pointer.
    if (source == nullptr) {
        length = 0;
        return false;
    }
    const std::string converted = convertOrEmpty(source, from, to);
    if (destination == nullptr) {
        length = converted.size() + 1;
        return true;
    }
    if (converted.size() > length) {
        length = converted.size() + 1;
        return false;
    }
    std::memcpy(destination, converted.data(), converted.size());
    length = converted.size();
    return true;
}

// The characters of a delimiter set, each a whole UTF-8 character of the set's text.
class DelimiterSet {
public:
    // The stored views point into the caller's delimiter text, which must outlive the set.
    explicit DelimiterSet(std::string_view delimiters) {
        for (std::size_t pos = 0; pos < delimiters.size();) {
            const std::size_t length = platform::utf8CharLength(delimiters, pos);
            m_chars.push_back(delimiters.substr(pos, length));
            pos += length;
        }
    }

    bool matches(std::string_view text, std::size_t pos, std::size_t length) const {
        const std::string_view character = text.substr(pos, length);
        return std::find(m_chars.begin(), m_chars.end(), character) != m_chars.end();
    }

private:
    std::vector<std::string_view> m_chars;
};

// Walks the text once and closes a token at each delimiter character. "a,,b" cut at "," gives "a",
// "", "b" with keepEmpty and "a", "b" without.
std::vector<std::string> cutAtCharacters(std::string_view text, std::string_view delimiters, bool keepEmpty) {
    std::vector<std::string> tokens;
    if (text.empty()) {
        return tokens;
    }
    const DelimiterSet set(delimiters);
    std::size_t start = 0;
    // Captures start by reference, so it has to run before start moves past the delimiter.
    const auto take = [&](std::size_t end) {
        if (keepEmpty || end > start) {
            tokens.emplace_back(text.substr(start, end - start));
        }
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = platform::utf8CharLength(text, pos);
        if (set.matches(text, pos, length)) {
            take(pos);
            start = pos + length;
        }
        pos += length;
    }
    // The rest after the last delimiter is a token too: with keepEmpty, "a," gives "a" and "".
    take(text.size());
    return tokens;
}

// The minimum of three characters leaves a bare pair of quotes as it is, so an empty quoted
// argument arrives as two quote characters.
void removeEnclosingQuotes(std::string& token) {
    if (token.size() >= 3 && token.front() == '"' && token.back() == '"') {
        token = token.substr(1, token.size() - 2);
    }
}

// A version component: empty is 0; otherwise an optional sign and digits only, within int.
bool versionComponent(const std::vector<std::string>& parts, std::size_t index, long long& value) {
    value = 0;
    if (index >= parts.size() || parts[index].empty()) {
        return true;
    }
    // Reading into an int bounds each component, so the difference of two of them fits a long long
    // when versions are compared.
    int component = 0;
    if (!readWholeNumber(parts[index], component)) {
        return false;
    }
    value = component;
    return true;
}

} // namespace

std::string ansiToUtf8(const std::string& text, std::string_view codePage) {
    return convertOrEmpty(text, codePage, platform::kInternalCodePage);
}

std::string utf8ToAnsi(const std::string& text, std::string_view codePage) {
    return convertOrEmpty(text, platform::kInternalCodePage, codePage);
}

bool ansiToUtf8(const char* source, char* destination, std::size_t& length, std::string_view codePage) {
    return convertIntoBuffer(source, destination, length, codePage, platform::kInternalCodePage);
}

bool utf8ToAnsi(const char* source, char* destination, std::size_t& length, std::string_view codePage) {
    return convertIntoBuffer(source, destination, length, platform::kInternalCodePage, codePage);
}

void split(std::vector<std::string>& tokens, const std::string& text, const std::string& delimiter) {
    // Cleared before text is read, so neither text nor delimiter may be an element of tokens.
    tokens.clear();
    if (text.empty()) {
        return;
    }
    // An empty delimiter would be found at start again and again without advancing, and the loop
    // would not end.
    if (delimiter.empty()) {
        tokens.push_back(text);
        return;
    }
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find(delimiter, start)) != std::string::npos;) {
        tokens.push_back(text.substr(start, pos - start));
        start = pos + delimiter.size();
    }
    tokens.push_back(text.substr(start));
}

std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters) {
    return cutAtCharacters(text, delimiters, true);
}

std::vector<std::string> tokenizeNoEmpty(const std::string& text, const std::string& delimiters) {
    return cutAtCharacters(text, delimiters, false);
}

std::vector<std::string> tokenizeMultibyte(const char* text, const char* delimiters) {
    // A null delimiter text becomes an empty set, which leaves the whole text as one token.
    return cutAtCharacters(text != nullptr ? text : "", delimiters != nullptr ? delimiters : "", false);
}

// Quotes stay in the token while it is collected and are stripped only when it ends, so quotes
// inside an entry survive: a"b c"d stays one entry with both quotes. An unclosed quote takes the
// rest of the line, blanks included.
void parseCommandLine(std::vector<std::string>& args, const char* commandLine) {
    args.clear();
    if (commandLine == nullptr) {
        return;
    }
    const std::string_view line(commandLine);
    std::string token;
    bool inQuotes = false;
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t length = platform::utf8CharLength(line, pos);
        const char c = line[pos];
        if (length > 1) {
            token.append(line, pos, length); // a whole character never changes the quote state
        } else if (inQuotes) {
            token += c;
            inQuotes = c != '"';
        } else if (c == ' ') {
            removeEnclosingQuotes(token);
            args.push_back(std::move(token));
            // A moved-from string has an unspecified value; clearing it makes the next entry start
            // empty.
            token.clear();
        } else {
            token += c;
            inQuotes = c == '"';
        }
        pos += length;
    }
    removeEnclosingQuotes(token);
    // This test drops the empty rest after a trailing blank, while an empty entry between two
    // blanks has already been added above.
    if (!token.empty()) {
        args.push_back(std::move(token));
    }
}

std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    // A character other than a blank exists at this point, so the second search cannot return
    // npos.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The result is a view into the argument's storage and is valid only as long as that is.
std::string_view trimBlanksAndTabs(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string trimRight(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::unique_ptr<char[]> newTrimmedCopy(const char* text) {
    const std::string trimmed = trimRight(text != nullptr ? text : "");
    auto copy = std::make_unique<char[]>(trimmed.size() + 1);
    // The extra byte copies the terminator that c_str() guarantees.
    std::memcpy(copy.get(), trimmed.c_str(), trimmed.size() + 1);
    return copy;
}

std::string join(const std::vector<std::string>& elements, const std::string& separator) {
    std::string joined;
    for (const auto& element : elements) {
        // The test looks at the text so far, not at the index: "", "a", "", "b" joined with ","
        // gives "a,,b".
        if (!joined.empty()) {
            joined += separator;
        }
        joined += element;
    }
    return joined;
}

bool contains(const std::vector<std::string>& elements, const std::string& text) {
    return std::find(elements.begin(), elements.end(), text) != elements.end();
}

bool contains(const std::vector<std::string>& elements, const char* text) {
    return text != nullptr && contains(elements, std::string(text));
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // compare stops at the end of a shorter text, which then counts as unequal, so no length check
    // is needed.
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool isHttpUrl(const std::string& text) {
    // rfind with position 0 tries only the beginning of the text, where find would search all of
    // it.
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

std::size_t findMultibyteChar(const std::string& text, const std::string& character, std::size_t start) {
    if (start == std::string::npos) {
        start = 0;
    }
    if (character.empty() || start >= text.size()) {
        return std::string::npos;
    }
    // A character text that begins a multibyte character without finishing it matches nothing.
    const std::size_t length = platform::utf8CharLength(character, 0);
    const auto first = static_cast<unsigned char>(character[0]);
    // 0xC2 to 0xF4 are the lead bytes of multibyte characters; a length of 1 for one of them means
    // its trail bytes are missing or wrong.
    if (length == 1 && first >= 0xC2 && first <= 0xF4) {
        return std::string::npos;
    }
    // Only the first character of the argument is searched for; anything after it is ignored.
    const std::string_view wanted(character.data(), length);
    // Whole steps hold only if start lies on a character boundary, so callers should pass a
    // position where a character begins.
    for (std::size_t pos = start; pos < text.size();) {
        const std::size_t step = platform::utf8CharLength(text, pos);
        if (step == length && std::string_view(text).substr(pos, step) == wanted) {
            return pos;
        }
        pos += step;
    }
    return std::string::npos;
}

// With one decimal, 1.25 becomes 12.5: digit 4 adds 0.5 and gives 1.3, digit 9 adds nothing and
// gives 1.2. floor goes down for negative values too, so -1.25 with digit 9 gives -1.3.
double roundOff(double value, int decimals, int digit) {
    const double factor = std::pow(10.0, decimals);
    return std::floor(value * factor + (9 - digit) * 0.1) / factor;
}

std::string formatSignificant(double value, int digits) {
    // Zero and values below DBL_EPSILON keep this 1, because log10(0) is minus infinity and cannot
    // be cast to int.
    int integerDigits = 1;
    // A value that is not finite has no magnitude to count: it prints as inf or nan.
    if (std::isfinite(value) && std::fabs(value) >= DBL_EPSILON) {
        // 12345 has log10 of about 4.09, so 5 digits. 0.0123 has about -1.91, truncated to -1, so
        // 0; with digits 3 that leaves three decimals, "0.012".
        integerDigits = static_cast<int>(std::trunc(std::log10(std::fabs(value)))) + 1;
    }
    // Exponent notation has one digit before the point, hence digits - 1 decimals: 12345 with 3
    // gives "1.23e+04".
    if (digits < integerDigits) {
        return formatDouble(value, 'e', std::max(digits - 1, 0));
    }
    return formatDouble(value, 'f', digits - integerDigits);
}

int compareVersion(const std::string& first, const std::string& second, const std::string& delimiters) {
    const auto a = tokenize(first, delimiters);
    const auto b = tokenize(second, delimiters);
    // The shorter version is padded with zeros up to the longer one, so "1.2" equals "1.2.0".
    // Components compare as numbers, which puts "1.10" after "1.9".
    const std::size_t count = std::max(a.size(), b.size());
    // Every component is read before any is compared: one that is no number makes the
    // versions incomparable, whatever the components before it say.
    std::vector<long long> left(count);
    std::vector<long long> right(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!versionComponent(a, i, left[i]) || !versionComponent(b, i, right[i])) {
            return 0;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (left[i] != right[i]) {
            // The difference of two ints may not fit one; its sign is what callers read.
            return static_cast<int>(std::clamp(left[i] - right[i], static_cast<long long>(INT_MIN),
                                               static_cast<long long>(INT_MAX)));
        }
    }
    return 0;
}

std::string zeroPad(const char* text, int minLength) {
    std::string padded = text != nullptr ? text : "";
    // The sign is checked before the cast, since a negative length would turn into a huge size.
    // Zeros go before any sign: "-5" padded to 4 gives "00-5".
    if (minLength > 0 && padded.size() < static_cast<std::size_t>(minLength)) {
        padded.insert(0, static_cast<std::size_t>(minLength) - padded.size(), '0');
    }
    return padded;
}

std::string urlEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        // A plain char may be signed, and a byte from 0x80 up would then give a negative index
        // into kHex.
        const auto byte = static_cast<unsigned char>(c);
        // strchr also finds the terminator of its set, so the zero byte is excluded first and ends
        // up as "%00".
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            (c != 0 && std::strchr("@-_*.", c) != nullptr)) {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            // A multibyte character is written byte by byte: C3 A9 becomes "%C3%A9". A literal
            // plus becomes "%2B", which keeps it apart from an encoded blank.
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

// An ampersand is escaped wherever it stands, so text that is already escaped must not be passed
// again.
std::string xmlEscape(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The unsigned byte keeps the bytes of multibyte characters, 0x80 and up, from counting as
        // control characters.
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) {
            continue;
        }
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string xmlEscape(const char* text) {
    return xmlEscape(std::string(text != nullptr ? text : ""));
}

bool safeCopy(char* destination, const char* source, std::size_t length) {
    if (destination == nullptr) {
        return false;
    }
    // Four bytes beyond the limit show whether a character straddles it.
    const std::size_t probe = length > SIZE_MAX - 4 ? SIZE_MAX : length + 4;
    const std::string_view text(source != nullptr ? source : "",
                                source != nullptr ? strnlen(source, probe) : 0);
    if (text.size() < length) {
        // Bytes after the terminator keep their old content here, unlike in the cut case below,
        // which zero-fills.
        std::memcpy(destination, text.data(), text.size());
        destination[text.size()] = '\0';
        return true;
    }
    // Never leave the first bytes of a character at the end of the copy.
    const std::size_t kept = platform::utf8CutPosition(text, length);
    std::memcpy(destination, text.data(), kept);
    // Fills index kept up to and including length, so the copy is terminated. With length 4 and
    // "abc" followed by a two-byte character, kept is 3 and indexes 3 and 4 become 0.
    std::memset(destination + kept, 0, length - kept + 1);
    return false;
}

std::string toSafeFileName(const std::string& text, char replacement) {
    // For an empty or all-blank text the search gives npos, and npos + 1 wraps to 0, so the name
    // is empty.
    std::string name = text.substr(0, text.find_last_not_of(' ') + 1);
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F ||
            std::string_view("\\/:,;*?\"<>|").find(c) != std::string_view::npos)
            c = replacement;
    }
    return name;
}

} // namespace util
