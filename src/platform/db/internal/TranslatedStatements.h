#pragma once

#include "platform/db/ColumnNames.h"
#include "platform/db/Connection.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::db::internal {

/// A statement as the connection runs it: its text in the dialect and the names it writes,
/// which the result reads when the driver reports its columns.
struct TranslatedStatement {
    std::string text;
    std::shared_ptr<StatementNames> names;
    /// The result columns as the driver described them at the first run, names as reported:
    /// a run again asks the driver only for their number.
    std::optional<std::vector<ColumnInfo>> columns;
};

/// The statements a connection has translated, by their Transact-SQL text: a search that runs
/// again (a refresh, a repeated lookup) is neither translated nor read for its names again.
/// The translation depends only on the text and the dialect; the result columns also on the
/// schema, so they are forgotten when it may have changed. Bounded in entries and bytes; when
/// full it starts afresh. Not locked, as the connection is not.
class TranslatedStatements {
public:
    /// The statement for the dialect, translated on first use.
    std::shared_ptr<TranslatedStatement> get(const std::string& tsql, Dialect dialect);
    /// Forgets every statement (a new connection may speak another dialect).
    void clear();
    /// Forgets the result columns of every statement (another database, or a changed schema).
    void forgetColumns();

    static constexpr std::size_t kMaxEntries = 64;
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

private:
    std::unordered_map<std::string, std::shared_ptr<TranslatedStatement>> m_byText;
    Dialect m_dialect = Dialect::Other;
    std::size_t m_bytes = 0;
};

} // namespace platform::db::internal
