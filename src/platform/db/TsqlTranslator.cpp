#include "platform/db/TsqlTranslator.h"

#include "platform/db/SqlLiteral.h"
#include "platform/db/internal/SqlTokenizer.h"

#include <charconv>
#include <initializer_list>

namespace platform::db {

namespace {

using internal::isWord;
using internal::SqlToken;
using Tokens = std::vector<SqlToken>;

bool isBlank(const SqlToken& t) {
    return t.kind == SqlToken::Space || t.kind == SqlToken::Comment;
}
bool isSymbol(const SqlToken& t, char c) {
    return t.kind == SqlToken::Symbol && t.text[0] == c;
}
bool isLiteral(const SqlToken& t) {
    return t.kind == SqlToken::String || t.kind == SqlToken::NString;
}

// Index of the first token at or after i that is not space or comment, or tokens.size().
size_t nextSignificant(const Tokens& tokens, size_t i) {
    while (i < tokens.size() && isBlank(tokens[i])) {
        ++i;
    }
    return i;
}

bool wordAt(const Tokens& tokens, size_t i, const char* keyword) {
    return i < tokens.size() && isWord(tokens[i], keyword);
}
bool symbolAt(const Tokens& tokens, size_t i, char c) {
    return i < tokens.size() && isSymbol(tokens[i], c);
}

// Index of the ")" that closes the "(" at open, or tokens.size().
size_t matchingParen(const Tokens& tokens, size_t open) {
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i) {
        if (isSymbol(tokens[i], '(')) {
            ++depth;
        } else if (isSymbol(tokens[i], ')') && --depth == 0) {
            return i;
        }
    }
    return tokens.size();
}

std::string join(const Tokens& tokens, size_t begin, size_t end) {
    std::string out;
    for (size_t i = begin; i < end && i < tokens.size(); ++i) {
        out += tokens[i].text;
    }
    return out;
}

std::string tsqlTranslatorTrimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string::npos) {
        return {};
    }
    const size_t e = s.find_last_not_of(" \t\r\n\v\f");
    return s.substr(b, e - b + 1);
}

void replaceRange(Tokens& tokens, size_t begin, size_t end, const std::string& text) {
    Tokens fresh = internal::tokenizeSql(text);
    tokens.erase(tokens.begin() + static_cast<long>(begin), tokens.begin() + static_cast<long>(end));
    tokens.insert(tokens.begin() + static_cast<long>(begin), fresh.begin(), fresh.end());
}

// A number token of whole digits that fits an int. Anything else (a fraction, an exponent, a
// value beyond int) is no such number, and the call around it stays as written.
bool readInt(const std::string& digits, int& value) {
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// The character of a CHAR(n) piece at i, with the index of its ")"; 0 when there is none.
char charPiece(const Tokens& tokens, size_t i, size_t& close) {
    if (!wordAt(tokens, i, "CHAR")) {
        return 0;
    }
    const size_t open = nextSignificant(tokens, i + 1);
    const size_t num = nextSignificant(tokens, open + 1);
    close = nextSignificant(tokens, num + 1);
    if (!symbolAt(tokens, open, '(') || num >= tokens.size() || !symbolAt(tokens, close, ')')) {
        return 0;
    }
    int code = 0;
    if (tokens[num].kind != SqlToken::Number || !readInt(tokens[num].text, code)) {
        return 0;
    }
    return code >= 1 && code <= 127 ? static_cast<char>(code) : 0;
}

// 'a'+CHAR(95)+CHAR(91)+'b' -> 'a_[b': the pieces escapeSQLString writes for special
// characters, joined into one literal ("+" on texts is concatenation in SQL Server only).
void foldCharPieces(Tokens& tokens) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!isLiteral(tokens[i])) {
            continue;
        }
        std::string value = internal::stringLiteralValue(tokens[i]);
        size_t last = i;
        for (;;) {
            const size_t plus = nextSignificant(tokens, last + 1);
            const size_t piece = nextSignificant(tokens, plus + 1);
            if (!symbolAt(tokens, plus, '+') || piece >= tokens.size()) {
                break;
            }
            size_t close = 0;
            if (isLiteral(tokens[piece])) {
                value += internal::stringLiteralValue(tokens[piece]);
                last = piece;
            } else if (const char c = charPiece(tokens, piece, close)) {
                value += c;
                last = close;
            } else {
                break;
            }
        }
        if (last != i) {
            tokens.erase(tokens.begin() + static_cast<long>(i) + 1,
                         tokens.begin() + static_cast<long>(last) + 1);
            tokens[i] = {SqlToken::String, stringLiteral(value)};
        }
    }
}

