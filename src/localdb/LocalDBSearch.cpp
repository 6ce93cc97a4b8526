// The study and image searches of the local database.

#include "localdb/LocalDB.h"

#include "core/files/LogWriter.h"
#include "localdb/DBManager.h"
#include "localdb/DBText.h"
#include "localdb/SeriesImageListReader.h"
#include "localdb/StudyListReader.h"
#include "platform/db/SqlLiteral.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

#include <exception>

// Searches studies and images by building SELECT statements as text and running them with readers
// that receive the list or study to fill. The searches by UID and refreshStudy all pass through
// searchStudy, so the configured requesting services and AE titles restrict them too.
// searchSeriesImage has its own statement and gathers the series of a merged study from its parts.
// Conditions are joined in as text, so values must be escaped or made into literals beforehand. A
// database error is logged and returned as false.
const char* const LocalDB::kStudySelect =
    "Patient_ID,Accession_Number,Study_ID,Patient_Name,Patient_Alphabet,Patient_Kana,Patient_Sex,"
    "Patient_Birth_Date,Patient_Comment,Patient_Age,Study_Instance_UID,Study_Date,Study_Time,"
    "Requesting_Service,Requesting_Physician,Referring_Physician,Reading_Physician,Institution_Name,"
    "Department,Device_Name,Modality,Body_Part_Examined,Study_Description,Patient_Size,Patient_Weight,"
    "AE_Title,Other_Name,Manufacture,Software_Version,Station_Name,(SELECT COUNT(DISTINCT "
    "Series_Instance_UID) FROM LocalImage WHERE LocalImage.Study_Instance_UID = "
    "LocalStudy.Study_Instance_UID),Image_Count,Frame_Count,(SELECT COUNT(*) FROM LocalAttach WHERE "
    "LocalAttach.Study_Instance_UID = LocalStudy.Study_Instance_UID AND LocalAttach.Uploaded=2),"
    "CONVERT(char, Entry_Date, 120),Create_Date,Reserve1,Reserve2,Reserve3,Reserve4,Reserve5,Readed_Status,"
    "Readed_Description,Readed_UserName,VeltoJudge.Marker,VeltoJudge.Visit,VeltoJudge.Cycle,"
    "VeltoJudge.Recist_Judge,VeltoJudge.Who_Judge,VeltoJudge.Comment,VeltoJudge.Judge_Date,0 FROM "
    "LocalStudy LEFT OUTER JOIN VeltoJudge ON LocalStudy.Study_Instance_UID=VeltoJudge.Target_UID";

// Ends with a comma because makeSeriesImageSQL adds one more value and the FROM clause; used
// without that it is not a complete statement.
const char* const LocalDB::kSeriesImageSelect =
    "SELECT Series_Instance_UID,Series_Number,SOP_Instance_UID,Modality,Body_Part_Examined,Study_Description,"
    "Series_Description,Protocol_Name,Image_Number,SOP_Class_UID,Scan_Options,Slice_Thickness,"
    "Patient_Orientation,Image_Position,Image_Orientation,Repetition_Time,Echo_Time,Scaning_Sequence,"
    "Flip_Angle,Slice_Location,Image_Time,View_Position,View_Modifier,Laterality,Nipple_Position,"
    "Offset_Pos_Row,Offset_Pos_Col,Pixel_Spacing_Row,Pixel_Spacing_Col,Window_Level,Window_Width,"
    "Image_Comments,Number_Of_Frame,Document_Date,Document_Time,Complete_Flag,Complete_Description,"
    "Concept_Code,Concept_Name,";

namespace {} // namespace

// Empty values are skipped, and if none remain the condition is unchanged, which means no
// restriction and not an empty result. For AE_Title with A, an empty text and B, the list holds
// the literals of A and B.
void LocalDB::appendInFilter(std::string& condition, const char* column,
                             const std::vector<std::string>& values) {
    std::string list;
    for (const auto& value : values) {
        if (value.empty()) {
            continue;
        }
        if (!list.empty()) {
            list += ",";
        }
        list += platform::db::stringLiteral(value);
    }
    if (list.empty()) {
        return;
    }
    if (!condition.empty()) {
        condition += " AND ";
    }
    condition += std::string(column) + " IN(" + list + ")";
}

std::string LocalDB::makeStudySQL(const std::string& where, bool firstOnly) const {
    // The filters are added with AND and without parentheses around where. As AND binds tighter
    // than OR, a where with an OR at its top level has to bring its own parentheses.
    std::string condition = where;
    appendInFilter(condition, "Requesting_Service", m_requestingServices);
    appendInFilter(condition, "AE_Title", m_aeTitles);
    // kStudySelect starts with its first column and not with SELECT, which leaves room for TOP 1
    // in between.
    std::string sql = "SELECT ";
    if (firstOnly) {
        sql += "TOP 1 ";
    }
    sql += kStudySelect;
    if (!condition.empty()) {
        sql += " WHERE " + condition;
    }
    // With firstOnly the order decides which study is returned: the one with the oldest
    // Entry_Date, with the UID settling ties. Registering another file of a stored study sets its
    // Entry_Date to the current time and so moves it back in this order.
    sql +=
        firstOnly ? " ORDER BY Entry_Date ASC, Study_Instance_UID ASC" : " ORDER BY Study_Instance_UID ASC";
    return sql;
}

