#pragma once

// The checks a statement goes through in the T-SQL translator and the literal masker.

#include <cstdint>
#include <string>

#include "platform/db/TsqlTranslator.h"

namespace fuzzharness {

/// 0 when every invariant held; otherwise the number of the one broken. The first byte chooses
/// the dialect; the rest is the statement.
inline int runTsqlInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    using platform::db::Dialect;
    const Dialect dialects[] = {Dialect::SqlServer, Dialect::SQLite, Dialect::PostgreSQL, Dialect::Other};
    const Dialect dialect = dialects[data[0] % 4];
    const std::string sql(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string translated = platform::db::translateTsql(sql, dialect);
    if ((dialect == Dialect::SqlServer || dialect == Dialect::Other) && translated != sql) {
        return 1; // SQL Server and unknown databases get the statement as it is
    }
    const std::string masked = platform::db::maskSqlLiterals(translated);
    if (platform::db::maskSqlLiterals(masked) != masked) {
        return 2; // a masked statement has nothing left to mask
    }
    return 0;
}

} // namespace fuzzharness