// Column types that PostgreSQL names differently.
void postgresTypes(Tokens& tokens) {
    for (auto& t : tokens) {
        if (isWord(t, "DATETIME")) {
            t.text = "timestamp";
        } else if (isWord(t, "NVARCHAR")) {
            t.text = "varchar";
        } else if (isWord(t, "NCHAR")) {
            t.text = "char";
        }
    }
}

void plainLiterals(Tokens& tokens) {
    for (auto& t : tokens) {
        if (t.kind == SqlToken::NString) {
            t = {SqlToken::String, stringLiteral(internal::stringLiteralValue(t))};
        }
    }
}

// "ON [PRIMARY]" (file group), CLUSTERED and NONCLUSTERED mean nothing outside SQL Server.
void dropStorageClauses(Tokens& tokens) {
    for (size_t i = tokens.size(); i-- > 0;) {
        if (isWord(tokens[i], "CLUSTERED") || isWord(tokens[i], "NONCLUSTERED")) {
            const size_t begin = (i > 0 && tokens[i - 1].kind == SqlToken::Space) ? i - 1 : i;
            tokens.erase(tokens.begin() + static_cast<long>(begin),
                         tokens.begin() + static_cast<long>(i) + 1);
            continue;
        }
        if (!isWord(tokens[i], "ON")) {
            continue;
        }
        const size_t group = nextSignificant(tokens, i + 1);
        if (group < tokens.size() && tokens[group].kind == SqlToken::Bracketed &&
            isWord({SqlToken::Word, internal::quotedNameValue(tokens[group])}, "PRIMARY")) {
            size_t begin = i;
            while (begin > 0 && tokens[begin - 1].kind == SqlToken::Space) {
                --begin;
            }
            tokens.erase(tokens.begin() + static_cast<long>(begin),
                         tokens.begin() + static_cast<long>(group) + 1);
        }
    }
}

// PostgreSQL takes no sort order in the column list of PRIMARY KEY (...) or UNIQUE (...).
void dropKeyColumnOrder(Tokens& tokens) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        size_t open = tokens.size();
        if (isWord(tokens[i], "PRIMARY")) {
            const size_t key = nextSignificant(tokens, i + 1);
            if (wordAt(tokens, key, "KEY")) {
                open = nextSignificant(tokens, key + 1);
            }
        } else if (isWord(tokens[i], "UNIQUE")) {
            open = nextSignificant(tokens, i + 1);
        }
        if (!symbolAt(tokens, open, '(')) {
            continue;
        }
        const size_t close = matchingParen(tokens, open);
        for (size_t j = close; j-- > open + 1;) {
            if (isWord(tokens[j], "ASC") || isWord(tokens[j], "DESC")) {
                size_t begin = j;
                while (begin > open + 1 && tokens[begin - 1].kind == SqlToken::Space) {
                    --begin;
                }
                tokens.erase(tokens.begin() + static_cast<long>(begin),
                             tokens.begin() + static_cast<long>(j) + 1);
            }
        }
    }
}

bool startsStatement(const SqlToken& t) {
    static const char* const kKeywords[] = {
        "SELECT",   "INSERT",    "UPDATE",  "DELETE",     "CREATE",   "DROP",    "ALTER",     "WITH",
        "SET",      "DECLARE",   "BEGIN",   "COMMIT",     "ROLLBACK", "SAVE",    "SAVEPOINT", "RELEASE",
        "TRUNCATE", "GRANT",     "REVOKE",  "DENY",       "MERGE",    "IF",      "WHILE",     "PRINT",
        "USE",      "VALUES",    "EXPLAIN", "PRAGMA",     "VACUUM",   "ANALYZE", "REINDEX",   "ATTACH",
        "DETACH",   "CALL",      "SHOW",    "LOCK",       "REPLACE",  "COPY",    "DO",        "RETURN",
        "GO",       "RAISERROR", "THROW",   "CHECKPOINT", "DBCC",     "BACKUP",  "RESTORE",   "KILL",
        "OPEN",     "CLOSE",     "FETCH",   "DEALLOCATE", "END",      "COMMENT", "REFRESH",   "DISCARD",
        "RESET"};
    for (const char* k : kKeywords) {
        if (isWord(t, k)) {
            return true;
        }
    }
    return false;
}

