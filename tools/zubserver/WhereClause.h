#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Database.h"

namespace zub {

/// A WHERE text that the grammar below does not accept.
class WhereRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Turns a WHERE text as the client's condition builders write it into SQL for the stand-in's
/// tables, with every value bound. The received text is never run: it is parsed against a
/// whitelist and rebuilt from known pieces.
///
///   where     := [ ["AND"] expr { "AND" expr } ]   fragments continue the template's condition;
///                                               key conditions and ID lists start bare
///   expr      := conj { "OR" conj }
///   conj      := unary { "AND" unary }
///   unary     := "NOT" unary | "(" expr ")" | predicate
///   predicate := column ( compare value | ["NOT"] "LIKE" string [ "COLLATE" "Thai_100_bin" ]
///                       | ["NOT"] "IN" "(" value { "," value } ")" | "IS" ["NOT"] "NULL"
///                       | ["NOT"] "IN" "(" "SELECT DISTINCT Exam_ID FROM SeriesInfo WHERE" expr ")" )
///                                               the sub-select's predicates name the series
///                                               columns Modality and BUI
///   compare   := "=" | "!=" | "<>" | "<" | ">" | "<=" | ">="
///   value     := string | number
///   string    := quoted { "+" ( "CHAR" "(" number ")" | quoted ) }     quotes doubled inside
///
/// Keywords are case-insensitive; a column is one of the whitelisted expressions, matched
/// exactly (sub-selects included).
class WhereClause {
public:
    /// Levels of NOT and parentheses a text may nest; the client's condition builders stay far
    /// below it, and deeper texts are refused.
    static constexpr int kMaxNesting = 100;

    /// columns: expression as the client writes it -> SQL expression of the stand-in.
    explicit WhereClause(const std::map<std::string, std::string>& columns) : m_columns(columns) {}

    /// The SQL to append after "WHERE 1=1" (" AND (...)" pieces) and the values to bind, in
    /// order. Throws WhereRefused.
    std::string translate(const std::string& where, std::vector<SqlValue>& values) const;

    /// The column expressions a study condition may name: every column of the database's
    /// tables (a column of a table the query does not join fails in SQLite, never runs), their
    /// common-database names (CP., SI., BI.) and the client's series and image counts.
    static std::map<std::string, std::string> studyColumns(Database& database);

private:
    const std::map<std::string, std::string>& m_columns;
};

} // namespace zub
