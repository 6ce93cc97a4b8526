/*
 * Builds the SQL text for a settings table and runs the query that reads it. A table name cannot
 * travel as a bound parameter, so readTable passes it through acceptTableName before the name is
 * joined into the statement. The statement builders check nothing themselves and rely on the
 * caller having done so.
 */
#include "core/settings/SettingsTable.h"

#include "core/db/DBAccess.h"
#include "core/db/DBException.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"

#include <cstring>

namespace settingstable {

namespace {

// Plain ASCII ranges: the result does not depend on the locale, and bytes of multibyte characters
// are refused.
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr std::size_t kMaxTableName = 60;

} // namespace

bool isValidTableName(const char* table) {
    // Null is ruled out before table[0] is read; an empty name fails too, as its terminator is no
    // letter.
    if (table == nullptr || !isLetter(table[0]) || std::strlen(table) > kMaxTableName) {
        return false;
    }
    for (const char* p = table; *p != '\0'; ++p) {
        if (!isLetter(*p) && !isDigit(*p)) {
            return false;
        }
    }
    return true;
}

bool acceptTableName(const char* table) {
    if (isValidTableName(table)) {
        return true;
    }
    logTableError(table != nullptr ? table : "(none)", "not a plain table name");
    return false;
}

void logTableError(const std::string& table, const std::string& text) {
    if (LogWriter* logger = IniFile::logger()) {
        logger->write(LOG_ERROR, "settings table " + table + ": " + text);
    }
}

bool readTable(DBAccess* db, const char* table, bool orderBySection, DBResultReader& reader) {
    if (db == nullptr || !acceptTableName(table)) {
        return false;
    }
    try {
        // The temporary statement text lives until select returns, so its c_str() stays valid
        // throughout the call.
        db->select(selectStatement(table, orderBySection).c_str(), {}, &reader);
    } catch (const DBException& e) {
        logTableError(table, e.what());
        return false;
    }
    return true;
}

std::string selectStatement(const std::string& table, bool orderBySection) {
    return "SELECT iniSection, iniKey, iniValue FROM [" + table + "]" +
           (orderBySection ? " ORDER BY iniSection ASC" : "");
}

std::string createStatement(const std::string& table) {
    // The primary key refuses a second row with the same section and key, so old rows must be
    // deleted before their keys are inserted again. Its two columns take at most 512 + 256 = 768
    // bytes, below SQL Server's limit of 900 for a clustered key.
    return "CREATE TABLE [" + table +
           "](iniSection varchar(512) NOT NULL, iniKey varchar(256) NOT NULL, iniValue varchar(4096) NOT "
           "NULL,"
           "CONSTRAINT [PK_" +
           table + "] PRIMARY KEY CLUSTERED (iniSection ASC, iniKey ASC)) ON [PRIMARY]";
}

std::string deleteStatement(const std::string& table) {
    return "DELETE FROM [" + table + "] WHERE iniSection=?";
}

std::string insertStatement(const std::string& table) {
    return "INSERT INTO [" + table + "](iniSection, iniKey, iniValue) VALUES (?, ?, ?)";
}

std::string widthProblem(const std::string& section, const std::string& key, const std::string& value) {
    // A text of exactly the limit passes: 512 bytes fit, 513 do not. The order lets the later
    // messages quote only a section and key already known to fit.
    if (section.size() > kSectionWidth) {
        return "section name longer than " + std::to_string(kSectionWidth) + " bytes";
    }
    if (key.size() > kKeyWidth) {
        return "key longer than " + std::to_string(kKeyWidth) + " bytes in section [" + section + "]";
    }
    if (value.size() > kValueWidth) {
        return "value longer than " + std::to_string(kValueWidth) + " bytes: [" + section + "] " + key;
    }
    return {};
}

} // namespace settingstable
