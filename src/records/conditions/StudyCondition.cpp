/*
 * Holds the shared catalogue of study fields and turns a single condition into display text and
 * stored text and back. The catalogue is built once from a constant seed table. Both lookups walk
 * it row by row up to the end row, and the text methods go through those lookups, so a condition
 * carries only a column number and never a pointer to its row. Overrides are written into the same
 * shared rows, so everything that looks up a field afterwards sees them.
 */
#include "records/conditions/StudyCondition.h"

#include "core/db/SqlEscape.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/DateUtil.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"

#include <cstdio>
#include <vector>

namespace {

using F = StudyConditionField;

// A seed holds only literals, which lets the table be constexpr. StudyConditionField has
// std::string members and needs the message texts, so buildCatalogue makes the real rows at run
// time.
struct FieldSeed {
    int modes;
    unsigned labelId;
    const char* key;
    int column;
    int type;
    const char* serverExpression;
    const char* localColumn;
};

// The study field catalogue in its fixed order.
constexpr FieldSeed kFieldSeeds[] = {
    {15, 111, "PATIENT_ID", 1, F::kText, "PatientInfo.Patient_ID", "Patient_ID"},
    {15, 112, "VIEW_NAME", 112, F::kText,
     "PatientInfo.Patient_Name|PatientInfo.Patient_Kana|PatientInfo.Patient_Alphabet|PatientInfo.Patient_"
     "Name_Unicode",
     "Patient_Name|Patient_Kana|Patient_Alphabet"},
    {15, 113, "SEX", 8, F::kText, "PatientInfo.Patient_Sex", "Patient_Sex"},
    {15, 114, "BIRTHDAY", 115, F::kDate, "PatientInfo.Patient_Birth_Date", "Patient_Birth_Date"},
    {15, 115, "AGE", 116, F::kText, "StudyInfo.Patient_Age", "Patient_Age"},
    {15, 116, "PATIENT_COMMENT", 10, F::kText, "PatientInfo.Patient_Comment", "Patient_Comment"},
    {1, 117, "SERVER_NAME", 40, F::kText, "", nullptr},
    {1, 118, "EXAM_ID", 0, F::kText, "StudyInfo.Exam_ID", nullptr},
    {15, 119, "STUDY_IUID", 12, F::kText, "StudyInfo.Study_Instance_UID", "Study_Instance_UID"},
    {15, 120, "ACCESSION_NO", 2, F::kText, "BaseInfo.Accession_Number", "Accession_Number"},
    {15, 121, "STUDY_ID", 3, F::kText, "StudyInfo.Study_ID", "Study_ID"},
    {15, 122, "STUDY_DATE", 117, F::kDate, "StudyInfo.Study_Date", "Study_Date"},
    {15, 123, "STUDY_TIME", 118, F::kTime, "StudyInfo.Study_Time", "Study_Time"},
    {15, 124, "MODALITY", 27, F::kText, "StudyInfo.Modality", "Modality"},
    {15, 125, "BUI", 28, F::kText, "StudyInfo.Body_Part_Examined", "Body_Part_Examined"},
    {15, 126, "COMMENT", 77, F::kText, "StudyInfo.Comment1|StudyInfo.Comment2", "Study_Description"},
    {1, 127, "COMMENT1", 114, F::kText, "StudyInfo.Comment1", "Study_Description"},
    {1, 128, "COMMENT2", 30, F::kText, "StudyInfo.Comment2", "Study_Description"},
    {1, 3050, "COMMENT3", 78, F::kText, "StudyInfo.Comment3", "Study_Description"},
    {1, 3051, "COMMENT4", 79, F::kText, "StudyInfo.Comment4", "Study_Description"},
    {1, 3052, "COMMENT5", 80, F::kText, "StudyInfo.Comment5", "Study_Description"},
    {1, 3053, "COMMENT6", 81, F::kText, "StudyInfo.Comment6", "Study_Description"},
    {1, 3054, "COMMENT7", 82, F::kText, "StudyInfo.Comment7", "Study_Description"},
    {1, 3055, "COMMENT8", 83, F::kText, "StudyInfo.Comment8", "Study_Description"},
    {1, 3056, "COMMENT9", 84, F::kText, "StudyInfo.Comment9", "Study_Description"},
    {1, 3057, "COMMENT10", 85, F::kText, "StudyInfo.Comment10", "Study_Description"},
    {1, 3027, "SOP_EXISTS_STATUS", 134, F::kText, "StudyInfo.SOP_EXISTS_STATUS", nullptr},
    {15, 129, "ORDER_COMMENT", 38, F::kText, "", "Order_Comment"},
    {15, 130, "HEIGHT", 121, F::kDecimal, "", "Patient_Size"},
    {15, 131, "WEIGHT", 122, F::kDecimal, "", "Patient_Weight"},
    {15, 132, "BMI", 128, F::kDecimal, "", nullptr},
    {15, 133, "INSTITUTION_NAME", 125, F::kText, "StudyInfo.Institution_name", "Institution_Name"},
    {15, 134, "DEPARTMENT", 34, F::kText, "", "Department"},
    {15, 135, "REQUESTING_SERVICE", 15, F::kText, "StudyInfo.Requesting_Service", "Requesting_Service"},
    {15, 136, "REQUESTING_PHYSICIAN", 16, F::kText, "StudyInfo.Requesting_Physician", "Requesting_Physician"},
    {15, 137, "REFERRING_PHYSICIAN", 17, F::kText, "StudyInfo.Referring_Physician_Name",
     "Referring_Physician"},
    {15, 138, "READING_PHYSICIAN", 18, F::kText,
     "StudyInfo.Reading_Physician_Name1|StudyInfo.Reading_Physician_Name2|StudyInfo.Reading_Physician_Name3|"
     "StudyInfo.Reading_Physician_Name4|StudyInfo.Reading_Physician_Name5|StudyInfo.Reading_Physician_Name6|"
     "StudyInfo.Reading_Physician_Name7",
     "Reading_Physician"},
    {15, 139, "PERFORMING_PHYSICIAN", 25, F::kText,
     "StudyInfo.Performing_Physician_Name1|StudyInfo.Performing_Physician_Name2", nullptr},
    {15, 140, "OPERATOR_NAME", 35, F::kText, "StudyInfo.Operator_Name", nullptr},
    {15, 141, "OTHER_ID", 36, F::kText, "StudyInfo.Other", "Other_Name"},
    {15, 142, "STATION_NAME", 37, F::kText, "", "Station_Name"},
    {15, 143, "AETITLE", 124, F::kText, "StudyInfo.AE_Title", "AE_Title"},
    {15, 144, "MANUFACTURE", 41, F::kText, "", "Manufacture"},
    {15, 145, "SOFTWAREVERSION", 42, F::kText, "", "Software_Version"},
    {15, 146, "DEVICE_NAME", 43, F::kText, "StudyInfo.Device_Name", "Device_Name"},
    {15, 147, "CREATE_DATE", 44, F::kDate, "StudyInfo.Create_Date", "Create_Date"},
    {15, 148, "UPDATE_DATE", 45, F::kText, "StudyInfo.Update_Date", "Update_Date"},
    {1, 149, "SCENE_STATUS", 130, F::kText, "", nullptr},
    {15, 150, "SERIES_COUNT", 46, F::kInteger,
     "( SELECT COUNT(Exam_ID) FROM SeriesInfo WHERE BaseInfo.Exam_ID = SeriesInfo.Exam_ID )",
     "(SELECT COUNT(DISTINCT Series_Instance_UID) FROM LocalImage WHERE LocalImage.Study_Instance_UID = "
     "LocalStudy.Study_Instance_UID)"},
    {15, 151, "IMAGE_COUNT", 47, F::kInteger,
     "( SELECT COUNT(Exam_ID) FROM ImageInfo WHERE BaseInfo.Exam_ID = ImageInfo.Exam_ID )", "Frame_Count"},
    {4, 152, "ORDER_IMAGECOUNT", 96, F::kInteger, "", "Order_Image_Count"},
    {4, 153, "ORDER_FRAMECOUNT", 97, F::kInteger, "", "Order_Frame_Count"},
    {1, 154, "ATTACH_COUNT", 73, F::kInteger, "", nullptr},
    {3, 156, "REQUEST_STATUS", 123, F::kText, "", nullptr},
    {3, 157, "REQUEST_DESCRIPTION", 72, F::kText, "RequestInfo.Description", nullptr},
    {3, 158, "REQUEST_PHYSICIAN", 71, F::kText, "RequestInfo.Physician", nullptr},
    {3, 159, "READ_JUDGE", 67, F::kInteger, "ReadJudge.Judge", "Readed_Status"},
    {3, 160, "READ_DESCRIPTION", 68, F::kText, "ReadJudge.Description", "Readed_Description"},
    {3, 161, "READ_USER", 69, F::kText, "ReadJudge.UserName", "Readed_UserName"},
    {1, 162, "IMPRESSION", 50, F::kText, "REPORT_INFO.IMPRESSION", nullptr},
    {1, 163, "REPORT", 51, F::kText, "REPORT_INFO.REPORT", nullptr},
    {1, 164, "DIAGNOSIS", 52, F::kText, "REPORT_INFO.DIAGNOSIS", nullptr},
    {1, 165, "REPORT_STATUS", 53, F::kText, "REPORT_INFO.STATUS", nullptr},
    {1, 166, "REPORT_AUTHOR", 54, F::kText, "REPORT_INFO.CREATOR", nullptr},
    {1, 167, "REPORT_DATE", 55, F::kText, "REPORT_INFO.CREATE_DATE", nullptr},
    {1, 168, "FAT_DIAGNOSIS", 65, F::kText, "FatInfo.Diagnosis", nullptr},
    {1, 169, "FAT_AUTHOR", 66, F::kText, "FatInfo.Author", nullptr},
    {4, 170, "CHECKUP_LOCKER", 91, F::kText, "", "Checkup_locked"},
    {4, 171, "CHECKUP_OWNER", 92, F::kText, "", "Checkup_owner"},
    {4, 172, "CHECKUP_PACSSTATE", 95, F::kText, "", "Checkup_pacsState"},
    {1, 182, "ANT_COUNT", 74, F::kText, "", nullptr},
    {1, 3074, "KYREPORT_ID_EXISTS", 136, F::kText, "", nullptr},
    {1, 3801, "KYREPORT_IMPORTANCE", 138, F::kText, "", nullptr},
    {1, 3802, "KYREPORT_INSPECTION", 139, F::kText, "", nullptr},
};

// Indexed by the Operator value, so the order must follow the enum: kIncludedIn is 4 and its token
// is "of". The tokens are also what settings store, so changing one makes conditions saved with
// the old token unreadable.
constexpr const char* kOperatorTokens[StudyCondition::kOperatorCount] = {
    "=", "!=", "in", "nin", "of", "nof", ">", "<", ">=", "<=", "top", "ntop", "btm", "nbtm"};

// getDisplayText adds the operator number to this id, so the sentence patterns must have
// consecutive ids in the order of the Operator enum.
constexpr unsigned kFirstOperatorMessage = msg::kIs;

// Labels are looked up here, once, and then kept in the rows; only applyFieldOverrides changes
// them later.
std::vector<StudyConditionField> buildCatalogue() {
    std::vector<StudyConditionField> rows;
    rows.reserve(std::size(kFieldSeeds) + 1);
    for (const auto& seed : kFieldSeeds) {
        // Aggregate initialisation goes by position, so these values must stay in the member order
        // of StudyConditionField.
        rows.push_back({seed.modes, util::getMessage(seed.labelId), seed.key, seed.column, seed.type,
                        seed.serverExpression, seed.localColumn});
    }
    // Its default null key is the only thing that stops the pointer walks, which carry no length.
    // It must stay the last row, and no seed may have a null key.
    rows.push_back({}); // the end row
    return rows;
}

// printf's "%s" filled in order.
std::string fill(const std::string& pattern, const std::string& first, const std::string& second) {
    // Only the pattern is scanned, never the inserted text, so a "%s" typed by the user in a value
    // comes out unchanged. The pattern "%s is %s" with "Sex" and "M" gives "Sex is M".
    std::string out;
    const std::string* args[] = {&first, &second};
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The check on next keeps the index inside args; a third "%s" in the pattern is copied as
        // it stands.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next < 2) {
            out += *args[next++];
            // Steps onto the 's'; the loop's own increment then moves past it.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace

// The function-local static is built on the first call, and the language makes that initialisation
// happen once even if threads race for it. The vector is never resized afterwards, so row pointers
// handed out stay valid until the program ends.
StudyConditionField* StudyCondition::getFieldTable() {
    static std::vector<StudyConditionField> catalogue = buildCatalogue();
    return catalogue.data();
}

namespace {

// The first catalogue row the predicate accepts, or null.
template <typename Accept> const StudyConditionField* firstField(Accept accept) {
    // The key is tested before the predicate runs, so a predicate may use row.key without a null
    // check.
    for (const StudyConditionField* row = StudyCondition::getFieldTable(); row->key != nullptr; ++row) {
        if (accept(*row)) {
            return row;
        }
    }
    return nullptr;
}

} // namespace

// Each column occurs once in the seeds, so the first match is the only one. Column 0 is a real
// field (EXAM_ID), which is why an unset condition uses -1, a column no row has.
const StudyConditionField* StudyCondition::findField(int column) {
    return firstField([column](const StudyConditionField& row) { return row.column == column; });
}

// The std::string on the left makes this a comparison of characters, not of pointers.
const StudyConditionField* StudyCondition::findField(const std::string& key) {
    return firstField([&key](const StudyConditionField& row) { return key == row.key; });
}

// Keys that the catalogue lacks are ignored, and rows that the maps do not name keep their present
// text, including that of an earlier call. An empty server expression takes the field out of
// server searches, because makeSQL then returns nothing for it. Local columns cannot be
// overridden.
void StudyCondition::applyFieldOverrides(const std::map<std::string, std::string>& labels,
                                         const std::map<std::string, std::string>& serverExpressions) {
    for (StudyConditionField* row = getFieldTable(); row->key != nullptr; ++row) {
        if (const auto label = labels.find(row->key); label != labels.end()) {
            row->label = label->second;
        }
        if (const auto expression = serverExpressions.find(row->key); expression != serverExpressions.end()) {
            row->serverExpression = expression->second;
        }
    }
}

// The range check must come before the array access, since the operator is a plain int that
// setOperator accepts unchecked.
const char* StudyCondition::operatorToken(int op) {
    return op >= 0 && op < kOperatorCount ? kOperatorTokens[op] : "";
}

// makeSQL relies on this for fields with several alternatives. "Comment is not X" must hold for
// Comment1 and for Comment2, so the negative tests are joined with AND, whereas for "is X" one
// match is enough and OR is used.
bool StudyCondition::isNegative(int op) {
    return op == kNotEqual || op == kNotIncluding || op == kNotIncludedIn || op == kNotStartingWith ||
           op == kNotEndingWith;
}

std::string StudyCondition::getDisplayText() const {
    const StudyConditionField* field = findField(m_column);
    // An operator outside the range would be added to the first message id and pick an unrelated
    // message, so it is refused here.
    if (field == nullptr || m_operator < 0 || m_operator >= kOperatorCount) {
        return {};
    }
    const std::string pattern = util::getMessage(kFirstOperatorMessage + static_cast<unsigned>(m_operator));
    return fill(pattern, field->label, m_value.empty() ? std::string("(empty)") : m_value);
}

// The value goes last and is not escaped, because parseIniText takes everything after the second
// comma as the value. SEX with kEqual and "M" gives "SEX,=,M" as the first condition and
// "&SEX,=,M" or "|SEX,=,M" after another.
std::string StudyCondition::toIniText(bool first) const {
    const StudyConditionField* field = findField(m_column);
    if (field == nullptr) {
        return {};
    }
    std::string text;
    if (!first) {
        text.push_back(m_or ? '|' : '&');
    }
    return text + field->key + "," + operatorToken(m_operator) + "," + m_value;
}

// Reads left to right and sets members as it goes, so after a false result the object may be half
// filled and should be discarded, as StudyConditionList::loadIni does.
bool StudyCondition::parseIniText(const std::string& text) {
    try {
        const size_t firstComma = text.find(',');
        if (firstComma == std::string::npos) {
            return false;
        }
        // The joiner, if there is one, is the first character of the key part. Without one, m_or
        // keeps its value, which is false in a new condition.
        std::string key = text.substr(0, firstComma);
        if (!key.empty() && key[0] == '&') {
            key.erase(0, 1);
            m_or = false;
        } else if (!key.empty() && key[0] == '|') {
            key.erase(0, 1);
            m_or = true;
        }
        const StudyConditionField* field = findField(key);
        if (field == nullptr) {
            return false;
        }
        m_column = field->column;
        const size_t secondComma = text.find(',', firstComma + 1);
        if (secondComma == std::string::npos) {
            return false;
        }
        // For "SEX,=,M" the commas are at 3 and 5, so the token starts at 4 and is 5 - 3 - 1 = 1
        // character long.
        const std::string token = text.substr(firstComma + 1, secondComma - firstComma - 1);
        int op = 0;
        // Ends at kOperatorCount when no token matches, which the next check turns into a failure.
        while (op < kOperatorCount && token != kOperatorTokens[op]) {
            ++op;
        }
        if (op == kOperatorCount) {
            return false;
        }
        m_operator = op;
        // Further commas belong to the value: "MODALITY,of,CT,MR" gives "CT,MR", the list that the
        // "of" operator needs. A text that ends at the second comma gives an empty value, which is
        // valid.
        m_value = text.substr(secondComma + 1);
        return true;
    } catch (const std::exception&) {
        // An exception from the string work counts as an unreadable text, so callers have only the
        // return value to check.
        return false;
    }
}
