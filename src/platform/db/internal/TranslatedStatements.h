#pragma once

#include "platform/db/ColumnNames.h"
#include "platform/db/Connection.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace platform::db::internal {

/// A statement as the connection runs it: its text in the dialect and the names it writes,
/// which the result reads when the driver reports its columns.
struct TranslatedStatement {
    std::string text;
    std::shared_ptr<StatementNames> names;
};

/// The statements a connection has translated, by their Transact-SQL text: a search that runs
/// again (a refresh, a repeated lookup) is neither translated nor read for its names again.
/// The translation depends only on the text and the dialect. Bounded in entries and bytes;
/// when full it starts afresh. Not locked, as the connection is not.
class TranslatedStatements {
public:
    /// The statement for the dialect, translated on first use.
    std::shared_ptr<const TranslatedStatement> get(const std::string& tsql, Dialect dialect);
    /// Forgets every statement (a new connection may speak another dialect).
    void clear();

    static constexpr std::size_t kMaxEntries = 64;
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

private:
    std::unordered_map<std::string, std::shared_ptr<const TranslatedStatement>> m_byText;
    Dialect m_dialect = Dialect::Other;
    std::size_t m_bytes = 0;
};

} // namespace platform::db::internal
