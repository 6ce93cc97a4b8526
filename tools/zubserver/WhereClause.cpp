/*
 * Translates a received condition text into SQL in one pass, without building a syntax tree. The
 * parse methods call each other down the grammar and share one cursor; they return the SQL for
 * what they read and append its values to a list, so values and placeholders keep the same order.
 * Column names are replaced by their mapped SQL and operators by fixed text. The first piece that
 * does not fit throws WhereRefused, and the parser is then dropped with its state. The map of
 * allowed columns for study conditions is built here as well.
 */
#include "WhereClause.h"

#include <cctype>
#include <cstdlib>

namespace zub {

namespace {

// The dot counts as part of a word, so BaseInfo.Exam_ID is one word. The cast is needed because
// isalnum is undefined for negative char values.
bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

std::string upper(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

/// Recursive-descent parser over the received text; emits SQL as it recognises pieces.
class Parser {
public:
    Parser(const std::string& text, const std::map<std::string, std::string>& columns,
           std::vector<SqlValue>& values)
        : m_text(text), m_columns(&columns), m_values(values) {}

    // The parentheses keep an OR in the text from widening the condition it is appended to:
    // "CP.P_ID = '7' OR CP.P_ID = '8'" becomes " AND (PatientInfo.Patient_ID = ? OR
    // PatientInfo.Patient_ID = ?)" with 7 and 8 bound. Blank text gives an empty string.
    std::string parseWhere() {
        std::string sql;
        skipSpace();
        // Key conditions and ID lists start with an expression; every later piece with AND.
        if (!atEnd()) {
            acceptKeyword("AND");
            sql += " AND (" + parseExpr() + ")";
            skipSpace();
        }
        // parseExpr stops only where neither AND nor OR follows, so text left over here, such as a
        // stray closing parenthesis, is refused.
        while (!atEnd()) {
            expectKeyword("AND");
            sql += " AND (" + parseExpr() + ")";
            skipSpace();
        }
        return sql;
    }

private:
    [[noreturn]] void refuse(const std::string& what) const {
        throw WhereRefused("condition refused at position " + std::to_string(m_pos) + ": " + what);
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    void skipSpace() {
        while (!atEnd() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

    /// The keyword at the cursor, as a whole word, consumed when it matches.
    bool acceptKeyword(const char* keyword) {
        // Space stays consumed even without a match, but the word does not, so callers can try one
        // keyword after another. Whole words are compared, so ORDER is not taken for OR. The
        // keyword argument must be in upper case, as only the text is converted.
        skipSpace();
        std::size_t end = m_pos;
        while (end < m_text.size() && isWordChar(m_text[end]))
            ++end;
        if (end == m_pos || upper(m_text.substr(m_pos, end - m_pos)) != keyword)
            return false;
        m_pos = end;
        return true;
    }
    void expectKeyword(const char* keyword) {
        if (!acceptKeyword(keyword))
            refuse(std::string("expected ") + keyword);
    }
    // Matches a bare prefix with no word boundary, so a longer symbol must be tried before a
    // shorter one that begins it.
    bool acceptSymbol(const char* symbol) {
        skipSpace();
        const std::string s(symbol);
        if (m_text.compare(m_pos, s.size(), s) != 0)
            return false;
        m_pos += s.size();
        return true;
    }
    void expectSymbol(const char* symbol) {
        if (!acceptSymbol(symbol))
            refuse(std::string("expected ") + symbol);
    }

    // OR joins whole AND chains, which is also SQL's precedence, so the pieces can be emitted in
    // their order without extra parentheses.
    std::string parseExpr() {
        std::string sql = parseConj();
        while (acceptKeyword("OR"))
            sql += " OR " + parseConj();
        return sql;
    }
    std::string parseConj() {
        std::string sql = parseUnary();
        while (acceptKeyword("AND"))
            sql += " AND " + parseUnary();
        return sql;
    }
    std::string parseUnary() {
        if (acceptKeyword("NOT")) {
            // The guard lives until the recursive call returns. NOT covers only the next unary, so
            // in NOT a = 1 AND b = 2 the second comparison is not negated.
            const Nesting nesting(*this);
            return "NOT " + parseUnary();
        }
        skipSpace();
        // A sub-select column also starts with "(": try the whitelist before grouping.
        if (const std::string* column = matchColumn())
            return parsePredicate(*column);
        if (acceptSymbol("(")) {
            const Nesting nesting(*this);
            std::string sql = "(" + parseExpr() + ")";
            expectSymbol(")");
            return sql;
        }
        refuse("unknown column");
    }

    /// One level of NOT or parentheses; the parser recurses per level, so the depth is bounded
    /// before it can exhaust the stack.
    class Nesting {
    public:
        // Level 100 is accepted and level 101 refused. When the constructor throws, the destructor
        // does not run and m_depth stays raised, which is of no consequence once the text is
        // refused.
        explicit Nesting(Parser& parser) : m_parser(parser) {
            if (++m_parser.m_depth > WhereClause::kMaxNesting)
                m_parser.refuse("nested deeper than " + std::to_string(WhereClause::kMaxNesting) + " levels");
        }
        ~Nesting() { --m_parser.m_depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& m_parser;
    };

    // Finds the longest listed expression at the cursor, with case and spacing exact, and moves
    // past it; null means that none fits. The pointer leads into the map itself, so it outlasts a
    // switch of m_columns.
    const std::string* matchColumn() {
        skipSpace();
        const std::string* best = nullptr;
        std::size_t bestLength = 0;
        for (const auto& [expression, sql] : *m_columns) {
            if (expression.size() <= bestLength || m_text.compare(m_pos, expression.size(), expression) != 0)
                continue;
            const std::size_t end = m_pos + expression.size();
            // Keeps a column from matching the start of a longer name: CP.P_NAME does not match in
            // CP.P_NAME_X. An expression that ends in a parenthesis needs no such boundary.
            if (end < m_text.size() && isWordChar(m_text[end]) && isWordChar(expression.back()))
                continue;
            best = &sql;
            bestLength = expression.size();
        }
        if (best)
            m_pos += bestLength;
        return best;
    }

    std::string parsePredicate(const std::string& column) {
        // Two-character operators come first: if < were tried before <=, the text "<= 5" would
        // leave "= 5", which is not a value.
        static const char* const kCompare[] = {"<=", ">=", "!=", "<>", "=", "<", ">"};
        for (const char* op : kCompare)
            if (acceptSymbol(op))
                return column + " " + op + " " + bindValue();
        const bool negated = acceptKeyword("NOT");
        if (acceptKeyword("LIKE")) {
            skipSpace();
            // parseString skips the opening quote without looking at it, so the quote must be
            // checked here.
            if (atEnd() || m_text[m_pos] != '\'')
                refuse("expected a quoted pattern");
            m_values.emplace_back(parseString());
            return column + (negated ? " NOT LIKE ?" : " LIKE ?") + parseCollation();
        }
        if (acceptKeyword("IN")) {
            expectSymbol("(");
            // parseSeriesSelect consumes the closing parenthesis itself, unlike the value list
            // below.
            if (acceptKeyword("SELECT"))
                return column + (negated ? " NOT IN (" : " IN (") + parseSeriesSelect() + ")";
            // At least one value is required, so IN () is refused, while IN (1, 'b') becomes IN
            // (?, ?).
            std::string list = bindValue();
            while (acceptSymbol(","))
                list += ", " + bindValue();
            expectSymbol(")");
            return column + (negated ? " NOT IN (" : " IN (") + list + ")";
        }
        if (negated)
            refuse("expected LIKE or IN");
        if (acceptKeyword("IS")) {
            const bool not_ = acceptKeyword("NOT");
            expectKeyword("NULL");
            return column + (not_ ? " IS NOT NULL" : " IS NULL");
        }
        refuse("expected an operator");
    }

    /// The series sub-select of the client's series-level modality condition, after "SELECT":
    /// "DISTINCT Exam_ID FROM SeriesInfo WHERE" and a condition on the series columns, whose
    /// names it gives bare.
    std::string parseSeriesSelect() {
        // These names are read as keywords and so match in any case, unlike the columns that
        // matchColumn finds.
        for (const char* keyword : {"DISTINCT", "EXAM_ID", "FROM", "SERIESINFO", "WHERE"})
            expectKeyword(keyword);
        static const std::map<std::string, std::string> kSeriesColumns = {{"Modality", "SeriesInfo.Modality"},
                                                                          {"BUI", "SeriesInfo.BUI"}};
        const Nesting nesting(*this);
        const std::map<std::string, std::string>* outer = m_columns;
        // Study columns are refused inside the sub-select. The outer map must be back before the
        // rest of the outer condition is read.
        m_columns = &kSeriesColumns;
        std::string condition = parseExpr();
        m_columns = outer;
        expectSymbol(")");
        return "SELECT DISTINCT SeriesInfo.Exam_ID FROM SeriesInfo WHERE " + condition;
    }

    /// An optional binary collation after a pattern (the client's Thai name search); the
    /// stand-in compares bytes, as that collation does.
    std::string parseCollation() {
        if (!acceptKeyword("COLLATE"))
            return std::string();
        if (!acceptKeyword("THAI_100_BIN"))
            refuse("unknown collation");
        return " COLLATE BINARY";
    }

    // The quote decides the type that is bound: '5' goes in as text, 5 as a number.
    std::string bindValue() {
        skipSpace();
        if (!atEnd() && m_text[m_pos] == '\'') {
            m_values.emplace_back(parseString());
        } else {
            m_values.emplace_back(parseNumber());
        }
        return "?";
    }

    // The cursor must stand on the opening quote. A doubled quote yields one quote and reading
    // goes on, so 'a''b' gives a'b.
    std::string parseQuoted() {
        ++m_pos; // opening quote
        std::string value;
        for (;;) {
            if (atEnd())
                refuse("unterminated text");
            const char c = m_text[m_pos++];
            if (c != '\'') {
                value += c;
            } else if (!atEnd() && m_text[m_pos] == '\'') {
                value += '\'';
                ++m_pos;
            } else {
                return value;
            }
        }
    }

    // Joins the parts here instead of in SQL, so 'a' + CHAR(9) + 'b' becomes a single bound value
    // of three characters.
    std::string parseString() {
        std::string value = parseQuoted();
        while (acceptSymbol("+")) {
            skipSpace();
            if (!atEnd() && m_text[m_pos] == '\'') {
                value += parseQuoted();
            } else if (acceptKeyword("CHAR")) {
                expectSymbol("(");
                const SqlValue code = parseNumber();
                expectSymbol(")");
                const auto* number = std::get_if<long long>(&code);
                // A real number such as 65.0 is not held as long long and is refused too. The
                // range leaves out the null character and keeps a code to one ASCII byte.
                if (!number || *number < 1 || *number > 127)
                    refuse("CHAR code out of range");
                value += static_cast<char>(*number);
            } else {
                refuse("expected text after +");
            }
        }
        return value;
    }

    // Finds the extent of the number first and converts it afterwards. A dot or an exponent makes
    // it a double, otherwise it is a long long.
    SqlValue parseNumber() {
        skipSpace();
        const std::size_t start = m_pos;
        if (!atEnd() && (m_text[m_pos] == '-' || m_text[m_pos] == '+'))
            ++m_pos;
        bool digits = false;
        bool real = false;
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                digits = true;
            } else if (c == '.' || c == 'e' || c == 'E') {
                real = true;
                // The sign of an exponent is stepped over together with the e, because a sign
                // elsewhere ends the scan: 1e-5 is read whole, 1-5 only up to the 1.
                if ((c == 'e' || c == 'E') && m_pos + 1 < m_text.size() &&
                    (m_text[m_pos + 1] == '-' || m_text[m_pos + 1] == '+'))
                    ++m_pos;
            } else {
                break;
            }
            ++m_pos;
        }
        if (!digits || (m_pos < m_text.size() && isWordChar(m_text[m_pos])))
            refuse("expected a value");
        const std::string number = m_text.substr(start, m_pos - start);
        char* end = nullptr;
        if (real) {
            const double value = std::strtod(number.c_str(), &end);
            // The scan lets repeated dots through, but strtod stops at the second: 1.2.3 leaves
            // ".3" unread and is refused.
            if (*end)
                refuse("bad number");
            return value;
        }
        const long long value = std::strtoll(number.c_str(), &end, 10);
        if (*end)
            refuse("bad number");
        return value;
    }

    const std::string& m_text;
    /// The columns a predicate may name here: the caller's, or a sub-select's while in one.
    const std::map<std::string, std::string>* m_columns;
    std::vector<SqlValue>& m_values;
    // Must not pass the end of the text, since std::string::compare throws for a start beyond it.
    std::size_t m_pos = 0;
    int m_depth = 0;
};

} // namespace

// Values reach the caller's list only after the whole text is accepted, so a refusal leaves that
// list unchanged. They go behind the values already there.
std::string WhereClause::translate(const std::string& where, std::vector<SqlValue>& values) const {
    std::vector<SqlValue> bound;
    Parser parser(where, m_columns, bound);
    std::string sql = parser.parseWhere();
    values.insert(values.end(), bound.begin(), bound.end());
    return sql;
}

std::map<std::string, std::string> WhereClause::studyColumns(Database& database) {
    std::map<std::string, std::string> map;
    for (const std::string& column : database.qualifiedColumns())
        map.emplace(column, column);
    // The shared schema's names of the common-database mode.
    static const std::pair<const char*, const char*> kCommonNames[] = {
        {"CP.P_ID", "PatientInfo.Patient_ID"},
        {"CP.P_NAME", "PatientInfo.Patient_Name"},
        {"CP.P_NAME_KANA", "PatientInfo.Patient_Kana"},
        {"CP.P_NAME_ALPHA", "PatientInfo.Patient_Alphabet"},
        {"CP.P_BIRTH_DATE", "PatientInfo.Patient_Birth_Date"},
        {"CP.P_SEX", "PatientInfo.Patient_Sex"},
    };
    for (const auto& [name, column] : kCommonNames)
        map.emplace(name, column);
    // Swaps the table name for the short prefix, so StudyInfo.Exam_ID can also be named
    // SI.Exam_ID. The rfind from position 0 is a test for a prefix.
    for (const auto& [prefix, table] : {std::pair{"SI.", "StudyInfo."}, std::pair{"BI.", "BaseInfo."}})
        for (const std::string& column : database.qualifiedColumns())
            if (column.rfind(table, 0) == 0)
                map.emplace(prefix + column.substr(std::string(table).size()), column);
    // The client's counts of a study's series and images, as its condition builders write them.
    map.emplace("( SELECT COUNT(Exam_ID) FROM SeriesInfo WHERE BaseInfo.Exam_ID = SeriesInfo.Exam_ID )",
                "(SELECT COUNT(*) FROM SeriesInfo WHERE SeriesInfo.Exam_ID = BaseInfo.Exam_ID)");
    // The spacing of these keys matters: written otherwise, the parenthesis would open a group and
    // SELECT would be refused as an unknown column.
    map.emplace("( SELECT COUNT(Exam_ID) FROM ImageInfo WHERE BaseInfo.Exam_ID = ImageInfo.Exam_ID )",
                "(SELECT COUNT(*) FROM ImageInfo WHERE ImageInfo.Exam_ID = BaseInfo.Exam_ID)");
    return map;
}

} // namespace zub
