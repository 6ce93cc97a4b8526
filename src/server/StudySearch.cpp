/*
 * Builds the WHERE conditions for study queries, sends them through the serverquery helpers and
 * lets a result handler fill a list, a count or one existing study. Most searches run in two
 * steps: the study server's rows come first, then the ThinSlice server, if there is one, is asked
 * for matching UIDs and the studies already read are marked. The order matters, since marking
 * compares UIDs with those in the list. A false answer can therefore come from the second step,
 * with the rows of the first already stored.
 */
#include "server/StudySearch.h"

#include "core/desktop/CursorStack.h"
#include "core/text/TextUtil.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/CommonDB.h"
#include "server/ServerQuery.h"
#include "server/StudyResultHandler.h"
#include "server/ZubRequester.h"

namespace {

constexpr const char* kStudyTemplate = "file=SelectStudy26.sql&where=";
constexpr const char* kCountTemplate = "file=SelectStudy20Count.sql&where=";
constexpr const char* kUidTemplate = "file=SelectStudyUID.sql&where=";
constexpr const char* kStudySearchSqlFunction = "sqlminus";

/// Template, leading condition and WHERE text, each converted and URL-encoded.
std::string searchParams(const ZubRequester& requester, const char* sqlTemplate, const std::string& where,
                         const std::string& leadingCondition) {
    // Only the conditions are URL-encoded. The template already holds parameter syntax, whose "&"
    // and "=" must reach the server as they are. Conversion comes before encoding because it works
    // on the WHERE text itself.
    const bool main = requester.isMainServer();
    std::string params = getSqlTemplate(sqlTemplate, main);
    if (!leadingCondition.empty())
        params += util::urlEncode(convertWhereForCommonDB(leadingCondition, main));
    if (!where.empty())
        params += util::urlEncode(convertWhereForCommonDB(where, main));
    return params;
}

/// A by-UID or exam condition goes unencoded, as the server has always taken it.
std::string rawStudyParams(const ZubRequester& requester, const std::string& condition) {
    const bool main = requester.isMainServer();
    return getSqlTemplate(kStudyTemplate, main) + convertWhereForCommonDB(condition, main);
}

std::string studyFunction(const ZubRequester& requester) {
    return getSqlFunctionName(kStudySearchSqlFunction, requester.isMainServer());
}

/// Asks the ThinSlice server, when there is one, which studies of the list it holds.
bool markThinSliceStudies(ZubRequester& requester, StudyInfoList& list, const std::string& condition) {
    // Having no ThinSlice server counts as success. The condition is appended exactly as passed,
    // so any encoding is up to the caller.
    ZubRequester* thinSlice = requester.getThinSlice();
    if (!thinSlice)
        return true;
    StudyUIDResultHandler handler(list);
    return serverquery::requestOrReport(*thinSlice, kStudySearchSqlFunction, kUidTemplate + condition,
                                        handler);
}

std::string uidCondition(const std::string& uid) {
    return " AND (StudyInfo.Study_Instance_UID='" + escapeSQLQuotes(uid) + "')";
}

} // namespace

// Texts 1.2 and 1.3 with separator "," give '1.2','1.3'; no texts give an empty string. Quotes
// inside a text are not doubled here, so the caller escapes them first.
std::string joinQuoted(const std::vector<std::string>& texts, const std::string& separator) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i)
        joined += (i ? separator : std::string()) + "'" + texts[i] + "'";
    return joined;
}

bool selectStudy(ZubRequester* requester, StudyInfoList* target, const std::string& where,
                 const std::string& leadingCondition) {
    if (!requester)
        return serverquery::reportNoRequester();
    StudyResultHandler handler(requester, target);
    if (!serverquery::requestOrReport(*requester, studyFunction(*requester),
                                      searchParams(*requester, kStudyTemplate, where, leadingCondition),
                                      handler))
        return false;
    // The leading condition is not part of this query, so the answer may name studies outside the
    // list; the handler passes over those. Without a list there is nothing to mark.
    return !target || markThinSliceStudies(*requester, *target, util::urlEncode(where));
}

