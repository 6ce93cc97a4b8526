/*
 * Sends selected studies to a DICOM destination or by FTP, with dialogs supplied by the caller.
 * The DICOM path lets the user choose a destination and then runs the transfer on the studies
 * themselves. The FTP path first loads the series and images into copies, gathers the images to
 * send and hands them to the dialog. Both show the error text in a message box when the dialog
 * ends with anything but OK.
 */
#include "lists/StudyTransfers.h"

#include <memory>

#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "lists/CHandlingFTPDlg.h"
#include "lists/CMovingDlg.h"
#include "lists/StudyCommandHost.h"
#include "lists/StudyDialogs.h"
#include "lists/StudyListHost.h"
#include "lists/TransferDlg.h"
#include "localdb/LocalDB.h"
#include "net/SCPInfo.h"
#include "platform/base/MessageBox.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/SeriesImageQuery.h"

void transferToDicom(StudyListHost& host, StudyCommandHost& commands, StudyDialogs& dialogs, QWidget* parent,
                     const std::vector<StudyInfo*>& studies) {
    if (studies.empty())
        return;
    // The list only refers to the studies, which stay with the caller and must outlive the
    // transfer dialog.
    StudyInfoList list(false);
    list.assign(studies.begin(), studies.end());
    SCPInfo destination;
    TransferDlg::Environment choice;
    choice.local = &host.localIni();
    choice.previous = &host.previousValueIni();
    choice.edition = commands.edition();
    choice.requester = commands.mainRequester();
    choice.logger = host.logger();
    choice.showMessage = [](unsigned id) { platform::messageBox(util::getMessage(id)); };
    TransferDlg destinationDlg(destination, choice);
    // The peers, the image server's own entry and the remembered choice, before it shows.
    destinationDlg.init();
    // The dialog object was built on destination, which the transfer below uses as its target; a
    // cancelled choice ends here without a message.
    if (!dialogs.chooseTransferDestination(parent, destinationDlg))
        return;
    CMovingDlg::Environment environment;
    environment.logger = host.logger();
    environment.dictionary = host.tagDictionary();
    environment.own = DicomNetSettings::load(host.localIni(), host.logger());
    environment.actionLog = [&commands](const TreeItem* study, const std::string& exam,
                                        const std::string& action, const std::string& note,
                                        ZubRequester* requester) {
        commands.putActionLog(study, exam, action, note, requester);
    };
    CMovingDlg moving(&list, &destination, environment);
    if (dialogs.runDicomTransfer(parent, moving) != CMovingDlg::kIdOk)
        platform::messageBox(moving.errorText());
}

namespace {

/// A copy of the study with its series and images loaded from its source; null for a study of
/// a DICOM peer, whose images this client cannot fetch.
std::unique_ptr<StudyInfo> loadedCopy(StudyListHost& host, const StudyInfo& study) {
    // Loading goes into a clone so that the study shown in the list keeps its own series as they
    // are.
    std::unique_ptr<StudyInfo> copy(study.clone(false));
    switch (study.getSourceKind()) {
    case kSourceLocalDatabase:
        // Without a local database the clone is still returned, just without this loading step.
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

void transferToFtp(StudyListHost& host, StudyCommandHost& commands, StudyDialogs& dialogs, QWidget* parent,
                   const std::vector<StudyInfo*>& studies) {
    // The copies own the images that the list below merely points to, so they have to live until
    // the FTP dialog has ended.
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
            // Only neighbours are compared, which relies on the frames of a file following one
            // another: UIDs A, A, A, B give two images, A and B. Images without a UID cannot be
            // matched and are each kept.
            if (!uid.empty() && uid == lastUid)
                continue;
            images.push_back(image);
            lastUid = uid;
        }
        // Ownership moves to the list here; were the copy to die at the end of this pass, the
        // image pointers gathered above would dangle.
        copies.push_back(copy.release());
    }
    CHandlingFTPDlg ftp;
    ftp.work().setTask(images, host.logger(), &host.localIni());
    ftp.work().setProfileFolder(commands.profileFolder());
    if (dialogs.runFtpTransfer(parent, ftp) == CHandlingFTPDlg::kIdOk)
        return;
    std::string text;
    for (const std::string& error : ftp.errors())
        text += error + "\n";
    platform::messageBox(text);
}
