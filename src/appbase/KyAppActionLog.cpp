// The operation history on the image server and the record of the workstations that use the
// client.

#include "appbase/KyApp.h"

#include "appbase/LoginInfo.h"
#include "appbase/UserAdmin.h"
#include "core/files/LogWriter.h"
#include "core/system/SystemHelpers.h"
#include "core/system/VersionInfo.h"
#include "core/text/TextUtil.h"
#include "records/rows/TreeItem.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"

#include <exception>

namespace {

constexpr int kPatientIdColumn = 1;
constexpr int kPatientNameColumn = 4;
constexpr int kStudyDateColumn = 13;
constexpr int kModalityColumn = 27;

} // namespace

std::string KyApp::usageHostName() const {
    return util::getHostName();
}

bool KyApp::putActionLog(const TreeItem* study, const std::string& exam, const std::string& action,
                         const std::string& note, ZubRequester* requester) {
    std::string patientId, patientName, studyDate, modality;
    if (study) {
        patientId = study->getValue(kPatientIdColumn, 0);
        patientName = study->getValue(kPatientNameColumn, 0);
        studyDate = study->getValue(kStudyDateColumn, 0);
        modality = study->getValue(kModalityColumn, 0);
    }
    if (!m_serverOptions.actionLog || !m_requester)
        return true;
    try {
        const std::string user = getLoginInfo()->getUserID(false);
        ZubRequester* target = requester ? requester : m_requester.get();
        target->putOperationLog(user, exam, action, patientId, patientName, studyDate, modality, note);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool KyApp::putActionLog(const std::string& action) {
    return putActionLog(nullptr, "", action, "", nullptr);
}

void KyApp::reportUsage(ZubRequester* requester, const std::string& type) {
    if (!requester)
        return;
    const std::string hostName = usageHostName();
    std::vector<std::string> addresses;
    if (!util::resolveHostAddresses(addresses, hostName))
        return;
    util::sortIpAddresses(addresses);
    std::string joined;
    for (const std::string& address : addresses)
        joined += (joined.empty() ? "" : "|") + address;
    // The client program's own version; it is not kept in the program folder here.
    const std::string version = getFileVersion(util::getModuleFilePath());
    // Values of a server template: quotes doubled and encoded, so that a "&" in a host name or a
    // version cannot add parameters.
    const std::string params = "file=SetUsageInfo.sql&ip=" + sqlValue(joined) +
                               "&hostName=" + sqlValue(hostName) + "&version=" + sqlValue(version) +
                               "&type=" + sqlValue(type);
    try {
        ExecSQLHandler handler;
        requester->request("sqlminus", params, handler);
    } catch (const std::exception& e) {
        if (m_logger)
            m_logger->writeFormat(LOG_ERROR, "%s", e.what());
    }
}
