// Reading a study's scenes from its server. Defined with the server client, which the records
// library does not link: only code that holds requesters calls these.
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "core/text/TextUtil.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyScene.h"
#include "server/ServerMessages.h"
#include "server/ZubRequester.h"

namespace {

constexpr int kSourceDicomFiles = 7;

} // namespace

// Clears the old scenes and sets both folder names before looking at the source kind, so these
// change even when the answer is false. A null requester for a server source throws instead of
// answering false.
bool StudySceneList::load(ZubRequester* requester, const StudyInfo& study) {
    clearScenes();
    m_patientFolder = util::toSafeFileName(study.getValue(StudyColumn::PatientId).str(), '_');
    m_studyFolder = util::toSafeFileName(study.getValue(StudyColumn::StudyIuid).str(), '_');
    IniFileManager store;
    switch (study.getSourceKind()) {
    case kSourceImageServer:
    case kSourceDicomWeb: {
        if (!requester)
            throwServerMessage(kMsgServerNotConfigured);
        const std::string type = "Patient\\" + m_patientFolder + "\\" + m_studyFolder;
        try {
            requester->requestIni("getProfile",
                                  "TYPE=" + util::urlEncode(type) + "&NAME=" + util::urlEncode("index.ini"),
                                  store);
        } catch (const std::exception&) {
            // A failed request is answered like an empty index, without a message, so the caller
            // can't tell the two apart.
            return false;
        }
        if (store.isEmpty())
            return false;
        break;
    }
    case kSourceLocalDatabase:
    case kSourceMedia:
    case kSourceDicomFiles:
        return false;
    default:
        // Other source kinds reach readScenes with the store still empty, and the answer is true.
        break;
    }
    readScenes(store);
    return true;
}

bool StudyInfo::loadStudyScenes(ZubRequester* requester) {
    std::unique_ptr<StudySceneList>& scenes = extras().scenes;
    // The new list and the empty status are in place before the load, so one that fails or throws
    // leaves nothing of an earlier load behind.
    scenes = std::make_unique<StudySceneList>(true);
    setValue(StudyColumn::SceneStatus, "");
    if (!scenes->load(requester, *this))
        return false;
    // A load can succeed without finding scenes; the status then stays empty.
    if (!scenes->empty())
        setValue(StudyColumn::SceneStatus,
                 util::getMessage(scenes->getFirstPublishedIndex() >= 0 ? msg::kHasPublishedScene
                                                                        : msg::kHasScenes));
    return true;
}
