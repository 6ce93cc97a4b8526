#include "platform/db/internal/TranslatedStatements.h"

#include "platform/db/TsqlTranslator.h"

namespace platform::db::internal {

std::shared_ptr<TranslatedStatement> TranslatedStatements::get(const std::string& tsql, Dialect dialect) {
    if (dialect != m_dialect) {
        clear();
        m_dialect = dialect;
    }
    if (const auto found = m_byText.find(tsql); found != m_byText.end()) {
        return found->second;
    }
    auto made = std::make_shared<TranslatedStatement>();
    made->text = translateTsql(tsql, dialect);
    made->names = std::make_shared<StatementNames>(tsql);
    // The key and the names each hold the Transact-SQL text.
    const std::size_t bytes = 2 * tsql.size() + made->text.size();
    if (m_byText.size() >= kMaxEntries || m_bytes + bytes > kMaxBytes) {
        clear();
    }
    // A statement larger than the whole room is not kept.
    if (bytes <= kMaxBytes) {
        m_bytes += bytes;
        m_byText.emplace(tsql, made);
    }
    return made;
}

void TranslatedStatements::forgetColumns() {
    for (auto& entry : m_byText) {
        entry.second->columns.reset();
    }
}

void TranslatedStatements::clear() {
    m_byText.clear();
    m_bytes = 0;
}

} // namespace platform::db::internal
