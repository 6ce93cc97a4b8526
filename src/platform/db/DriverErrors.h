#pragma once

#include "platform/db/Connection.h"

#include <string>

namespace platform::db {

/// SQL Server's native error numbers for the conditions that callers tell apart.
namespace native {
constexpr long LockTimeout = 1222;    ///< lock request time-out period exceeded
constexpr long DuplicateIndex = 2601; ///< duplicate key row in a unique index
constexpr long DuplicateKey = 2627;   ///< violation of a primary key or unique constraint
constexpr long Deadlock = 1205;       ///< chosen as deadlock victim
} // namespace native

/// The native error number SQL Server would report for a diagnostic of another database, so
/// that callers test one set of numbers: a busy or locked SQLite database and PostgreSQL's
/// lock_not_available become a lock time-out, a unique violation a duplicate key, a deadlock a
/// deadlock. Other numbers are returned unchanged.
long sqlServerNative(Dialect dialect, const std::string& state, long native, const std::string& message);

/// Splits a driver message into its leading bracketed origin ("[unixODBC][Driver]") and the
/// text after it.
void splitOrigin(const std::string& text, std::string& origin, std::string& message);

} // namespace platform::db
