#pragma once

#include <string>
#include <vector>

#include "records/columns/StudyColumn.h"

class StudyInfo;
class ZubRequester;

namespace dialogs {

/// A study's values in some columns, taken before a dialog writes new ones, so that a study
/// whose server refuses the change shows again what its server still holds.
class StudyColumnSnapshot {
public:
    StudyColumnSnapshot(StudyInfo& study, std::vector<StudyColumn> columns);
    /// Puts the values taken back.
    void restore() const;

private:
    StudyInfo& m_study;
    std::vector<StudyColumn> m_columns;
    std::vector<std::string> m_values;
};

/// A value of a server SQL template parameter: quotes doubled, then URL-encoded.
std::string templateValue(const std::string& text);

/// Sends a data-changing template ("file=...&name=value...") to the server's "sqlminus" with a
/// new ExecSQLHandler; a refused or failed request throws a std::exception with its text.
void sendExecSql(ZubRequester& requester, const std::string& params);

} // namespace dialogs
