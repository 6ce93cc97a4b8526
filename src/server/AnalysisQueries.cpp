/*
 * Sends two sqlminus requests to the image server, each with a row handler that fills the caller's
 * list. The annotation query takes its requester from the study and fails without a report when
 * there is none, while the fat query is given its requester and reports a missing one.
 */
#include "server/AnalysisQueries.h"

#include "core/text/TextUtil.h"
#include "records/study/StudyInfo.h"
#include "server/AnalysisResultHandlers.h"
#include "server/ServerQuery.h"
#include "server/ZubRequester.h"

bool selectValidAnnotations(StudyInfo* study, std::vector<std::string>& target) {
    ZubRequester* requester = study ? study->getRequester(false) : nullptr;
    if (!requester)
        return false;
    // The exam ID is any text and travels percent-encoded; the UID keeps to its own grammar.
    const std::string examId = study->getValue(StudyColumn::ExamId).str();
    const std::string studyUid = study->getValue(StudyColumn::StudyIuid).str();
    // This must come before the request is built, since the UID goes in without escaping or
    // encoding.
    if (!serverquery::isUid(studyUid))
        return serverquery::refuseValue(*requester, "Study Instance UID", studyUid);
    AnnotationVaridResultHandler handler(target);
    return serverquery::requestQuietly(*requester, "sqlminus",
                                       "file=SelectAntValid3.sql&examID='" +
                                           util::urlEncode(escapeSQLQuotes(examId)) + "'&studyID='" +
                                           studyUid + "'",
                                       handler);
}

bool selectFatInfo(ZubRequester* requester, std::vector<FatInfo*>& target,
                   const std::string& sopInstanceUid) {
    if (!requester)
        return serverquery::reportNoRequester();
    // Quotes are escaped for the SQL literal first; the whole condition is percent-encoded
    // afterwards, so its own "=" and quotes travel inside the one where parameter.
    const std::string condition = "FatInfo.SOP_Instance_UID='" + escapeSQLQuotes(sopInstanceUid) + "'";
    FatResultHandler handler(target);
    return serverquery::requestOrReport(
        *requester, "sqlminus", "file=SelectFatInfo2.sql&where=" + util::urlEncode(condition), handler);
}