// True means that the query ran, not that a study was found; a caller who needs a hit must look at
// the list, as refreshStudy does.
bool LocalDB::searchStudy(StudyInfoList* list, const std::string& where, bool firstOnly) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!checkConnection()) {
        return false;
    }
    StudyListReader reader(this, list);
    try {
        m_database->run(makeStudySQL(where, firstOnly), &reader, 3, 1000);
    } catch (const std::exception& e) {
        log(LOG_ERROR, std::string("SQL ERROR. : ") + e.what());
        return false;
    }
    return true;
}

bool LocalDB::searchStudyByUID(StudyInfoList* list, const std::string& uid) {
    return searchStudy(list, "Study_Instance_UID='" + escapeSQLString(uid, -1, false) + "'", false);
}

bool LocalDB::searchStudiesByUIDs(StudyInfoList* list, std::vector<std::string> uids) {
    if (uids.empty()) {
        // Without UIDs the list would be "IN()", which is not valid SQL, so the call fails before
        // any query.
        return false;
    }
    if (uids.size() == 1) {
        return searchStudyByUID(list, uids.front());
    }
    std::string literals;
    for (const auto& uid : uids) {
        if (!literals.empty()) {
            literals += ",";
        }
        literals += platform::db::stringLiteral(uid);
    }
    // The studies come back ordered by UID, not in the order of the argument.
    return searchStudy(list, "Study_Instance_UID IN(" + literals + ")", false);
}

bool LocalDB::refreshStudy(StudyInfo* study) {
    StudyInfoList found(true);
    // Anything but exactly one hit leaves the study as it was. A study outside the configured
    // filters is not found either.
    if (!searchStudyByUID(&found, study->getValue(StudyColumn::StudyIuid).str()) || found.size() != 1) {
        return false;
    }
    study->copyFrom(*found.front(), false);
    return true;
}

std::string LocalDB::makeSeriesImageSQL(const StudyInfo* study, const std::string& seriesUid,
                                        const std::string& sopClassUid) const {
    std::string sql = std::string(kSeriesImageSelect) + "0 FROM LocalImage WHERE ";
    sql += "Study_Instance_UID='" +
           escapeSQLString(study->getValue(StudyColumn::StudyIuid).str(), -1, false) + "'";
    // An empty series UID or SOP class UID sets no restriction, so with both empty the images of
    // the whole study are selected.
    if (!seriesUid.empty()) {
        sql += " AND Series_Instance_UID='" + escapeSQLString(seriesUid, -1, false) + "'";
    }
    if (!sopClassUid.empty()) {
        sql += " AND SOP_Class_UID='" + escapeSQLString(sopClassUid, -1, false) + "'";
    }
    // The numbers are stored as texts, in which "10" would sort before "2", so they are converted
    // for sorting. The columns take up to 12 characters, more than an int can hold with its
    // maximum of 2147483647, while bigint can. The UIDs give equal numbers a fixed order.
    sql += m_intCastKind == 1
               ? " ORDER BY CONVERT(int, Series_Number), Series_Instance_UID,CONVERT(int, "
                 "Image_Number), SOP_Instance_UID"
               : " ORDER BY CONVERT(bigint, Series_Number), Series_Instance_UID,CONVERT(bigint, "
                 "Image_Number), SOP_Instance_UID";
    return sql;
}

bool LocalDB::searchSeriesImage(StudyInfo* study, bool expandFrames, const std::string& seriesUid,
                                const std::string& sopClassUid) {
    // A merged study has its parts searched one by one, and each part that isn't merged itself
    // takes the lock further down. The first failure ends the search, but series already added
    // from earlier parts stay in the study.
    if (const StudyInfoList* merged = study->getMergedStudies()) {
        for (StudyInfo* part : *merged) {
            if (!searchSeriesImage(part, expandFrames, seriesUid, sopClassUid)) {
                return false;
            }
            for (unsigned i = 0; i < part->getChildCount(); ++i) {
                // Children that are not series are passed over.
                if (auto* series = dynamic_cast<SeriesInfo*>(part->getChild(i))) {
                    SeriesInfo* copy = series->clone(part); // the copy keeps its own study
                    copy->copyImages(*series);
                    study->addChild(copy);
                }
            }
        }
        return true;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!checkConnection()) {
        return false;
    }
    SeriesImageListReader reader(this, study, expandFrames);
    try {
        m_database->run(makeSeriesImageSQL(study, seriesUid, sopClassUid), &reader, 3, 1000);
    } catch (const std::exception& e) {
        log(LOG_ERROR, std::string("SQL ERROR. : ") + e.what());
        return false;
    }
    return true;
}
