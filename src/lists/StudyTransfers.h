#pragma once

#include <functional>
#include <string>
#include <vector>

class CHandlingFTPDlg;
class CMovingDlg;
class QWidget;
class StudyInfo;
class StudyListHost;
class TransferDlg;

/// How the transfer commands show their dialogs: the widgets unless a caller (a test) puts
/// others in their place.
struct TransferDialogs {
    /// The destination dialog; true when the user chose one (OK).
    std::function<bool(TransferDlg& dialog)> chooseDestination;
    /// The DICOM progress dialog; IDOK or IDCANCEL.
    std::function<int(CMovingDlg& dialog)> runMoving;
    /// The FTP progress dialog; IDOK or IDCANCEL.
    std::function<int(CHandlingFTPDlg& dialog)> runFtp;
    /// A message box with an OK button.
    std::function<void(const std::string& text)> showError;

    /// The widgets, owned by parent.
    static TransferDialogs widgets(QWidget* parent);
};

/// The study list's DICOM transfer: asks for a destination, then sends the studies (each by
/// its source: C-STORE, or C-MOVE asked of its peer) and shows the failure once.
void transferToDicom(StudyListHost& host, const std::vector<StudyInfo*>& studies,
                     const TransferDialogs& dialogs);

/// The study list's FTP transfer: every image of the studies (a multi-frame image once), each
/// as an LZH archive; studies of DICOM peers have none to give. Shows every error, one a line.
void transferToFtp(StudyListHost& host, const std::vector<StudyInfo*>& studies,
                   const TransferDialogs& dialogs);
