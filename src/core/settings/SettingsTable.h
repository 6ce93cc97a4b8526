#pragma once

// The settings table: one row per key with the section name, the key and the raw value as
// text, keyed by section and key. Its statements, shared by the two settings stores. Table
// names come from the calling code; they are checked and written as quoted names, and every
// section, key and value travels as a bound parameter.

#include <cstddef>
#include <string>

class DBAccess;
class DBResultReader;

namespace settingstable {

/// Column widths in bytes. Longer texts are refused, never cut.
constexpr std::size_t kSectionWidth = 512;
constexpr std::size_t kKeyWidth = 256;
constexpr std::size_t kValueWidth = 4096;

/// True for a plain name: a letter or "_" first, then letters, digits and "_", at most 60
/// bytes (so that the key's name "PK_" + table fits every database).
bool isValidTableName(const char* table);

/// isValidTableName, with a line in the stores' log when it is not.
bool acceptTableName(const char* table);
/// Logs a failure about the table in the stores' log (IniFile::setLogger), if any.
void logTableError(const std::string& table, const std::string& text);

/// Feeds the rows of the table to the reader; false (with a log line) for a missing database,
/// a table name that is not plain, or a failed query.
bool readTable(DBAccess* db, const char* table, bool orderBySection, DBResultReader& reader);

/// "SELECT iniSection, iniKey, iniValue FROM [table]", ordered by section when asked.
std::string selectStatement(const std::string& table, bool orderBySection);
std::string createStatement(const std::string& table);
/// DELETE of a section's rows; one parameter, the section.
std::string deleteStatement(const std::string& table);
/// INSERT of one row; three parameters, section, key and value.
std::string insertStatement(const std::string& table);

/// "" when the row fits the columns, else which text is too long (without the value itself).
std::string widthProblem(const std::string& section, const std::string& key, const std::string& value);

} // namespace settingstable
