/*
 * Cuts a Transact-SQL statement into contiguous pieces and gets the plain value back out of quoted
 * ones. tokenizeSql walks the text from left to right: scan looks at one or two characters to pick
 * the kind, and the end it returns is where the next token starts. Tokens keep their quotes and
 * doubled characters, so decoding is a separate step through stringLiteralValue or
 * quotedNameValue. No state is kept between calls.
 */
#include "platform/db/internal/SqlTokenizer.h"

#include <cstring>

namespace platform::db::internal {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// End of a quoted piece that starts at pos with the opening character; a doubled closing
// character stays inside.
size_t quotedEnd(const std::string& sql, size_t pos, char close) {
    // With 'a''b' the quote at index 2 is followed by another, so both are skipped and the one at
    // index 5 closes: the result is 6, one past it.
    size_t i = pos + 1;
    while (i < sql.size()) {
        if (sql[i] == close) {
            if (i + 1 < sql.size() && sql[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

size_t numberEnd(const std::string& sql, size_t i) {
    while (i < sql.size() && isDigit(sql[i])) {
        ++i;
    }
    if (i < sql.size() && sql[i] == '.') {
        ++i;
        while (i < sql.size() && isDigit(sql[i])) {
            ++i;
        }
    }
    // An exponent counts only when a digit follows, directly or after a sign: 1.5e-3 is one
    // number, while 1e gives the number 1 and then the word e.
    if (i + 1 < sql.size() && (sql[i] == 'e' || sql[i] == 'E') &&
        (isDigit(sql[i + 1]) ||
         ((sql[i + 1] == '+' || sql[i + 1] == '-') && i + 2 < sql.size() && isDigit(sql[i + 2])))) {
        i += 2;
        while (i < sql.size() && isDigit(sql[i])) {
            ++i;
        }
    }
    return i;
}

// Kind and end of the token that starts at pos.
std::pair<SqlToken::Kind, size_t> scan(const std::string& sql, size_t pos) {
    const char c = sql[pos];
    // At the last byte n is '\0', which matches none of the two-character openings below.
    const char n = pos + 1 < sql.size() ? sql[pos + 1] : '\0';
    if (isSpace(c)) {
        size_t i = pos;
        while (i < sql.size() && isSpace(sql[i])) {
            ++i;
        }
        return {SqlToken::Space, i};
    }
    if (c == '-' && n == '-') {
        // The line break is left out of the comment and starts the next Space token.
        const size_t eol = sql.find('\n', pos);
        return {SqlToken::Comment, eol == std::string::npos ? sql.size() : eol};
    }
    if (c == '/' && n == '*') {
        const size_t end = sql.find("*/", pos + 2);
        return {SqlToken::Comment, end == std::string::npos ? sql.size() : end + 2};
    }
    if (c == '\'') {
        return {SqlToken::String, quotedEnd(sql, pos, '\'')};
    }
    // Must come before the word test, which would otherwise take the N as a name and leave a plain
    // literal behind it.
    if ((c == 'N' || c == 'n') && n == '\'') {
        return {SqlToken::NString, quotedEnd(sql, pos + 1, '\'')};
    }
    if (c == '[') {
        return {SqlToken::Bracketed, quotedEnd(sql, pos, ']')};
    }
    if (c == '"') {
        return {SqlToken::DoubleQuoted, quotedEnd(sql, pos, '"')};
    }
    // Also before the word test, since isWordChar accepts digits. A sign is not part of the
    // number: -5 gives a Symbol and a Number.
    if (isDigit(c) || (c == '.' && isDigit(n))) {
        return {SqlToken::Number, numberEnd(sql, pos)};
    }
    if (isWordChar(c)) {
        size_t i = pos;
        while (i < sql.size() && isWordChar(sql[i])) {
            ++i;
        }
        return {SqlToken::Word, i};
    }
    return {SqlToken::Symbol, pos + 1};
}

std::string unquote(const std::string& body, char close) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        out += body[i];
        if (body[i] == close && i + 1 < body.size() && body[i + 1] == close) {
            // Skips the second of a pair, so a''b becomes a'b.
            ++i;
        }
    }
    return out;
}

// The text between the opening and the closing character of a quoted token (the closing one
// may be missing when the statement ended inside it).
std::string inner(const std::string& text, size_t open, char close) {
    const size_t begin = open + 1;
    size_t end = text.size();
    // The end > begin condition keeps a lone opening quote from being taken for its own closing
    // one; the value is then empty.
    if (end > begin && text[end - 1] == close) {
        --end;
    }
    return end > begin ? text.substr(begin, end - begin) : std::string();
}

} // namespace

std::vector<SqlToken> tokenizeSql(const std::string& sql) {
    std::vector<SqlToken> tokens;
    size_t pos = 0;
    while (pos < sql.size()) {
        const auto [kind, end] = scan(sql, pos);
        tokens.push_back({kind, sql.substr(pos, end - pos)});
        // Each branch of scan consumes at least one byte, so the loop ends.
        pos = end;
    }
    return tokens;
}

std::string stringLiteralValue(const SqlToken& token) {
    // The N prefix moves the opening quote to index 1.
    const size_t open = token.kind == SqlToken::NString ? 1 : 0;
    return unquote(inner(token.text, open, '\''), '\'');
}

std::string quotedNameValue(const SqlToken& token) {
    const char close = token.kind == SqlToken::Bracketed ? ']' : '"';
    return unquote(inner(token.text, 0, close), close);
}

bool isWordChar(char c) {
    // Where char is signed, bytes from 0x80 up are negative; the cast lets the comparison see
    // them, which keeps UTF-8 names in one token.
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '@' ||
           c == '#' || c == '$' || u >= 0x80;
}

bool isWord(const SqlToken& token, const char* keyword) {
    // Equal lengths are what make indexing keyword by the token's positions valid below.
    if (token.kind != SqlToken::Word || token.text.size() != std::strlen(keyword)) {
        return false;
    }
    for (size_t i = 0; i < token.text.size(); ++i) {
        char c = token.text[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != keyword[i]) {
            return false;
        }
    }
    return true;
}

} // namespace platform::db::internal
