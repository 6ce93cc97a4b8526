/*
 * Writes text as SQL string literals by doubling each single quote, since a lone one would end the
 * literal.
 */
#include "platform/db/SqlLiteral.h"

#include <algorithm>

namespace platform::db {

namespace {

void appendDoubledQuotes(std::string& out, std::string_view text) {
    // Room for one extra character per quote: it's needs 5, not 4. The closing quote stringLiteral
    // adds is not counted.
    out.reserve(out.size() + text.size() +
                static_cast<std::size_t>(std::count(text.begin(), text.end(), '\'')));
    for (const char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
}

} // namespace

std::string doubledQuotes(std::string_view text) {
    std::string out;
    appendDoubledQuotes(out, text);
    return out;
}

std::string stringLiteral(std::string_view text) {
    std::string out = "'";
    appendDoubledQuotes(out, text);
    out += '\'';
    return out;
}

} // namespace platform::db
