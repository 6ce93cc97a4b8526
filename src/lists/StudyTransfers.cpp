#include "lists/StudyTransfers.h"

#include <memory>

#include "appbase/KyApp.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "lists/CHandlingFTPDlg.h"
#include "lists/CMovingDlg.h"
#include "lists/HandlingFtpDlgWidget.h"
#include "lists/MovingDlgWidget.h"
#include "lists/StudyListHost.h"
#include "lists/TransferDlg.h"
#include "lists/TransferDlgWidget.h"
#include "localdb/LocalDB.h"
#include "net/SCPInfo.h"
#include "platform/base/MessageBox.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/SeriesImageQuery.h"

TransferDialogs TransferDialogs::widgets(QWidget* parent) {
    TransferDialogs dialogs;
    dialogs.chooseDestination = [parent](TransferDlg& dialog) {
        TransferDlgWidget widget(parent, dialog);
        return widget.exec() == QDialog::Accepted;
    };
    dialogs.runMoving = [parent](CMovingDlg& dialog) {
        MovingDlgWidget widget(parent, dialog);
        return widget.exec();
    };
    dialogs.runFtp = [parent](CHandlingFTPDlg& dialog) {
        HandlingFtpDlgWidget widget(parent, dialog);
        return widget.exec();
    };
    dialogs.showError = [](const std::string& text) { platform::messageBox(text); };
    return dialogs;
}

void transferToDicom(StudyListHost& host, const std::vector<StudyInfo*>& studies,
                     const TransferDialogs& dialogs) {
    if (studies.empty())
        return;
    StudyInfoList list(false);
    list.assign(studies.begin(), studies.end());
    KyApp* app = host.application();
    SCPInfo destination;
    TransferDlg::Environment choice;
    choice.local = &host.localIni();
    choice.previous = &host.previousValueIni();
    choice.edition = app ? app->getEdition() : 1;
    choice.requester = app ? app->getRequester() : nullptr;
    choice.logger = host.logger();
    choice.showMessage = [&dialogs](unsigned id) { dialogs.showError(util::getMessage(id)); };
    TransferDlg destinationDlg(destination, choice);
    if (!dialogs.chooseDestination(destinationDlg))
        return;
    CMovingDlg::Environment environment;
    environment.logger = host.logger();
    environment.dictionary = host.tagDictionary();
    environment.own = DicomNetSettings::load(host.localIni(), host.logger());
    environment.app = app;
    CMovingDlg moving(&list, &destination, environment);
    if (dialogs.runMoving(moving) != CMovingDlg::kIdOk)
        dialogs.showError(moving.errorText());
}

namespace {

/// A copy of the study with its series and images loaded from its source; null for a study of
/// a DICOM peer, whose images this client cannot fetch.
std::unique_ptr<StudyInfo> loadedCopy(StudyListHost& host, const StudyInfo& study) {
    std::unique_ptr<StudyInfo> copy(study.clone(false));
    switch (study.getSourceKind()) {
    case kSourceLocalDatabase:
        if (LocalDB* local = copy->getLocalDB())
            local->searchSeriesImage(copy.get(), true, "", "");
        break;
    case kSourceImageServer:
        selectSeriesImage(host.tagDictionary(), copy.get(), false, false, "", nullptr);
        break;
    case kSourceDicomPeer:
        return nullptr;
    default:
        break;
    }
    return copy;
}

} // namespace

void transferToFtp(StudyListHost& host, const std::vector<StudyInfo*>& studies,
                   const TransferDialogs& dialogs) {
    StudyInfoList copies(true);
    ImageInfoList images(false);
    for (const StudyInfo* study : studies) {
        std::unique_ptr<StudyInfo> copy = loadedCopy(host, *study);
        if (!copy)
            continue;
        ImageInfoList all(false);
        copy->getAllImages(all, false);
        std::string lastUid;
        for (ImageInfo* image : all) {
            // The frames of one multi-frame file are one image to send.
            const std::string& uid = image->getAttribute(ImageAttribute::SopInstanceUid);
            if (!uid.empty() && uid == lastUid)
                continue;
            images.push_back(image);
            lastUid = uid;
        }
        copies.push_back(copy.release());
    }
    CHandlingFTPDlg ftp;
    ftp.setTask(images, host.logger(), &host.localIni());
    if (KyApp* app = host.application())
        ftp.setProfileFolder(app->getProfilePath(""));
    if (dialogs.runFtp(ftp) == CHandlingFTPDlg::kIdOk)
        return;
    std::string text;
    for (const std::string& error : ftp.errors())
        text += error + "\n";
    dialogs.showError(text);
}