// "name arg, arg" or "EXEC name arg, arg": a call of a procedure of the database.
void callProcedure(Tokens& tokens, Dialect dialect) {
    size_t first = nextSignificant(tokens, 0);
    if (first >= tokens.size()) {
        return;
    }
    size_t nameBegin = first;
    if (isWord(tokens[first], "EXEC") || isWord(tokens[first], "EXECUTE")) {
        nameBegin = nextSignificant(tokens, first + 1);
    } else if (tokens[first].kind != SqlToken::Word || startsStatement(tokens[first])) {
        return;
    }
    // The name may be qualified: owner.name
    size_t nameEnd = nameBegin;
    while (nameEnd < tokens.size() &&
           (tokens[nameEnd].kind == SqlToken::Word || tokens[nameEnd].kind == SqlToken::Bracketed ||
            tokens[nameEnd].kind == SqlToken::DoubleQuoted || isSymbol(tokens[nameEnd], '.'))) {
        ++nameEnd;
    }
    if (nameEnd == nameBegin) {
        return;
    }
    size_t argsEnd = tokens.size();
    while (argsEnd > nameEnd && (isBlank(tokens[argsEnd - 1]) || isSymbol(tokens[argsEnd - 1], ';'))) {
        --argsEnd;
    }
    const std::string name = join(tokens, nameBegin, nameEnd);
    const std::string args = tsqlTranslatorTrimmed(join(tokens, nameEnd, argsEnd));
    std::string call;
    if (dialect == Dialect::PostgreSQL) {
        call = "CALL " + name + "(" + args + ")";
    } else {
        call = args.empty() ? "INSERT INTO " + name + " DEFAULT VALUES"
                            : "INSERT INTO " + name + " VALUES (" + args + ")";
    }
    replaceRange(tokens, first, argsEnd, call);
}

// Splits the tokens between "(" at open and ")" at close at the commas of that level.
std::vector<std::string> arguments(const Tokens& tokens, size_t open, size_t close) {
    std::vector<std::string> args(1);
    int depth = 0;
    for (size_t i = open + 1; i < close; ++i) {
        if (isSymbol(tokens[i], '(')) {
            ++depth;
        } else if (isSymbol(tokens[i], ')')) {
            --depth;
        } else if (depth == 0 && isSymbol(tokens[i], ',')) {
            args.emplace_back();
            continue;
        }
        args.back() += tokens[i].text;
    }
    for (auto& a : args) {
        a = tsqlTranslatorTrimmed(a);
    }
    return args;
}

// The text form of CONVERT(char|varchar..., expr[, style]), or "" when not translatable.
std::string convertToText(const std::string& type, const std::string& expr, const std::string& style,
                          Dialect dialect) {
    const Tokens typeTokens = internal::tokenizeSql(type);
    const bool fixed = isWord(typeTokens[0], "CHAR") || isWord(typeTokens[0], "NCHAR");
    int width = fixed ? 30 : 0; // SQL Server's char without a length holds 30 characters
    const size_t open = nextSignificant(typeTokens, 1);
    if (symbolAt(typeTokens, open, '(')) {
        const size_t num = nextSignificant(typeTokens, open + 1);
        if (num >= typeTokens.size() || typeTokens[num].kind != SqlToken::Number ||
            !readInt(typeTokens[num].text, width)) {
            return {};
        }
        width = fixed ? width : 0;
    }
    std::string text;
    if (style.empty()) {
        text =
            dialect == Dialect::PostgreSQL ? "CAST(" + expr + " AS VARCHAR)" : "CAST(" + expr + " AS TEXT)";
    } else if (style == "120") {
        text = dialect == Dialect::PostgreSQL ? "to_char(" + expr + ", 'YYYY-MM-DD HH24:MI:SS')"
                                              : "strftime('%Y-%m-%d %H:%M:%S', " + expr + ")";
    } else {
        return {};
    }
    if (width <= 0) {
        return text;
    }
    const std::string w = std::to_string(width);
    return dialect == Dialect::PostgreSQL ? "rpad(" + text + ", " + w + ")"
                                          : "substr(" + text + " || printf('%" + w + "s', ''), 1, " + w + ")";
}

