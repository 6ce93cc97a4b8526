#pragma once

#include <vector>

class QWidget;
class StudyCommandHost;
class StudyDialogs;
class StudyInfo;
class StudyListHost;

/// The study list's DICOM transfer: asks for a destination, then sends the studies (each by
/// its source: C-STORE, or C-MOVE asked of its peer) and shows the failure once. The dialogs
/// open over the parent.
void transferToDicom(StudyListHost& host, StudyCommandHost& commands, StudyDialogs& dialogs, QWidget* parent,
                     const std::vector<StudyInfo*>& studies);

/// The study list's FTP transfer: every image of the studies (a multi-frame image once), each
/// as an LZH archive; studies of DICOM peers have none to give. Shows every error, one a line.
void transferToFtp(StudyListHost& host, StudyCommandHost& commands, StudyDialogs& dialogs, QWidget* parent,
                   const std::vector<StudyInfo*>& studies);
