#pragma once

#include <string>
#include <vector>

namespace platform::db::internal {

/// One lexical piece of a Transact-SQL statement.
struct SqlToken {
    enum Kind {
        Space,        ///< white space
        Comment,      ///< -- to the line end, or /* ... */
        String,       ///< '...' ('' inside), text holds the whole literal with its quotes
        NString,      ///< N'...', a literal of national characters
        Bracketed,    ///< [name] (]] inside)
        DoubleQuoted, ///< "name" ("" inside)
        Word,         ///< keyword or plain name (letters, digits, _ @ # $ and bytes above 127)
        Number,       ///< digits with an optional fraction and exponent
        Symbol        ///< any other single character
    };
    Kind kind;
    std::string text; ///< the bytes as written
};

/// Splits a statement into tokens; joining the texts gives the statement back unchanged. An
/// unterminated literal or name runs to the end.
std::vector<SqlToken> tokenizeSql(const std::string& sql);

/// The value of a '...' or N'...' literal: quotes removed, '' made one quote.
std::string stringLiteralValue(const SqlToken& token);
/// The name inside [...] or "..." with the doubled closing character made single.
std::string quotedNameValue(const SqlToken& token);

/// Whether the byte may belong to a Word token.
bool isWordChar(char c);

/// Case-insensitive ASCII comparison of a word token with a keyword written in capitals.
bool isWord(const SqlToken& token, const char* keyword);

} // namespace platform::db::internal