// CONVERT(int, x): SQL Server reads an empty or blank text as 0, and so does SQLite's CAST (which
// also reads "12a" as 12); PostgreSQL's CAST refuses the empty text, so it gets 0 for it here.
// A text that is no number still fails there, as on SQL Server.
std::string integerCast(const std::string& expr, const char* type, Dialect dialect) {
    const std::string cast = "CAST(" + expr + " AS " + type + ")";
    if (dialect != Dialect::PostgreSQL) {
        return cast;
    }
    return "CASE WHEN btrim(CAST(" + expr + " AS TEXT)) = '' THEN 0 ELSE " + cast + " END";
}

// TRY_CONVERT(float|real|decimal|numeric, x): the number a text holds, or NULL for a text that is
// none (and for a blank text, which SQL Server's float reads as 0), never an error. SQLite applies
// its numeric affinity only to a well-formed number (blanks around it allowed), so a text equal to
// its own numeric cast is one. PostgreSQL checks the form first; NUMERIC takes any such text (a
// three-digit exponent at most) where DOUBLE PRECISION would fail beyond 1e308.
std::string tryNumber(const std::string& expr, Dialect dialect) {
    if (dialect != Dialect::PostgreSQL) {
        return "CASE WHEN " + expr + " = CAST(" + expr + " AS NUMERIC) THEN CAST(" + expr + " AS REAL) END";
    }
    const std::string text = "btrim(CAST(" + expr + " AS TEXT))";
    return "CASE WHEN length(" + text + ") < 1000 AND " + text +
           " ~ '^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9][0-9]?[0-9]?)?$' THEN CAST(" + text +
           " AS NUMERIC) END";
}

bool isApproximateOrDecimal(const SqlToken& type) {
    return isWord(type, "FLOAT") || isWord(type, "REAL") || isWord(type, "DECIMAL") ||
           isWord(type, "NUMERIC");
}

void tryConvertCalls(Tokens& tokens, Dialect dialect) {
    for (size_t i = tokens.size(); i-- > 0;) {
        if (!isWord(tokens[i], "TRY_CONVERT")) {
            continue;
        }
        const size_t open = nextSignificant(tokens, i + 1);
        const size_t close = symbolAt(tokens, open, '(') ? matchingParen(tokens, open) : tokens.size();
        if (close >= tokens.size()) {
            continue;
        }
        const auto args = arguments(tokens, open, close);
        if (args.size() != 2 || args[0].empty() || args[1].empty() ||
            !isApproximateOrDecimal(internal::tokenizeSql(args[0])[0])) {
            continue;
        }
        replaceRange(tokens, i, close + 1, tryNumber(args[1], dialect));
    }
}

void convertCalls(Tokens& tokens, Dialect dialect) {
    for (size_t i = tokens.size(); i-- > 0;) {
        if (!isWord(tokens[i], "CONVERT")) {
            continue;
        }
        const size_t open = nextSignificant(tokens, i + 1);
        if (!symbolAt(tokens, open, '(')) {
            continue;
        }
        const size_t close = matchingParen(tokens, open);
        if (close >= tokens.size()) {
            continue;
        }
        const auto args = arguments(tokens, open, close);
        if (args.size() < 2 || args.size() > 3 || args[0].empty()) {
            continue;
        }
        const Tokens type = internal::tokenizeSql(args[0]);
        const std::string style = args.size() == 3 ? args[2] : "";
        std::string text;
        if (isWord(type[0], "INT") || isWord(type[0], "INTEGER")) {
            text = integerCast(args[1], "INTEGER", dialect);
        } else if (isWord(type[0], "BIGINT")) {
            text = integerCast(args[1], "BIGINT", dialect);
        } else if (isWord(type[0], "SMALLINT")) {
            text = "CAST(" + args[1] + " AS SMALLINT)";
        } else if (isWord(type[0], "CHAR") || isWord(type[0], "VARCHAR") || isWord(type[0], "NCHAR") ||
                   isWord(type[0], "NVARCHAR")) {
            text = convertToText(args[0], args[1], style, dialect);
        }
        if (!text.empty()) {
            replaceRange(tokens, i, close + 1, text);
        }
    }
}

void currentTimestamp(Tokens& tokens, Dialect dialect) {
    const std::string now =
        dialect == Dialect::PostgreSQL ? "LOCALTIMESTAMP" : "datetime('now', 'localtime')";
    for (size_t i = tokens.size(); i-- > 0;) {
        if (isWord(tokens[i], "CURRENT_TIMESTAMP")) {
            replaceRange(tokens, i, i + 1, now);
        } else if (isWord(tokens[i], "GETDATE")) {
            const size_t open = nextSignificant(tokens, i + 1);
            const size_t close = nextSignificant(tokens, open + 1);
            if (symbolAt(tokens, open, '(') && symbolAt(tokens, close, ')')) {
                replaceRange(tokens, i, close + 1, now);
            }
        }
    }
}

