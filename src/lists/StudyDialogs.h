#pragma once

#include <string>

class CHandlingFTPDlg;
class CMovingDlg;
class QWidget;
class SeriesInfo;
class StudyInfo;
class StudyInfoList;
class TransferDlg;

/// The study dialogs and judgement services that the study and series commands open: the
/// comment, reading request, patient link, judgement cycle and protocol dialogs, the link
/// removal, the judgement record's CSV output and the transfers' destination and progress
/// dialogs. The application installs one built on its
/// dialogs; tests install a recording one. Each dialog runs modally over the parent window and
/// answers true when it ended with OK.
class StudyDialogs {
public:
    virtual ~StudyDialogs() = default;

    /// The study comment dialog (238) for image-server studies; true after saving.
    virtual bool editComment(QWidget* parent, StudyInfoList& studies) = 0;
    /// The reading request dialog (197) for the studies; true after sending.
    virtual bool readingRequest(QWidget* parent, StudyInfoList& studies) = 0;
    /// The patient link dialog (201) for the study; true after the link was stored.
    virtual bool linkPatient(QWidget* parent, StudyInfo& study) = 0;
    /// Removes the patient's links on every image server (deletePIDRef); false when nothing
    /// could remove them (the dialogs report why).
    virtual bool deletePatientLinks(const std::string& patientId) = 0;
    /// The cycle information dialog (211) of a local study; true after saving.
    virtual bool editCycle(QWidget* parent, StudyInfo& study) = 0;
    /// The protocol dialog (212) on one series of a local study; true when the user confirmed.
    virtual bool editProtocol(QWidget* parent, StudyInfo& study, SeriesInfo& series) = 0;
    /// The tumour-response judgement of the study: read from its judgement file (missing: an
    /// empty judgement), re-measured on the study's loaded images when remeasure is set, and
    /// written to csvPath. Both paths are checked by the caller. False when the CSV could not
    /// be written.
    virtual bool writeJudgementCsv(const std::string& judgementFile, StudyInfo& study, bool remeasure,
                                   const std::string& csvPath) = 0;
    /// The DICOM transfer's destination dialog; true when the user chose one.
    virtual bool chooseTransferDestination(QWidget* parent, TransferDlg& dialog) = 0;
    /// The DICOM transfer's progress dialog: IDOK, or IDCANCEL when it failed or was cancelled.
    virtual int runDicomTransfer(QWidget* parent, CMovingDlg& dialog) = 0;
    /// The FTP transfer's progress dialog: IDOK or IDCANCEL.
    virtual int runFtpTransfer(QWidget* parent, CHandlingFTPDlg& dialog) = 0;
};
