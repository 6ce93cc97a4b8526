/*
 * Converts text between UTF-8 and the server's code page, and tells which code pages allow several
 * texts to be converted in one go. On the way out, recodeFormText walks a request body and
 * converts each run of non-ASCII text as a unit, whether percent-encoded or raw. On the way in,
 * textFromServer converts only what is not plain ASCII. No state is kept between calls.
 */
#include "server/ServerText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "core/text/TextUtil.h"
#include "platform/os/CodePage.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/// The byte of "%XY" at position i when it is one of 0x80 or above, else -1.
int escapedHighByte(const std::string& text, std::size_t i) {
    if (i + 2 >= text.size() || text[i] != '%')
        return -1;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0)
        return -1;
    const int value = high * 16 + low;
    // An escape below 0x80 is ASCII and must stay as written: "%26" gives 0x26 and so -1, and the
    // encoded "&" is copied through still encoded.
    return value >= 0x80 ? value : -1;
}

} // namespace

std::string recodeFormText(const std::string& text, const std::string& codePage) {
    if (codePage.empty() || codePage == "UTF-8")
        return text;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::string run;
        if (escapedHighByte(text, i) >= 0) {
            // Adjacent escapes are gathered first because one UTF-8 character spans several of
            // them. For CP932, "%E3%81%82" gives the bytes E3 81 82, a single character, which
            // becomes 82 A0 and is then encoded again.
            while (i < text.size()) {
                const int byte = escapedHighByte(text, i);
                if (byte < 0)
                    break;
                run += static_cast<char>(byte);
                i += 3;
            }
            // Encoded as the client encodes values, so the wire carries what it would have
            // carried had the text been in the code page from the start.
            out += util::urlEncode(util::utf8ToAnsi(run, codePage));
        } else if (static_cast<unsigned char>(text[i]) >= 0x80) {
            while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80)
                run += text[i++];
            out += util::utf8ToAnsi(run, codePage);
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string textFromServer(const std::string& bytes, const std::string& codePage) {
    if (isPlainAscii(bytes))
        return bytes;
    return util::ansiToUtf8(bytes, codePage);
}

bool isPlainAscii(std::string_view bytes) {
    return platform::isAscii(bytes);
}

bool joinsTextsWithZeroBytes(const std::string& codePage) {
    std::string name;
    // Spellings are levelled before the look-up: "Shift_JIS" becomes "SHIFTJIS" and "iso-8859-1"
    // becomes "ISO88591".
    for (char c : codePage)
        if (c != '-' && c != '_')
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kNames[] = {"UTF8",   "CP932",   "SHIFTJIS", "SJIS",    "EUCJP", "CP936",
                                         "GBK",    "GB18030", "CP949",    "EUCKR",   "CP950", "BIG5",
                                         "TIS620", "CP874",   "ASCII",    "USASCII", "LATIN1"};
    if (std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames))
        return true;
    // At least one digit must follow the prefix, and nothing but digits: "CP1252" passes with "2"
    // left over, while "CP125" alone does not.
    const auto numbered = [&name](const char* prefix) {
        const std::size_t length = std::char_traits<char>::length(prefix);
        return name.size() > length && name.compare(0, length, prefix) == 0 &&
               std::all_of(name.begin() + static_cast<std::ptrdiff_t>(length), name.end(),
                           [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    };
    return numbered("CP125") || numbered("WINDOWS125") || numbered("ISO8859");
}