// Index where the SELECT at i ends: the ")" closing its level, a ";" or the end.
size_t selectEnd(const Tokens& tokens, size_t i) {
    int depth = 0;
    for (size_t j = i + 1; j < tokens.size(); ++j) {
        if (isSymbol(tokens[j], '(')) {
            ++depth;
        } else if (isSymbol(tokens[j], ')')) {
            if (--depth < 0) {
                return j;
            }
        } else if (depth == 0 && isSymbol(tokens[j], ';')) {
            return j;
        }
    }
    return tokens.size();
}

void topToLimit(Tokens& tokens) {
    for (size_t i = tokens.size(); i-- > 0;) {
        if (!isWord(tokens[i], "SELECT")) {
            continue;
        }
        size_t top = nextSignificant(tokens, i + 1);
        if (wordAt(tokens, top, "DISTINCT") || wordAt(tokens, top, "ALL")) {
            top = nextSignificant(tokens, top + 1);
        }
        if (!wordAt(tokens, top, "TOP")) {
            continue;
        }
        size_t count = nextSignificant(tokens, top + 1);
        size_t last = count;
        if (symbolAt(tokens, count, '(')) {
            count = nextSignificant(tokens, count + 1);
            last = nextSignificant(tokens, count + 1);
            if (!symbolAt(tokens, last, ')')) {
                continue;
            }
        }
        if (count >= tokens.size() || tokens[count].kind != SqlToken::Number) {
            continue;
        }
        const size_t after = nextSignificant(tokens, last + 1);
        if (wordAt(tokens, after, "PERCENT") || wordAt(tokens, after, "WITH")) {
            continue; // no plain LIMIT has that meaning
        }
        const std::string limit = " LIMIT " + tokens[count].text;
        size_t end = selectEnd(tokens, last);
        while (end > last + 1 && tokens[end - 1].kind == SqlToken::Space) {
            --end;
        }
        tokens.insert(tokens.begin() + static_cast<long>(end), {SqlToken::Word, limit});
        tokens.erase(tokens.begin() + static_cast<long>(top), tokens.begin() + static_cast<long>(after));
    }
}

std::string tsqlTranslatorLowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// LIKE on PostgreSQL: ILIKE, so that letters match regardless of case as on SQL Server and
// SQLite, and without an escape character (PostgreSQL's default is the backslash, SQL Server
// and SQLite have none) when the pattern is a literal.
void likeOperators(Tokens& tokens) {
    for (size_t i = tokens.size(); i-- > 0;) {
        if (!isWord(tokens[i], "LIKE")) {
            continue;
        }
        const size_t pattern = nextSignificant(tokens, i + 1);
        if (pattern < tokens.size() && isLiteral(tokens[pattern]) &&
            !wordAt(tokens, nextSignificant(tokens, pattern + 1), "ESCAPE")) {
            tokens.insert(tokens.begin() + static_cast<long>(pattern) + 1, {{SqlToken::Space, " "},
                                                                            {SqlToken::Word, "ESCAPE"},
                                                                            {SqlToken::Space, " "},
                                                                            {SqlToken::String, "''"}});
        }
        tokens[i] = {SqlToken::Word, "ILIKE"};
    }
}

// SQL Server's unseparated date-time literal, "YYYYMMDD hh:mm:ss" with up to three fraction
// digits, in SQLite's form "YYYY-MM-DD hh:mm:ss[.fff]"; "" for any other value.
std::string isoDateTime(const std::string& value) {
    static const char kShape[] = "99999999 99:99:99";
    const size_t base = sizeof kShape - 1;
    if (value.size() < base || value.size() == base + 1 || value.size() > base + 4) {
        return {};
    }
    for (size_t i = 0; i < value.size(); ++i) {
        const char want = i < base ? kShape[i] : (i == base ? '.' : '9');
        const bool digit = value[i] >= '0' && value[i] <= '9';
        if (want == '9' ? !digit : value[i] != want) {
            return {};
        }
    }
    return value.substr(0, 4) + "-" + value.substr(4, 2) + "-" + value.substr(6);
}

// The index before i that holds no space or comment, or tokens.size() when there is none.
size_t previousSignificant(const Tokens& tokens, size_t i) {
    while (i-- > 0) {
        if (!isBlank(tokens[i])) {
            return i;
        }
    }
    return tokens.size();
}

