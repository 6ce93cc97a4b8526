// The study search templates: the client appends its WHERE text after "&where=", which the
// whitelist grammar turns into bound SQL.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RecordStreamWriter.h"
#include "StudyQuery.h"
#include "WhereClause.h"
#include "ZubServer.h"
#include "records/columns/StudyColumn.h"

namespace zub {

namespace {

using enum StudyColumn;

// The inner joins drop a study that lacks its StudyInfo or PatientInfo row, while the left joins
// keep it with NULL in the columns of the absent table. Ending in WHERE 1=1 keeps the statement
// valid when the translated condition is empty.
constexpr const char* kStudyFrom =
    " FROM BaseInfo"
    " JOIN StudyInfo ON StudyInfo.Exam_ID = BaseInfo.Exam_ID"
    " JOIN PatientInfo ON PatientInfo.Patient_ID = BaseInfo.Patient_ID"
    " LEFT JOIN PatientRefInfo ON PatientRefInfo.Patient_ID = PatientInfo.Patient_ID"
    " LEFT JOIN ReadJudge ON ReadJudge.Exam_ID = BaseInfo.Exam_ID"
    " LEFT JOIN RequestInfo ON RequestInfo.Exam_ID = BaseInfo.Exam_ID"
    " LEFT JOIN REPORT_INFO ON REPORT_INFO.Exam_ID = BaseInfo.Exam_ID"
    " LEFT JOIN FatInfo ON FatInfo.Exam_ID = BaseInfo.Exam_ID"
    " LEFT JOIN StudyInfoEx ON StudyInfoEx.Exam_ID = BaseInfo.Exam_ID"
    " WHERE 1=1";

/// What the stand-in keeps of the client's study columns; every other field of a study row
/// (up to the last column a row carries) is sent empty.
struct StudyField {
    // Decides the zero-based place in the select list, and so which field of the row carries the
    // value.
    StudyColumn column;
    // Pasted into the SQL as it stands, so it has to be a fixed expression over the tables joined
    // in kStudyFrom, never request text.
    const char* expression;
};

// The order of entries is free, because studySelect places each one by its column index. That
// index must stay below kStudyRowLength, or the write would land outside the row, and of two
// entries for one column the later would win. The two counts are subqueries rather than joins, so
// that a study with many series or images still gives one row.
constexpr StudyField kStudyFields[] = {
    {ExamId, "BaseInfo.Exam_ID"},
    {PatientId, "PatientInfo.Patient_ID"},
    {AccessionNo, "BaseInfo.Accession_Number"},
    {StudyId, "StudyInfo.Study_ID"},
    {Name, "PatientInfo.Patient_Name"},
    {Kana, "PatientInfo.Patient_Kana"},
    {Alphabet, "PatientInfo.Patient_Alphabet"},
    {NameUnicode, "PatientInfo.Patient_Name_Unicode"},
    {Sex, "PatientInfo.Patient_Sex"},
    {BirthDateReceived, "PatientInfo.Patient_Birth_Date"},
    {PatientComment, "PatientInfo.Patient_Comment"},
    {AgeReceived, "StudyInfo.Patient_Age"},
    {StudyIuid, "StudyInfo.Study_Instance_UID"},
    {StudyDateReceived, "StudyInfo.Study_Date"},
    {StudyTimeReceived, "StudyInfo.Study_Time"},
    {RequestingService, "StudyInfo.Requesting_Service"},
    {RequestingPhysician, "StudyInfo.Requesting_Physician"},
    {ReferringPhysician, "StudyInfo.Referring_Physician_Name"},
    {ReadingPhysician1, "StudyInfo.Reading_Physician_Name1"},
    {ReadingPhysician2, "StudyInfo.Reading_Physician_Name2"},
    {ReadingPhysician3, "StudyInfo.Reading_Physician_Name3"},
    {ReadingPhysician4, "StudyInfo.Reading_Physician_Name4"},
    {ReadingPhysician5, "StudyInfo.Reading_Physician_Name5"},
    {ReadingPhysician6, "StudyInfo.Reading_Physician_Name6"},
    {ReadingPhysician7, "StudyInfo.Reading_Physician_Name7"},
    {PerformingPhysician1, "StudyInfo.Performing_Physician_Name1"},
    {PerformingPhysician2, "StudyInfo.Performing_Physician_Name2"},
    {ModalityReceived, "StudyInfo.Modality"},
    {Bui, "StudyInfo.Body_Part_Examined"},
    {Comment2, "StudyInfo.Comment2"},
    {HeightReceived, "PatientInfo.Patient_Size"},
    {WeightReceived, "PatientInfo.Patient_Weight"},
    {InstitutionNameReceived, "StudyInfo.Institution_name"},
    {Department, "StudyInfo.Department"},
    {OperatorName, "StudyInfo.Operator_Name"},
    {OtherId, "StudyInfo.Other"},
    {StationName, "StudyInfo.Station_Name"},
    {OrderComment, "StudyInfo.Order_Comment"},
    {AeTitleReceived, "StudyInfo.AE_Title"},
    {Manufacture, "StudyInfo.Manufacture"},
    {SoftwareVersion, "StudyInfo.Software_Version"},
    {DeviceName, "StudyInfo.Device_Name"},
    {CreateDate, "StudyInfo.Create_Date"},
    {EntryDateText, "StudyInfo.Update_Date"},
    {SeriesCount, "(SELECT COUNT(*) FROM SeriesInfo WHERE SeriesInfo.Exam_ID = BaseInfo.Exam_ID)"},
    {ImageCount, "(SELECT COUNT(*) FROM ImageInfo WHERE ImageInfo.Exam_ID = BaseInfo.Exam_ID)"},
    {Impression, "REPORT_INFO.IMPRESSION"},
    {Report, "REPORT_INFO.REPORT"},
    {Diagnosis, "REPORT_INFO.DIAGNOSIS"},
    {ReportStatus, "REPORT_INFO.STATUS"},
    {ReportAuthor, "REPORT_INFO.CREATOR"},
    {ReportDate, "REPORT_INFO.CREATE_DATE"},
    {FatDiagnosis, "FatInfo.Diagnosis"},
    {FatAuthor, "FatInfo.Author"},
    {ReadJudge, "ReadJudge.Judge"},
    {ReadDescription, "ReadJudge.Description"},
    {ReadUser, "ReadJudge.UserName"},
    {RequestPhysician, "RequestInfo.Physician"},
    {RequestDescription, "RequestInfo.Description"},
    {AntCount, "StudyInfo.Annotation_Count"},
    {GroupId, "StudyInfo.Group_ID"},
    {StudyDescription, "StudyInfo.Comment1"},
    {Comment3, "StudyInfo.Comment3"},
    {Comment4, "StudyInfo.Comment4"},
    {Comment5, "StudyInfo.Comment5"},
    {Comment6, "StudyInfo.Comment6"},
    {Comment7, "StudyInfo.Comment7"},
    {Comment8, "StudyInfo.Comment8"},
    {Comment9, "StudyInfo.Comment9"},
    {Comment10, "StudyInfo.Comment10"},
};

} // namespace

std::string studySelect() {
    // Starting from the literal '' for every column keeps the positions fixed: a column without an
    // entry in kStudyFields is still selected, as empty text, and the fields after it don't move.
    std::vector<std::string> row(kStudyRowLength, "''");
    for (const StudyField& field : kStudyFields)
        row[static_cast<std::size_t>(columnIndex(field.column))] = field.expression;
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < row.size(); ++i)
        sql += (i ? ", " : "") + row[i];
    return sql;
}

