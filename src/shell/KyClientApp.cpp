#include "shell/KyClientApp.h"

#include "appbase/SysLogger.h"
#include "core/settings/IniFile.h"
#include "localdb/LocalDB.h"
#include "net/DicomWeb.h"
#include "net/SCPInfoList.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/SharedMemory.h"
#include "profiles/ToolInfoList.h"
#include "server/ZubRequester.h"
#include "shell/ClientFrame.h"
#include "shell/StartupLock.h"

namespace {

// The client is the light edition of the stand-alone application.
constexpr int kStandAloneKind = 1;
constexpr int kLightEdition = 1;

} // namespace

KyClientApp::KyClientApp() : KyApp(kStandAloneKind, kLightEdition) {}

KyClientApp::~KyClientApp() {
    // The user's settings first, then the sources; the image servers go with the base.
    m_frame.reset();
    m_userIni.reset();
    m_localDb.reset();
    m_dicomServers.reset();
    m_qidoServers.reset();
    m_findTools.reset();
    m_trayTools.reset();
    m_auditSender.reset();
    m_startupMapping.reset();
}

void KyClientApp::setLocalDb(std::unique_ptr<LocalDB> localDb) {
    m_localDb = std::move(localDb);
}

void KyClientApp::setDicomServers(std::unique_ptr<SCPInfoList> servers) {
    m_dicomServers = std::move(servers);
}

void KyClientApp::setQidoServers(std::unique_ptr<DicomWebList> servers) {
    m_qidoServers = std::move(servers);
}

void KyClientApp::setUserIni(std::unique_ptr<IniFile> userIni) {
    m_userIni = std::move(userIni);
}

void KyClientApp::checkServerColumns() {
    ZubRequester* requester = getRequester();
    m_hasRequestingPhysician =
        requester != nullptr && requester->checkDBExist("StudyInfo", "Requesting_Physician");
    m_hasInstitutionName = requester != nullptr && requester->checkDBExist("StudyInfo", "Institution_Name");
}
