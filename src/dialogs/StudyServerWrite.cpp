/*
 * Supports dialogs that change a study on the server: a snapshot keeps the old column values as
 * text for putting back, and the SQL helpers prepare and send the change.
 */
#include "dialogs/StudyServerWrite.h"

#include "appbase/UserAdmin.h"
#include "records/study/StudyInfo.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"

namespace dialogs {

namespace {

constexpr const char* kSqlFunction = "sqlminus";

} // namespace

StudyColumnSnapshot::StudyColumnSnapshot(StudyInfo& study, std::vector<StudyColumn> columns)
    : m_study(study), m_columns(std::move(columns)) {
    // Reads m_columns because the parameter has been moved from. Values are stored in column
    // order, and restore() pairs the two vectors by index.
    for (const StudyColumn column : m_columns)
        m_values.push_back(m_study.getValue(column).str());
}

// The snapshot holds a reference, so the study must outlive it.
void StudyColumnSnapshot::restore() const {
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        m_study.setValue(m_columns[i], m_values[i]);
}

std::string templateValue(const std::string& text) {
    return sqlValue(text);
}

void sendExecSql(ZubRequester& requester, const std::string& params) {
    ExecSQLHandler handler;
    requester.request(kSqlFunction, params, handler);
}

} // namespace dialogs
