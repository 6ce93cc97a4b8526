#pragma once

#include "platform/db/Connection.h"

#include <string>

namespace platform::db {

/// Rewrites a Transact-SQL statement so that the dialect runs it with the same meaning:
/// - 'a'+CHAR(95)+'b' literal pieces (and 'a'+'b') become one literal, N'...' a plain literal;
/// - [name] becomes "name" (lower case on PostgreSQL, where unquoted names fold to it);
/// - SELECT TOP n becomes a LIMIT at the end of that SELECT;
/// - CONVERT(int|bigint, x) becomes a CAST; an empty or blank text gives 0 as on SQL Server
///   (SQLite's CAST also reads a text with a leading number, "12a" as 12, where SQL Server and
///   PostgreSQL fail); CONVERT(char|varchar, x[, 120]) a text conversion
///   (style 120: "YYYY-MM-DD hh:mm:ss"; char without a length pads to 30 as SQL Server does);
/// - TRY_CONVERT(float|real|decimal|numeric, x) becomes the number the text x holds, NULL when it
///   holds none or is blank (SQL Server's float reads a blank text as 0), never an error;
/// - CURRENT_TIMESTAMP and GETDATE() give the local date and time;
/// - on PostgreSQL LIKE becomes ILIKE (letters match regardless of case, as on the others), with
///   ESCAPE '' after a literal pattern (no escape character, as on the others);
/// - on PostgreSQL the column types datetime, nvarchar and nchar become timestamp, varchar and
///   char;
/// - CLUSTERED, NONCLUSTERED and ON [PRIMARY] are dropped, and on PostgreSQL so is the ASC or
///   DESC of a key column;
/// - a statement that starts with a procedure name (optionally after EXEC) calls it: CALL on
///   PostgreSQL; on SQLite, which has no procedures, an INSERT of the arguments into a view of
///   that name, whose INSTEAD OF INSERT trigger is the procedure's body.
/// SQL Server and unknown databases get the statement unchanged. "?" markers are kept.
std::string translateTsql(const std::string& sql, Dialect dialect);

/// The statement with the content of every string literal replaced by "?", so that a log
/// line shows its shape and none of its values.
std::string maskSqlLiterals(const std::string& sql);

} // namespace platform::db
