/*
 * Sends the patient link queries to the image server and has a handler fill the caller's container
 * from each answer. A query is a parameter string naming an SQL file, plus its values if it has
 * any. Text placed in a condition is quoted for SQL first, and only then is the whole condition
 * URL-encoded. The functions that fill a vector clear it before anything else, and
 * searchRefPatientStudies feeds the IDs of a link lookup into a study search.
 */
#include "server/PatientLinks.h"

#include "core/desktop/CursorStack.h"
#include "core/text/TextUtil.h"
#include "records/study/PatientInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/CommonDB.h"
#include "server/PatientResultHandler.h"
#include "server/ServerQuery.h"
#include "server/StudySearch.h"
#include "server/ZubRequester.h"

namespace {

constexpr const char* kSqlFunction = "sqlminus";

/// A silent query with the wait cursor shown.
bool quietQuery(ZubRequester& requester, const std::string& params, ZubHandler& handler) {
    // The guard lives until the function returns, so the wait cursor covers the whole request.
    ScopedCursor wait(CursorStack::kWait);
    return serverquery::requestQuietly(requester, kSqlFunction, params, handler);
}

std::string sqlQuoted(const std::string& value) {
    return "'" + escapeSQLQuotes(value) + "'";
}

} // namespace

bool selectRefPatients(ZubRequester* requester, PatientInfoList* target, const std::string& where) {
    if (!requester)
        return serverquery::reportNoRequester();
    // One flag picks the template, the form of the condition and the function name; the three must
    // agree on the database mode.
    const bool main = requester->isMainServer();
    const std::string params = getSqlTemplate("file=SelectRefPatient.sql&where=", main) +
                               util::urlEncode(convertWhereForCommonDB(where, main));
    PatientResultHandler handler(target);
    return serverquery::requestOrReport(*requester, getSqlFunctionName(kSqlFunction, main), params, handler);
}

bool selectPatientRefInfo(ZubRequester* requester, std::vector<PatientRefInfo*>& target,
                          const std::string& patientId, const std::string& hospitalCode) {
    // Clearing drops only the pointers: pairs from an earlier call stay the caller's to delete.
    target.clear();
    if (!requester)
        return false;
    std::string condition = "Patient_ID = " + sqlQuoted(patientId);
    // Patient 12 at hospital H1 gives Patient_ID = '12' AND Hospital_Code = 'H1'.
    if (!hospitalCode.empty())
        condition += " AND Hospital_Code = " + sqlQuoted(hospitalCode);
    PatientRefInfoAllHandler handler(target);
    return quietQuery(*requester, "file=SelectPatientRefInfo.sql&where=" + util::urlEncode(condition),
                      handler);
}

bool selectPatientRefInfoAll(ZubRequester* requester, std::vector<PatientRefInfo*>& target) {
    target.clear();
    if (!requester)
        return false;
    PatientRefInfoAllHandler handler(target);
    return quietQuery(*requester, "file=SelectPatientRefInfoAll.sql", handler);
}

bool selectRefPatientID(ZubRequester* requester, std::vector<std::string>& target,
                        const std::string& groupId) {
    target.clear();
    // An empty group ID gives false without a request, so the result alone does not tell it from a
    // failed query.
    if (!requester || groupId.empty())
        return false;
    PatientRefHandler handler(target);
    return quietQuery(*requester, "file=SelectRefPatientID.sql&gid=" + util::urlEncode(groupId), handler);
}

bool selectRefPatientIDWithHospitalCode(ZubRequester* requester, std::vector<std::string>& target,
                                        const std::string& groupId, const std::string& hospitalId) {
    target.clear();
    if (!requester || groupId.empty() || hospitalId.empty())
        return false;
    PatientRefHandler handler(target);
    return quietQuery(*requester,
                      "file=SelectRefPatientIDWithHospitalCode.sql&gid=" + util::urlEncode(groupId) +
                          "&hospitalID=" + util::urlEncode(hospitalId),
                      handler);
}

bool selectRefPatientIDWithPatientIDList(ZubRequester* requester, const std::vector<std::string>& patientIds,
                                         const std::string& extraWhere, std::vector<std::string>& target) {
    target.clear();
    if (!requester || patientIds.empty())
        return false;
    std::string condition;
    for (const std::string& id : patientIds)
        condition += (condition.empty() ? "" : " OR ") + ("PatientRefInfo.Patient_ID = " + sqlQuoted(id));
    // AND binds tighter than OR in SQL, so without the parentheses a condition in extraWhere would
    // apply to the last ID only. extraWhere is appended as it stands and must bring its own
    // leading space and AND.
    condition = "(" + condition + ")" + extraWhere;
    PatientRefHandler handler(target);
    return quietQuery(*requester,
                      "file=SelectRefPatientIDWithPatientIDList.sql&where=" + util::urlEncode(condition),
                      handler);
}

bool searchRefPatientStudies(ZubRequester* linkRequester, ZubRequester* searchRequester,
                             StudyInfoList* target, const std::string& where,
                             const std::string& leadingCondition, const std::string& hospitalId,
                             const std::string& groupId) {
    if (!searchRequester)
        return false;
    std::vector<std::string> ids;
    const bool found = hospitalId.empty()
                           ? selectRefPatientID(linkRequester, ids, groupId)
                           : selectRefPatientIDWithHospitalCode(linkRequester, ids, groupId, hospitalId);
    if (!found)
        return false;
    // A group without patients is a success with nothing to merge; an empty IN () list would not
    // be valid SQL.
    if (ids.empty())
        return true;
    std::string list = "PatientInfo.Patient_ID IN (";
    for (std::size_t i = 0; i < ids.size(); ++i)
        list += (i ? ", " : "") + sqlQuoted(ids[i]);
    StudyInfoList studies(true);
    // where must end so that AND can follow directly, for instance with a space; IDs A and B then
    // add AND PatientInfo.Patient_ID IN ('A', 'B'). A failed search leaves the target as it was
    // and still gives true.
    if (selectStudy(searchRequester, &studies, where + "AND " + list + ")", leadingCondition) && target)
        target->mergeTaking(studies);
    return true;
}
