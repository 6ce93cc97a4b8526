#include "shell/KyClientApp.h"

#include "appbase/SysLogger.h"
#include "controls/CCoolMenu.h"
#include "core/desktop/CBitmapEx.h"
#include "core/settings/IniFile.h"
#include "dicom/CTagDic.h"
#include "dicom/Uids.h"
#include "localdb/LocalDB.h"
#include "net/DicomWeb.h"
#include "net/SCPInfoList.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/SharedMemory.h"
#include "profiles/SubseriesSettings.h"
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
    // Its style drew the frame's menus: it goes after them.
    m_menu.reset();
    m_userIni.reset();
    m_localDb.reset();
    m_systemProfile.reset();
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

CBitmapEx* KyClientApp::getSopClassBitmap(const std::string& sopClassUid) {
    // The picture of each kind; 9 to 11 (folder, transfer, other) share one.
    static constexpr int kResources[12] = {0, 213, 214, 216, 218, 222, 215, 217, 221, 219, 219, 219};
    constexpr int kRtKind = 8;
    const CTagDic* dictionary = getTagDic();
    int kind = dictionary != nullptr ? dictionary->getSOPClassKind(sopClassUid) : 0;
    if (kind < 1 || kind > 11) {
        // The two RT image classes the dictionary may not know show as RT objects.
        if (sopClassUid != uids::kRTImageStorage && sopClassUid != uids::kRTDoseStorage) {
            return nullptr;
        }
        kind = kRtKind;
    }
    // Kinds 9 to 11 keep one picture, cached under kind 9.
    const int slot = kind >= 9 ? 9 : kind;
    if (!m_sopClassBitmaps[slot]) {
        auto bitmap = std::make_unique<CBitmapEx>();
        bitmap->loadBitmap(kResources[kind], 1);
        m_sopClassBitmaps[slot] = std::move(bitmap);
    }
    return m_sopClassBitmaps[slot].get();
}
