#pragma once

#include <map>
#include <memory>
#include <string>

#include "Database.h"
#include "records/columns/StudyColumn.h"

namespace zub {

class RecordStreamWriter;
class ZubServer;

/// A study row carries the columns up to the body-part group mask.
inline constexpr int kStudyRowLength = columnIndex(StudyColumn::BodyPartGroupMask) + 1;
inline constexpr const char* kStudyOrder = " ORDER BY BaseInfo.rowid";

/// The select list of a study row: each field's expression at its column, '' elsewhere.
std::string studySelect();
/// Every row as a study row; without the Unicode name (common database) field 7 is left out.
void writeStudyRows(Statement& statement, RecordStreamWriter& writer, bool withUnicodeName);

/// The study templates' shared parts: the server and the columns a condition may name, read
/// from the schema once.
class StudyQuery {
public:
    explicit StudyQuery(ZubServer& server);

    /// Runs "<select><from> WHERE 1=1 <translated where> <tail>" with the bound values.
    std::unique_ptr<Statement> prepare(const std::string& whereText, const std::string& select,
                                       const std::string& tail) const;

private:
    ZubServer& m_server;
    const std::map<std::string, std::string> m_columns;
};

} // namespace zub
