/*
 * Holds the extra search keys as one static table that ends in a row with a null name. buildTable
 * sets the fixed columns and then looks up the labels; getExtraKeyTable runs it on the first call
 * and hands out the same array from then on. Callers may keep row pointers or indexes, because the
 * table is neither rebuilt nor reordered.
 */
#include "mainframe/ExtraKeyInfo.h"

#include <array>

#include "core/messages/Messages.h"

namespace {

// The positional %1% and %2% let one operator and one value serve all seven columns: with = and X
// the first comparison becomes StudyInfo.Reading_Physician_Name1 = 'X'. The outer parentheses hold
// the OR chain together when it is joined to other conditions with AND.
constexpr const char* kReadPhysicianServer =
    "((StudyInfo.Reading_Physician_Name1 %1% '%2%') OR (StudyInfo.Reading_Physician_Name2 %1% '%2%') OR "
    "(StudyInfo.Reading_Physician_Name3 %1% '%2%') OR (StudyInfo.Reading_Physician_Name4 %1% '%2%') OR "
    "(StudyInfo.Reading_Physician_Name5 %1% '%2%') OR (StudyInfo.Reading_Physician_Name6 %1% '%2%') OR "
    "(StudyInfo.Reading_Physician_Name7 %1% '%2%'))";
// One match among the twelve columns is enough. They belong to PatientInfo, StudyInfo and
// StudyInfoEx, so a query using this condition needs all three tables.
constexpr const char* kCommentServer =
    "((PatientInfo.Patient_Comment %1% '%2%') OR (StudyInfo.Comment1 %1% '%2%') OR (StudyInfo.Comment2 %1% "
    "'%2%') OR (StudyInfo.Comment3 %1% '%2%') OR (StudyInfo.Comment4 %1% '%2%') OR (StudyInfo.Comment5 %1% "
    "'%2%') OR (StudyInfo.Comment6 %1% '%2%') OR (StudyInfo.Comment7 %1% '%2%') OR (StudyInfo.Comment8 %1% "
    "'%2%') OR (StudyInfo.Comment9 %1% '%2%') OR (StudyInfo.Comment10 %1% '%2%') OR (StudyInfoEx.Comment %1% "
    "'%2%'))";

std::array<ExtraKeyInfo, 12> buildTable() {
    // Eleven keys and the end row fill the twelve slots; a new key needs a larger size here, in
    // the return type and in getExtraKeyTable, and must stay ahead of the end row.
    std::array<ExtraKeyInfo, 12> rows = {{
        {"studyID", 1026, {}, "SID", "STUDY_ID", true, "(Study_ID %s '%s')", "(StudyInfo.Study_ID %s '%s')"},
        {"bodypart",
         1027,
         {},
         "BPART",
         "BODYPART",
         true,
         "(Body_Part_Examined %s '%s')",
         "(StudyInfo.Body_Part_Examined %s '%s')"},
        {"reqService",
         1028,
         {},
         "RQSERV",
         "SERVICE",
         false,
         "(Requesting_Service %s '%s')",
         "(StudyInfo.Requesting_Service %s '%s')"},
        {"reqPhysician",
         1029,
         {},
         "RQPHYS",
         "REQUEST",
         false,
         "(Requesting_Physician %s '%s')",
         "(StudyInfo.Requesting_Physician %1% '%2%')"},
        {"refPhysician",
         1030,
         {},
         "RFPHYS",
         "REFFERENCE",
         false,
         "(Referring_Physician %s '%s')",
         "(StudyInfo.Referring_Physician_Name %s '%s')"},
        {"readPhysician",
         1031,
         {},
         "RDPHYS",
         "READ",
         false,
         "(Reading_Physician %s '%s')",
         kReadPhysicianServer},
        {"aeTitle",
         1032,
         {},
         "DEV",
         "DEVICE",
         false,
         "((AE_Title %1% '%2%') OR (Device_Name %1% '%2%'))",
         "((StudyInfo.Device_Name %1% '%2%') OR (StudyInfo.AE_Title %1% '%2%'))"},
        {"station", 1033, {}, "STA", "STATION", false, "(Station_Name %s '%s')", ""},
        {"institution",
         1034,
         {},
         "INS",
         "INSTITUTION",
         false,
         "(Institution_Name %s '%s')",
         "(StudyInfo.Institution_name %s '%s')"},
        {"other", 1035, {}, "OTHER", "FILMNO", false, "(Other_Name %s '%s')", "(StudyInfo.Other %s '%s')"},
        {"comment",
         1036,
         {},
         "COM",
         "COMMENT",
         false,
         "((Patient_Comment %1% '%2%' ) OR (Study_Description %1% '%2%'))",
         kCommentServer},
        {nullptr, 0, {}, nullptr, nullptr, false, nullptr, nullptr},
    }};
    // Labels come from the message lookup at run time; the end row keeps its empty one.
    for (ExtraKeyInfo& row : rows) {
        if (row.name != nullptr)
            row.label = util::getMessage(row.messageId);
    }
    return rows;
}

} // namespace

const ExtraKeyInfo* getExtraKeyTable() {
    // A function-local static is initialised on the first call, once even with several threads, so
    // messages must be ready by then.
    static const std::array<ExtraKeyInfo, 12> table = buildTable();
    return table.data();
}
