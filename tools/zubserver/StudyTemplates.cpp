// The study search templates: the client appends its WHERE text after "&where=", which the
// whitelist grammar turns into bound SQL.
#include <array>

#include "RecordStreamWriter.h"
#include "WhereClause.h"
#include "ZubServer.h"

namespace zub {

namespace {

constexpr const char* kStudyFrom =
    " FROM BaseInfo"
    " JOIN StudyInfo ON StudyInfo.Exam_ID = BaseInfo.Exam_ID"
    " JOIN PatientInfo ON PatientInfo.Patient_ID = BaseInfo.Patient_ID"
    " LEFT JOIN PatientRefInfo ON PatientRefInfo.Patient_ID = PatientInfo.Patient_ID"
    " LEFT JOIN ReadJudge ON ReadJudge.Exam_ID = BaseInfo.Exam_ID"
    " LEFT JOIN RequestInfo ON RequestInfo.Exam_ID = BaseInfo.Exam_ID"
    " LEFT JOIN REPORT_INFO ON REPORT_INFO.Exam_ID = BaseInfo.Exam_ID"
    " LEFT JOIN FatInfo ON FatInfo.Exam_ID = BaseInfo.Exam_ID"
    " WHERE 1=1";

/// The 88 fields of a study row, in the client's column order; '' for fields the stand-in
/// does not keep. Field 7 is sent as UTF-16LE.
constexpr std::array<const char*, 88> kStudyRow = {
    "BaseInfo.Exam_ID",
    "PatientInfo.Patient_ID",
    "BaseInfo.Accession_Number",
    "StudyInfo.Study_ID",
    "PatientInfo.Patient_Name",
    "PatientInfo.Patient_Kana",
    "PatientInfo.Patient_Alphabet",
    "PatientInfo.Patient_Name_Unicode",
    "PatientInfo.Patient_Sex",
    "PatientInfo.Patient_Birth_Date",
    "PatientInfo.Patient_Comment",
    "StudyInfo.Patient_Age",
    "StudyInfo.Study_Instance_UID",
    "StudyInfo.Study_Date",
    "StudyInfo.Study_Time",
    "StudyInfo.Requesting_Service",
    "StudyInfo.Requesting_Physician",
    "StudyInfo.Referring_Physician_Name",
    "StudyInfo.Reading_Physician_Name1",
    "StudyInfo.Reading_Physician_Name2",
    "StudyInfo.Reading_Physician_Name3",
    "StudyInfo.Reading_Physician_Name4",
    "StudyInfo.Reading_Physician_Name5",
    "StudyInfo.Reading_Physician_Name6",
    "StudyInfo.Reading_Physician_Name7",
    "StudyInfo.Performing_Physician_Name1",
    "StudyInfo.Performing_Physician_Name2",
    "StudyInfo.Modality",
    "StudyInfo.Body_Part_Examined",
    "''",
    "StudyInfo.Comment2",
    "PatientInfo.Patient_Size",
    "PatientInfo.Patient_Weight",
    "StudyInfo.Institution_name",
    "StudyInfo.Department",
    "StudyInfo.Operator_Name",
    "StudyInfo.Other",
    "StudyInfo.Station_Name",
    "StudyInfo.Order_Comment",
    "StudyInfo.AE_Title",
    "''",
    "StudyInfo.Manufacture",
    "StudyInfo.Software_Version",
    "StudyInfo.Device_Name",
    "StudyInfo.Create_Date",
    "StudyInfo.Update_Date",
    "(SELECT COUNT(*) FROM SeriesInfo WHERE SeriesInfo.Exam_ID = BaseInfo.Exam_ID)",
    "(SELECT COUNT(*) FROM ImageInfo WHERE ImageInfo.Exam_ID = BaseInfo.Exam_ID)",
    "''",
    "''",
    "REPORT_INFO.IMPRESSION",
    "REPORT_INFO.REPORT",
    "REPORT_INFO.DIAGNOSIS",
    "REPORT_INFO.STATUS",
    "REPORT_INFO.CREATOR",
    "REPORT_INFO.CREATE_DATE",
    "''",
    "''",
    "''",
    "''",
    "''",
    "''",
    "''",
    "''",
    "''",
    "FatInfo.Diagnosis",
    "FatInfo.Author",
    "ReadJudge.Judge",
    "ReadJudge.Description",
    "ReadJudge.UserName",
    "''",
    "RequestInfo.Physician",
    "RequestInfo.Description",
    "''",
    "StudyInfo.Annotation_Count",
    "StudyInfo.Group_ID",
    "''",
    "StudyInfo.Comment1",
    "StudyInfo.Comment3",
    "StudyInfo.Comment4",
    "StudyInfo.Comment5",
    "StudyInfo.Comment6",
    "StudyInfo.Comment7",
    "StudyInfo.Comment8",
    "StudyInfo.Comment9",
    "StudyInfo.Comment10",
    "''",
    "''"};

constexpr int kUnicodeNameField = 7;

std::string studySelect() {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < kStudyRow.size(); ++i)
        sql += (i ? ", " : "") + std::string(kStudyRow[i]);
    return sql;
}

/// Runs "<select><from> WHERE 1=1 <translated where> <tail>" with the bound values.
std::unique_ptr<Statement> prepareStudyQuery(ZubServer& server, const FormRequest& request,
                                             const std::string& select, const std::string& tail) {
    std::vector<SqlValue> values;
    const WhereClause where(WhereClause::studyColumns());
    const std::string condition = where.translate(request.get("where"), values);
    auto statement = server.database().prepare(select + kStudyFrom + condition + tail);
    statement->bindAll(values);
    return statement;
}

} // namespace

void registerStudyTemplates(ZubServer& server) {
    server.addTemplate(
        "SelectStudy26.sql", [&server](const FormRequest& request, RecordStreamWriter& writer) {
            auto statement = prepareStudyQuery(server, request, studySelect(), " ORDER BY BaseInfo.rowid");
            writer.resultBegin();
            while (statement->step()) {
                writer.rowBegin();
                for (int field = 0; field < static_cast<int>(kStudyRow.size()); ++field) {
                    if (field == kUnicodeNameField)
                        writer.rawField(TextCodec::utf16le(statement->text(field)));
                    else
                        writer.field(statement->text(field));
                }
                writer.rowEnd();
            }
            writer.resultEnd();
        });
    server.addTemplate("SelectStudy20Count.sql",
                       [&server](const FormRequest& request, RecordStreamWriter& writer) {
                           writeTextRows(*prepareStudyQuery(server, request, "SELECT COUNT(*)", ""), writer);
                       });
    server.addTemplate(
        "SelectStudyUID.sql", [&server](const FormRequest& request, RecordStreamWriter& writer) {
            writeTextRows(*prepareStudyQuery(server, request, "SELECT StudyInfo.Study_Instance_UID",
                                             " ORDER BY BaseInfo.rowid"),
                          writer);
        });
}

} // namespace zub
