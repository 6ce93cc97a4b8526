// Edits of registered rows: a study's judgement and a series' protocol name.

#include "localdb/LocalDB.h"

#include "core/files/LogWriter.h"
#include "core/text/DateUtil.h"
#include "core/text/Numbers.h"
#include "localdb/DBManager.h"
#include "localdb/DBText.h"
#include "records/columns/SeriesColumn.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

#include <exception>

namespace {

// The eight markers are filled by position from the vector in updateStudyJudge: UID, marker,
// visit, cycle, RECIST, WHO, comment, date. A change of order must be made in both places.
const char* const kJudgeCall = "Velto_Regist ?,?,?,?,?,?,?,?";
const char* const kStudyDateUpdate =
    "UPDATE LocalStudy SET Study_Date=?,Study_Time=?,Entry_Date=CURRENT_TIMESTAMP WHERE Study_Instance_UID=?";
const char* const kProtocolUpdate =
    "UPDATE LocalImage SET Protocol_Name=?,Entry_Date=CURRENT_TIMESTAMP WHERE SOP_Instance_UID=?";

} // namespace

// Turns an exception from the database into a logged false, so the callers can chain edits by
// testing the result. The log gets the statement with its markers, not the bound values.
bool LocalDB::runEdit(const char* sql, const std::vector<std::string>& params) {
    try {
        m_database->execute(sql, params, m_retryCount, m_retryWaitMs);
        return true;
    } catch (const std::exception&) {
        log(LOG_ERROR, std::string("SQL ERROR.\n") + sql);
        return false;
    }
}

// The judgement goes first, and the study row is updated only once that call has succeeded.
bool LocalDB::updateStudyJudge(StudyInfo* study) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const ColumnText uid = study->getValue(StudyColumn::StudyIuid);
    const std::vector<std::string> judgement = {
        uid.str(),
        study->getValue(StudyColumn::VeltoMarker).str(),
        std::to_string(util::readLeadingNumber<int>(study->getValue(StudyColumn::VeltoVisit).str())),
        study->getValue(StudyColumn::VeltoCycle).str(),
        study->getValue(StudyColumn::VeltoRecist).str(),
        study->getValue(StudyColumn::VeltoWho).str(),
        study->getValue(StudyColumn::VeltoComment).str(),
        study->getValue(StudyColumn::VeltoDate).str(),
    };
    if (!runEdit(kJudgeCall, judgement)) {
        return false;
    }
    // The separators go before the cut: "2024/05/17" becomes "20240517" and fits the 8 places,
    // where cutting first would leave "2024/05/".
    return runEdit(
        kStudyDateUpdate,
        {cutText(util::removeDateSeparators(study->getValue(StudyColumn::StudyDateReceived).str()), 8),
         cutText(study->getValue(StudyColumn::StudyTimeReceived).str(), 16), uid.str()});
}

// The name is kept in each image row, so it is cut to 128 once and then written image by image,
// keyed by SOP Instance UID. The first failed statement ends the loop; a series without images
// succeeds without a statement.
bool LocalDB::updateProtocolName(SeriesInfo* series) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const std::string protocol = cutText(series->getValue(SeriesColumn::ProtocolName).str(), 128);
    for (const ImageInfo* image : series->getImageList()) {
        // Frame records stand for frames of an image whose own record carries the row.
        if (image->getFrameNumber() >= 1) {
            continue;
        }
        if (!runEdit(kProtocolUpdate, {protocol, image->getAttribute(ImageAttribute::SopInstanceUid)})) {
            return false;
        }
    }
    return true;
}
