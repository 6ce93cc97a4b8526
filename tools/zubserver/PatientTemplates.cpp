// Patient links, patient rows, annotation validity and fat-analysis results. WHERE texts go
// through the whitelist grammar with each template's own columns; every value is bound.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecordStreamWriter.h"
#include "WhereClause.h"
#include "ZubServer.h"

namespace zub {

namespace {

using PatientTemplatesColumns = std::map<std::string, std::string>;

/// Runs "<sql> WHERE 1=1 <translated where> <tail>" and answers its rows as text fields.
void writeWhereRows(ZubServer& server, const PatientTemplatesColumns& columns, const std::string& sql,
                    const std::string& where, const std::string& tail, RecordStreamWriter& writer) {
    std::vector<SqlValue> values;
    // The condition and its values belong together: translate fills values for the placeholders it
    // writes. The sql and tail arguments should therefore have no placeholders of their own, which
    // would shift the binding. "WHERE 1=1" keeps the statement valid when the condition is empty.
    const std::string condition = WhereClause(columns).translate(where, values);
    auto statement = server.database().prepare(sql + " WHERE 1=1" + condition + tail);
    statement->bindAll(values);
    writeTextRows(*statement, writer);
}

// For statements whose text is fixed. Values are bound as text in list order, and parameter
// numbers start at 1, so values[0] goes to the first "?". The list must have one entry for each
// placeholder, and is empty for a statement without any.
void writeBoundRows(ZubServer& server, const std::string& sql, const std::vector<std::string>& values,
                    RecordStreamWriter& writer) {
    auto statement = server.database().prepare(sql);
    for (std::size_t i = 0; i < values.size(); ++i)
        statement->bind(static_cast<int>(i) + 1, values[i]);
    writeTextRows(*statement, writer);
}

/// A value the client sends between quotes ("'x'"): the text inside, its doubled quotes undone.
std::string quotedValue(const std::string& text) {
    // Both outer quotes are required, so a missing parameter, which arrives as an empty string,
    // throws. Two quotes alone are accepted and give an empty value.
    if (text.size() < 2 || text.front() != '\'' || text.back() != '\'')
        throw std::runtime_error("expected a quoted value");
    std::string value;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        value += text[i];
        // A quote inside must be followed by a second one, and the pair yields one quote: 'a''b'
        // gives a'b. The closing quote may not serve as the second half, so 'a'' throws; the test
        // on i + 2 sees to that. The extra step then passes over the second quote.
        if (text[i] == '\'') {
            if (i + 2 >= text.size() || text[i + 1] != '\'')
                throw std::runtime_error("bad quoting");
            ++i;
        }
    }
    return value;
}

// Ten fields: ID, three names, sex, birth date, comment, number of studies, latest study date,
// link group.
constexpr const char* kPatientSql =
    "SELECT PatientInfo.Patient_ID, PatientInfo.Patient_Name, PatientInfo.Patient_Kana,"
    " PatientInfo.Patient_Alphabet, PatientInfo.Patient_Sex, PatientInfo.Patient_Birth_Date,"
    " PatientInfo.Patient_Comment,"
    " (SELECT COUNT(*) FROM BaseInfo WHERE BaseInfo.Patient_ID = PatientInfo.Patient_ID),"
    " (SELECT MAX(StudyInfo.Study_Date) FROM BaseInfo JOIN StudyInfo ON StudyInfo.Exam_ID = BaseInfo.Exam_ID"
    "  WHERE BaseInfo.Patient_ID = PatientInfo.Patient_ID),"
    " (SELECT MIN(PatientRefInfo.Group_ID) FROM PatientRefInfo"
    "  WHERE PatientRefInfo.Patient_ID = PatientInfo.Patient_ID)"
    " FROM PatientInfo";

// Narrows the study columns to those mapped onto PatientInfo, the only table in the outer FROM of
// kPatientSql. An expression mapped onto StudyInfo, for example, would name a table the condition
// cannot reach there, so it is not offered. rfind with position 0 tests the prefix only.
PatientTemplatesColumns patientColumns(Database& database) {
    PatientTemplatesColumns columns;
    for (const auto& [expression, column] : WhereClause::studyColumns(database))
        if (column.rfind("PatientInfo.", 0) == 0)
            columns.emplace(expression, column);
    return columns;
}

// The handlers outlive this function, so they hold the column maps through shared pointers copied
// into each lambda. The server is captured by reference and must exist for as long as its
// templates can be called.
void registerLinkTemplates(ZubServer& server) {
    server.addTemplate("SelectRefPatient.sql",
                       [&server](const FormRequest& request, RecordStreamWriter& writer) {
                           writePatientRows(server, request.get("where"), writer);
                       });

    // The link table's own condition names its columns bare.
    auto links = std::make_shared<const PatientTemplatesColumns>(PatientTemplatesColumns{
        {"Patient_ID", "PatientRefInfo.Patient_ID"}, {"Hospital_Code", "PatientRefInfo.Hospital_Code"}});
    // The links of a patient: every link row of the groups the condition's rows belong to, at
    // the same hospital, so that a patient's linked patients come back with it.
    server.addTemplate(
        "SelectPatientRefInfo.sql", [&server, links](const FormRequest& request, RecordStreamWriter& writer) {
            // The condition filters PatientRefInfo while the rows returned come from Member, its
            // second copy. If A and B are both in group 5 at one hospital, a condition on A
            // returns A and B. IS instead of "=" lets rows without a hospital code match each
            // other, as NULL = NULL is not true in SQL. Grouping by Member.rowid removes the
            // repeats that appear when the condition matches several rows of a group.
            writeWhereRows(server, *links,
                           "SELECT Member.Patient_ID, Member.Group_ID FROM PatientRefInfo Member"
                           " JOIN PatientRefInfo ON PatientRefInfo.Group_ID = Member.Group_ID"
                           " AND PatientRefInfo.Hospital_Code IS Member.Hospital_Code",
                           request.get("where"), " GROUP BY Member.rowid ORDER BY Member.rowid", writer);
        });
    server.addTemplate("SelectPatientRefInfoAll.sql", [&server](const FormRequest&,
                                                                RecordStreamWriter& writer) {
        writeBoundRows(server, "SELECT Patient_ID, Group_ID FROM PatientRefInfo ORDER BY rowid", {}, writer);
    });
    server.addTemplate(
        "SelectRefPatientID.sql", [&server](const FormRequest& request, RecordStreamWriter& writer) {
            writeBoundRows(server, "SELECT Patient_ID FROM PatientRefInfo WHERE Group_ID = ? ORDER BY rowid",
                           {request.get("gid")}, writer);
        });
    server.addTemplate("SelectRefPatientIDWithHospitalCode.sql",
                       [&server](const FormRequest& request, RecordStreamWriter& writer) {
                           // The hospital code is compared with "=", so link rows whose code is
                           // NULL do not match here, whatever the client sends.
                           writeBoundRows(server,
                                          "SELECT Patient_ID FROM PatientRefInfo WHERE Group_ID = ?"
                                          " AND Hospital_Code = ? ORDER BY rowid",
                                          {request.get("gid"), request.get("hospitalID")}, writer);
                       });
    // The group IDs of the listed patients' link rows; the client's clause may name the rows'
    // hospital code.
    auto listed = std::make_shared<const PatientTemplatesColumns>(
        PatientTemplatesColumns{{"PatientRefInfo.Patient_ID", "PatientRefInfo.Patient_ID"},
                                {"PatientRefInfo.Hospital_Code", "PatientRefInfo.Hospital_Code"}});
    server.addTemplate(
        "SelectRefPatientIDWithPatientIDList.sql",
        [&server, listed](const FormRequest& request, RecordStreamWriter& writer) {
            // Each group comes once, placed by its earliest matching link row: matching rows with
            // groups 7, 3, 7 give 7 and then 3. Ordering by plain rowid would not define which row
            // of a group counts.
            writeWhereRows(server, *listed, "SELECT PatientRefInfo.Group_ID FROM PatientRefInfo",
                           request.get("where"),
                           " GROUP BY PatientRefInfo.Group_ID ORDER BY MIN(PatientRefInfo.rowid)", writer);
        });
}

void registerResultTemplates(ZubServer& server) {
    server.addTemplate(
        "SelectAntValid3.sql", [&server](const FormRequest& request, RecordStreamWriter& writer) {
            // The client sends both IDs in SQL quotes. They are unwrapped before binding, because
            // a bound value is compared literally and the quotes would become part of the ID. An
            // unquoted or missing ID throws before the statement is prepared.
            writeBoundRows(
                server,
                "SELECT SOP_Instance_UID, Frame_Number, Valid, UserName, Update_Date FROM AnnotationValid"
                " WHERE Exam_ID = ? AND Study_Instance_UID = ? ORDER BY rowid",
                {quotedValue(request.get("examID")), quotedValue(request.get("studyID"))}, writer);
        });
    // The client's condition says FatInfo, but the rows are in FatResult, so the name is mapped.
    // It is the only column offered to conditions of this template.
    auto fat = std::make_shared<const PatientTemplatesColumns>(
        PatientTemplatesColumns{{"FatInfo.SOP_Instance_UID", "FatResult.SOP_Instance_UID"}});
    server.addTemplate(
        "SelectFatInfo2.sql", [&server, fat](const FormRequest& request, RecordStreamWriter& writer) {
            writeWhereRows(
                server, *fat,
                "SELECT Analysis_Date, Folder_Name, Field3, Field4, Field5, Field6, Field7, Field8, Field9,"
                " Field10, Field11, Field12, SOP_Instance_UID FROM FatResult",
                request.get("where"), " ORDER BY rowid", writer);
        });
}

} // namespace

void writePatientRows(ZubServer& server, const std::string& where, RecordStreamWriter& writer) {
    // Built on the first call from that call's database and kept until the process ends; later
    // calls use the same map, whichever server they pass. Column changes after that are not picked
    // up.
    static const PatientTemplatesColumns columns = patientColumns(server.database());
    writeWhereRows(server, columns, kPatientSql, where, " ORDER BY PatientInfo.rowid", writer);
}

void registerPatientTemplates(ZubServer& server) {
    registerLinkTemplates(server);
    registerResultTemplates(server);
}

} // namespace zub
