/*
 * Escapes text for a SQL literal in one pass over its UTF-8 characters, switching between text
 * inside the quotes and CHAR() calls outside them.
 */
#include "core/db/SqlEscape.h"

#include <cstring>

#include "platform/os/Utf8.h"

namespace {

bool isSpecial(char c) {
    // strchr also matches the terminating zero, so a zero byte has to be excluded.
    return std::strchr("|_[]^", c) != nullptr && c != '\0';
}

} // namespace

std::string escapeSQLString(const std::string& text, int maxLength, bool wildcards) {
    // The limit counts bytes of the input; the escaped result can be longer.
    const std::string source =
        (maxLength >= 0 && static_cast<size_t>(maxLength) < text.size())
            ? text.substr(0, platform::utf8CutPosition(text, static_cast<size_t>(maxLength)))
            : text;
    std::string out;
    // True while the literal is closed. a_b becomes a'+CHAR(95)+'b, and neighbouring special
    // characters share one closed stretch.
    bool outside = false;
    for (size_t pos = 0; pos < source.size();) {
        const size_t length = platform::utf8CharLength(source, pos);
        const char c = source[pos];
        if (length == 1 && isSpecial(c)) {
            if (!outside) {
                out += '\'';
            }
            out += "+CHAR(" + std::to_string(static_cast<unsigned char>(c)) + ")";
            outside = true;
        } else {
            if (outside) {
                out += "+'";
                outside = false;
            }
            if (length > 1) {
                out.append(source, pos, length);
            } else if (c == '\'') {
                out += "''";
            } else if (wildcards && c == '*') {
                out += '%';
            } else if (wildcards && c == '?') {
                out += '_';
            } else {
                out += c;
            }
        }
        pos += length;
    }
    // Reopens the literal after a trailing special character, so the caller's closing quote has a
    // partner.
    if (outside) {
        out += "+'";
    }
    return out;
}

std::string escapeSQLString(const char* text, int maxLength, bool wildcards) {
    return escapeSQLString(std::string(text != nullptr ? text : ""), maxLength, wildcards);
}
