#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ipc/Window.h"

class IniFile;
class KyClientApp;
class KyClientDoc;
class StudyInfoList;

/// Which sources the last search asked, for the viewer's command line.
struct SearchedSources {
    bool local = false;
    bool server = false;
    std::string history; ///< the history servers' names joined by ","
    std::string dicom;   ///< the DICOM peers' names joined by ","
    std::string qido;    ///< the DICOMweb servers' labels joined by ","
};

/// What the main image server settles in a run for the history servers after it: the hospital
/// rules of its settings and the patient groups of its link lookup.
struct ServerLinkState {
    const IniFile* serverSettings = nullptr;
    bool refPatient = false;
    bool refHospital = false;
    bool sceneColumn = false;
    std::string hospitalId;
    std::string hospitalClause;
    /// The group IDs of the main server's link lookup.
    std::vector<std::string> linkIds;
};

/// One search over the sources: the document and application they ask through, the list
/// their answers merge into, and what each source leaves for the next.
struct SearchRun {
    KyClientDoc& doc;
    KyClientApp* app;
    StudyInfoList& studies;
    SearchedSources& searched;
    /// Names a source that did not answer.
    std::function<void(const std::string&)> sourceFailed;
    /// The main window that hears the connection notice; 0 none.
    platform::ipc::WindowHandle noticeWindow = 0;
    ServerLinkState links;
};
