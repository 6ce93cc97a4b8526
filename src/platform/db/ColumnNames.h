#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::db {

/// Column names of the connected databases' tables as their schema spells them. PostgreSQL
/// reports the names of unquoted columns in lower case; a result column is reported in the
/// spelling registered here (or written in the statement) instead, so that readers keyed by
/// name agree on every database. The list must last as long as the program (a table of its
/// own): its names are filed at the first lookup, so that a run that reads no result files none.
void registerColumnNames(const std::vector<std::string>& names);

/// The names a statement writes, read once (and only when asked) for all the columns of its
/// result.
class StatementNames {
public:
    explicit StatementNames(std::string statement) : m_statement(std::move(statement)) {}

    /// The spelling of a reported name: a word of the statement equal to it regardless of
    /// case, else a registered name, else the name as reported.
    std::string spelled(const std::string& reported);
    /// Whether the statement gives the reported name as an alias ("AS name").
    bool isAlias(const std::string& reported);

private:
    void read();

    std::string m_statement;
    bool m_read = false;
    std::optional<bool> m_mentionsAs; ///< whether the word AS stands in the text, once looked at
    std::unordered_map<std::string, std::string> m_words; ///< lower case to the first spelling
    std::unordered_set<std::string> m_aliases;            ///< in lower case
};

} // namespace platform::db
