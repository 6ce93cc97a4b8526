// The operation log: the rows "KyputLog" stores, read back by the log viewer's templates in the
// new table's form (KyLog02), the old table's (KyLog with the patient table) and the old one
// of the common database (CP.). WHERE texts go through the whitelist grammar; values are bound.
// Nine fields a row: time stamp, patient ID and name, study date, modality, operator, terminal,
// operation and details; the option LOG_SERVER_NAME adds a tenth, the server's name.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RecordStreamWriter.h"
#include "WhereClause.h"
#include "ZubServer.h"

namespace zub {

namespace {

using Columns = std::map<std::string, std::string>;

constexpr const char* kStamp = "strftime('%Y/%m/%d %H:%M:%S', OperationLog.Entry, 'localtime')";

/// The column names a form of the WHERE text uses, each mapped onto the log table.
Columns logColumns(const std::string& table, const std::string& patientId, const std::string& patientName) {
    return {{table + ".Date", kStamp},
            {table + ".UserID", "OperationLog.UserName"},
            {table + ".Place", "OperationLog.Place"},
            {table + ".Action", "OperationLog.Action"},
            {patientId, "OperationLog.Patient_ID"},
            {patientName, "OperationLog.Patient_Name"}};
}

} // namespace

void writeLogRows(ZubServer& server, const std::string& form, const std::string& where,
                  RecordStreamWriter& writer) {
    static const std::map<std::string, Columns> forms = {
        {"new", logColumns("KyLog02", "KyLog02.Patient_ID", "KyLog02.Patient_Name")},
        {"old", logColumns("KyLog", "PatientInfo.Patient_ID", "PatientInfo.Patient_Name")},
        {"common", logColumns("KyLog", "CP.P_ID", "CP.P_NAME")},
    };
    std::vector<SqlValue> values;
    const std::string condition = WhereClause(forms.at(form)).translate(where, values);
    std::string serverName = optionValue(server.options().dataFolder, "LOG_SERVER_NAME");
    if (serverName == "false") // not set
        serverName.clear();
    std::string select = "SELECT strftime('%Y%m%d %H%M%S', Entry, 'localtime'), Patient_ID, Patient_Name,"
                         " Study_Date, Modality, UserName, Place, Action, Note";
    if (!serverName.empty())
        select += ", ?";
    auto statement =
        server.database().prepare(select + " FROM OperationLog WHERE 1=1" + condition + " ORDER BY rowid");
    int next = 1;
    if (!serverName.empty())
        statement->bind(next++, serverName);
    for (const SqlValue& value : values)
        statement->bind(next++, value);
    writeTextRows(*statement, writer);
}

void registerLogTemplates(ZubServer& server) {
    server.addTemplate("SelectKyLog02.sql",
                       [&server](const FormRequest& request, RecordStreamWriter& writer) {
                           writeLogRows(server, "new", request.get("where"), writer);
                       });
    server.addTemplate("SelectKyLogTraditional.sql",
                       [&server](const FormRequest& request, RecordStreamWriter& writer) {
                           writeLogRows(server, "old", request.get("where"), writer);
                       });
}

} // namespace zub