bool selectStudyCount(ZubRequester* requester, int& count, const std::string& where,
                      const std::string& leadingCondition) {
    if (!requester)
        return serverquery::reportNoRequester();
    StudyCountResultHandler handler;
    if (!serverquery::requestOrReport(*requester, studyFunction(*requester),
                                      searchParams(*requester, kCountTemplate, where, leadingCondition),
                                      handler))
        return false;
    // Written only after a successful request, so on failure the caller's count keeps its old
    // value.
    count = handler.getCount();
    return true;
}

bool selectStudyByUID(ZubRequester* requester, StudyInfoList* target, const std::string& uid) {
    if (!requester)
        return serverquery::reportNoRequester();
    // The condition travels unencoded, so the UID is checked before it becomes part of the
    // request.
    if (!serverquery::isUid(uid))
        return serverquery::refuseValue(*requester, "Study Instance UID", uid);
    const std::string condition = uidCondition(uid);
    StudyResultHandler handler(requester, target);
    if (!serverquery::requestOrReport(*requester, studyFunction(*requester),
                                      rawStudyParams(*requester, condition), handler))
        return false;
    return !target || markThinSliceStudies(*requester, *target, util::urlEncode(condition));
}

bool selectStudiesByUIDs(ZubRequester* requester, StudyInfoList* target, std::vector<std::string> uids) {
    if (uids.empty())
        return false;
    if (!requester)
        return serverquery::reportNoRequester();
    // A single UID takes the path that also asks the ThinSlice server; the query for several UIDs
    // below does no marking.
    if (uids.size() == 1)
        return selectStudyByUID(requester, target, uids.front());
    // One bad UID refuses the whole request before anything is sent. The vector was taken by
    // value, so escaping in place leaves the caller's texts alone.
    for (std::string& uid : uids) {
        if (!serverquery::isUid(uid))
            return serverquery::refuseValue(*requester, "Study Instance UID", uid);
        uid = escapeSQLQuotes(uid);
    }
    const std::string condition = " AND (StudyInfo.Study_Instance_UID IN (" + joinQuoted(uids, ",") + "))";
    StudyResultHandler handler(requester, target);
    return serverquery::requestOrReport(*requester, studyFunction(*requester),
                                        rawStudyParams(*requester, condition), handler);
}

bool refreshStudy(ZubRequester* requester, StudyInfo* study) {
    if (!requester)
        return serverquery::reportNoRequester();
    if (!study)
        return false;
    const std::string uid = study->getValue(StudyColumn::StudyIuid).str();
    const std::string examId = study->getValue(StudyColumn::ExamId).str();
    std::string condition;
    // The UID is preferred and the exam ID is used only when there is no UID. With neither,
    // nothing is sent and no message is shown.
    if (!uid.empty()) {
        if (!serverquery::isUid(uid))
            return serverquery::refuseValue(*requester, "Study Instance UID", uid);
        condition = uidCondition(uid);
    } else if (!examId.empty()) {
        if (!serverquery::isRawValue(examId))
            return serverquery::refuseValue(*requester, "exam ID", examId);
        condition = " AND (StudyInfo.Exam_ID='" + escapeSQLQuotes(examId) + "')";
    } else {
        return false;
    }
    // In this mode each row overwrites the study, so exactly one must arrive. No row leaves it
    // unrefreshed, and with two it holds the values of the last; both answer false.
    StudyResultHandler handler(requester, study);
    if (!serverquery::requestOrReport(*requester, studyFunction(*requester),
                                      rawStudyParams(*requester, condition), handler) ||
        handler.getStudiesRead() != 1)
        return false;
    // Marking works on a list, so a clone stands in for the study. It is made after the refresh
    // and thus carries the UID the row brought, which the handler compares even when the search
    // went by exam ID.
    StudyInfoList copy(true);
    copy.push_back(study->clone(true));
    const bool asked = markThinSliceStudies(*requester, copy, condition);
    // The mark is copied back only when set, so a study not found keeps the flag it had. This
    // happens even if the request failed, as the UID may have been read before the failure.
    if (copy.front()->isFoundOnThinSlice())
        study->setFoundOnThinSlice(true);
    return asked;
}
