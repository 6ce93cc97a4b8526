/*
 * Turns a SQL script into a list of statements in stages: the file is read whole, CR LF becomes
 * LF, block comments go, the text is cut at semicolons and each piece loses its blank lines.
 * Comments go before the cutting, because a semicolon or apostrophe in one would otherwise end a
 * statement or upset the quote count. Both later stages recognise string literals by parity: an
 * odd number of apostrophes so far means the position lies inside one.
 */
#include "localdb/SQLParser.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// A doubled apostrophe, the escape inside a literal, counts as two and leaves the parity as it
// was.
long quoteCount(const std::string& text, size_t begin, size_t end) {
    return std::count(text.begin() + static_cast<long>(begin), text.begin() + static_cast<long>(end), '\'');
}

bool hasContent(const std::string& text, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') {
            return true;
        }
    }
    return false;
}

// Text mode: CR LF arrives as LF.
std::string withoutCarriageReturns(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A CR without an LF behind it stays, so CR CR LF becomes CR LF.
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
            out += bytes[i];
        }
    }
    return out;
}

} // namespace

std::vector<std::string> SQLParser::parseFile(const char* folder, const char* fileName) {
    const std::string path =
        std::string(folder != nullptr ? folder : "") + (fileName != nullptr ? fileName : "");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw SQLParseException(std::string("SQL File read error: ") + (fileName != nullptr ? fileName : ""));
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return splitStatements(removeBlockComments(withoutCarriageReturns(bytes)));
}

std::string SQLParser::removeBlockComments(const std::string& text) {
    std::string out;
    size_t copy = 0;
    for (;;) {
        const size_t open = text.find("/*", copy);
        if (open == std::string::npos) {
            out.append(text, copy, std::string::npos);
            return out;
        }
        out.append(text, copy, open - copy);
        // Starting two characters on keeps the star of the opening mark from also closing the
        // comment. Comments do not nest: the first closing mark ends this one.
        const size_t close = text.find("*/", open + 2);
        if (close == std::string::npos) {
            return out;
        }
        copy = close + 2;
    }
}

std::vector<std::string> SQLParser::splitStatements(const std::string& text) {
    std::vector<std::string> statements;
    size_t start = 0;
    size_t search = 0;
    // The quotes from the segment start up to search, counted once as the search moves on.
    long quotes = 0;
    for (;;) {
        const size_t semicolon = text.find(';', search);
        if (semicolon == std::string::npos) {
            // The last statement needs no semicolon. After an unclosed literal, everything from
            // the start of its statement arrives here as one piece.
            const std::string last = removeBlankLines(text.substr(start));
            if (!last.empty()) {
                statements.push_back(last);
            }
            return statements;
        }
        // In "A 'x;y'; B" the first semicolon finds one quote and is passed over; the second
        // brings the count to two and ends the statement "A 'x;y'".
        quotes += quoteCount(text, search, semicolon);
        if (quotes % 2 != 0) {
            search = semicolon + 1; // inside a string literal
            continue;
        }
        const std::string statement = removeBlankLines(text.substr(start, semicolon - start));
        if (!statement.empty()) {
            statements.push_back(statement);
        }
        start = search = semicolon + 1;
        quotes = 0;
    }
}

std::string SQLParser::removeBlankLines(const std::string& statement) {
    std::string out;
    size_t lineStart = 0;
    size_t search = 0;
    long quotes = 0; // from the line start up to search
    for (;;) {
        const size_t lf = statement.find('\n', search);
        if (lf == std::string::npos) {
            break;
        }
        quotes += quoteCount(statement, search, lf);
        if (quotes % 2 != 0) {
            search = lf + 1; // a line break inside a string literal
            continue;
        }
        // The range runs over several lines when a literal does, so blank lines within the literal
        // are copied along with it.
        if (hasContent(statement, lineStart, lf)) {
            out.append(statement, lineStart, lf - lineStart);
            out += '\n';
        }
        lineStart = search = lf + 1;
        quotes = 0;
    }
    if (hasContent(statement, lineStart, statement.size())) {
        out.append(statement, lineStart, std::string::npos);
    }
    return out;
}