// The columns are read from the database here, so its tables must exist before a StudyQuery is
// built. The server is held by reference and must outlive the object.
StudyQuery::StudyQuery(ZubServer& server)
    : m_server(server), m_columns(WhereClause::studyColumns(server.database())) {}

// The select and tail texts are joined in unchanged, so callers pass only fixed SQL. Neither may
// contain a placeholder, since the values bound are just those of the condition.
std::unique_ptr<Statement> StudyQuery::prepare(const std::string& whereText, const std::string& select,
                                               const std::string& tail) const {
    std::vector<SqlValue> values;
    const WhereClause where(m_columns);
    // Gives the SQL text and fills the values in one go, so it has to run before bindAll; the
    // client's own text goes into the statement only through this translation.
    const std::string condition = where.translate(whereText, values);
    auto statement = m_server.database().prepare(select + kStudyFrom + condition + tail);
    statement->bindAll(values);
    return statement;
}

// Expects a statement with the layout of studySelect, because it reads kStudyRowLength columns by
// position. With withUnicodeName false the Unicode field is not sent empty but skipped, so the row
// is one field shorter and each later field arrives one place earlier than its column index. A
// query without matches still gives a valid answer, the begin record followed directly by the end
// record.
void writeStudyRows(Statement& statement, RecordStreamWriter& writer, bool withUnicodeName) {
    writer.resultBegin();
    while (statement.step()) {
        writer.rowBegin();
        for (int field = 0; field < kStudyRowLength; ++field) {
            // The Unicode name travels as UTF-16LE; rows of the common database have none.
            if (field != columnIndex(NameUnicode))
                writer.field(statement.text(field));
            else if (withUnicodeName)
                writer.rawField(TextCodec::utf16le(statement.text(field)));
        }
        writer.rowEnd();
    }
    writer.resultEnd();
}

void registerStudyTemplates(ZubServer& server) {
    // One query object is shared by the three templates, and their handlers keep it alive after
    // this function returns. It is const, so no request can change the column list for the next.
    auto query = std::make_shared<const StudyQuery>(server);
    server.addTemplate("SelectStudy26.sql", [query](const FormRequest& request, RecordStreamWriter& writer) {
        // The statement is a temporary that lives until the end of this full expression, long
        // enough for all rows to be written.
        writeStudyRows(*query->prepare(request.get("where"), studySelect(), kStudyOrder), writer, true);
    });
    server.addTemplate(
        "SelectStudy20Count.sql", [query](const FormRequest& request, RecordStreamWriter& writer) {
            // The same joins and condition as the study search, so for the same where text and
            // unchanged data the number equals the rows that search sends. An aggregate without
            // grouping gives a single row, hence no order.
            writeTextRows(*query->prepare(request.get("where"), "SELECT COUNT(*)", ""), writer);
        });
    server.addTemplate("SelectStudyUID.sql", [query](const FormRequest& request, RecordStreamWriter& writer) {
        // Shares the order of the study search as well, so the UIDs come in the same sequence as
        // its rows.
        writeTextRows(
            *query->prepare(request.get("where"), "SELECT StudyInfo.Study_Instance_UID", kStudyOrder),
            writer);
    });
}

} // namespace zub