// Whether the significant token at i is the end of <, <=, > or >= (never <> or !<).
bool endsRangeOperator(const Tokens& tokens, size_t i) {
    if (i >= tokens.size()) {
        return false;
    }
    const bool before = i > 0 && (isSymbol(tokens[i - 1], '<') || isSymbol(tokens[i - 1], '>') ||
                                  isSymbol(tokens[i - 1], '!'));
    if (isSymbol(tokens[i], '=')) {
        return i > 0 && (isSymbol(tokens[i - 1], '<') || isSymbol(tokens[i - 1], '>'));
    }
    return (isSymbol(tokens[i], '<') || isSymbol(tokens[i], '>')) && !before;
}

// Whether the literal at i is a bound of a range: after <, <=, >, >= or BETWEEN, after the AND of
// a BETWEEN, or before <, <=, >, >=.
bool isRangeBound(const Tokens& tokens, size_t i) {
    const size_t before = previousSignificant(tokens, i);
    if (endsRangeOperator(tokens, before) || wordAt(tokens, before, "BETWEEN")) {
        return true;
    }
    if (wordAt(tokens, before, "AND")) {
        const size_t low = previousSignificant(tokens, before);
        return low < tokens.size() && isLiteral(tokens[low]) &&
               wordAt(tokens, previousSignificant(tokens, low), "BETWEEN");
    }
    size_t after = nextSignificant(tokens, i + 1);
    if (symbolAt(tokens, after, '<') || symbolAt(tokens, after, '>')) {
        const size_t second = after + 1;
        if (symbolAt(tokens, second, '=')) {
            after = second;
        }
        return endsRangeOperator(tokens, after) && !symbolAt(tokens, after + 1, '>');
    }
    return false;
}

// SQLite keeps date-times as "YYYY-MM-DD hh:mm:ss" text (its date functions write that form), so
// a SQL Server date-time literal bounding a range there would compare as text of another shape
// and find nothing: it takes SQLite's form. Only range bounds are rewritten; an equality with
// such a text keeps its value.
void sqliteDateTimeLiterals(Tokens& tokens) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != SqlToken::String || !isRangeBound(tokens, i)) {
            continue;
        }
        const std::string iso = isoDateTime(internal::stringLiteralValue(tokens[i]));
        if (!iso.empty()) {
            tokens[i].text = stringLiteral(iso);
        }
    }
}

void bracketedNames(Tokens& tokens, Dialect dialect) {
    for (auto& t : tokens) {
        if (t.kind != SqlToken::Bracketed) {
            continue;
        }
        std::string name = internal::quotedNameValue(t);
        if (dialect == Dialect::PostgreSQL) {
            name = tsqlTranslatorLowerAscii(name);
        }
        std::string quoted = "\"";
        for (char c : name) {
            quoted += c;
            if (c == '"') {
                quoted += '"';
            }
        }
        t = {SqlToken::DoubleQuoted, quoted + "\""};
    }
}

} // namespace

std::string translateTsql(const std::string& sql, Dialect dialect) {
    if (dialect != Dialect::SQLite && dialect != Dialect::PostgreSQL) {
        return sql;
    }
    Tokens tokens = internal::tokenizeSql(sql);
    foldCharPieces(tokens);
    plainLiterals(tokens);
    dropStorageClauses(tokens);
    if (dialect == Dialect::PostgreSQL) {
        dropKeyColumnOrder(tokens);
    }
    callProcedure(tokens, dialect);
    convertCalls(tokens, dialect);
    tryConvertCalls(tokens, dialect);
    if (dialect == Dialect::PostgreSQL) {
        postgresTypes(tokens);
        likeOperators(tokens);
    }
    if (dialect == Dialect::SQLite) {
        sqliteDateTimeLiterals(tokens);
    }
    currentTimestamp(tokens, dialect);
    topToLimit(tokens);
    bracketedNames(tokens, dialect);
    return join(tokens, 0, tokens.size());
}

std::string maskSqlLiterals(const std::string& sql) {
    std::string out;
    for (const auto& t : internal::tokenizeSql(sql)) {
        if (t.kind == SqlToken::String) {
            out += "'?'";
        } else if (t.kind == SqlToken::NString) {
            out += "N'?'";
        } else {
            out += t.text;
        }
    }
    return out;
}

} // namespace platform::db
