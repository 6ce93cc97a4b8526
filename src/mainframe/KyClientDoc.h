#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/system/Subject.h"
#include "mainframe/SearchDocument.h"
#include "mainframe/search/SearchRun.h"
#include "platform/ipc/Window.h"

class DicomPeerSource;
class DicomWeb;
class HistoryServerSource;
class ImageInfo;
class IniFile;
class KyClientApp;
class LocalDatabaseSource;
class LogWriter;
class MainServerSource;
class ModalityInfoList;
class QIDOQueryCondition;
class QWidget;
class QidoServerSource;
class QueryCondition;
class RequestOption;
class SCPInfo;
class SearchSource;
class SeriesInfo;
class StudyInfo;
class StudyInfoList;
struct ImageServerQuery;

/// The client's single document and search controller: which sources a search asks, one
/// search source of each kind with the query given to it, the studies found and the current
/// study and series. It asks its sources one after the other (doSearch), merges, filters and
/// unifies their answers and tells its views through notify with the hint as parameter (code 0).
///
/// The sources belong to the application; the document never makes or deletes them. An absent
/// source is one that is not searched. Everything runs on the user-interface thread.
class KyClientDoc : public SearchDocument, public Subject {
public:
    /// The update hints the views receive as notify's parameter.
    enum Hint : int {
        kHintStudyList = 101,     ///< the study list changed
        kHintCurrentStudy = 102,  ///< the current study changed
        kHintCurrentSeries = 103, ///< the current series changed
        kHintSelectionCleared = 104,
    };

    explicit KyClientDoc(KyClientApp* app);
    ~KyClientDoc() override;

    /// A new document keeps its search state.
    bool onNewDocument() { return true; }
    /// A copy of the study, without its series, joins the target list unless a study of the
    /// same Study Instance UID is there already; false then and for no study.
    bool addTargetStudy(const StudyInfo* study);

    // ---- conditions (SearchDocument) ---------------------------------------------------------

    void clearConditions() override;
    bool isLocalQuery() const override { return m_localQuery; }
    bool isServerQuery() const override { return m_serverQuery; }
    bool isHistoryServer(const ZubRequester& requester) const override;
    std::string getDicomServerNames() const override;
    std::string getQidoServerNames() const override;
    void setLocalCondition(const std::string& where) override;
    void setServerCondition(ZubRequester& requester, const std::string& where) override;
    /// The image server's condition without its patient-ID clause.
    void setServerSecondCondition(ZubRequester& requester, const std::string& where);
    void setServerPatientIds(ZubRequester& requester, const std::vector<std::string>& ids);
    /// Keeps a copy of the condition.
    void setDicomCondition(const QueryCondition& condition);
    void setQidoCondition(const QIDOQueryCondition& condition);
    /// The main server (when searched) and every chosen history server that is on line.
    void setServerConditionForAll(const std::string& where);

    // ---- sources chosen --------------------------------------------------------------------

    void setLocalQuery(bool on) { m_localQuery = on; }
    /// historyNames: the history servers' names joined by ",".
    void setServerQuery(bool on, const std::string& historyNames) override;
    void setDicomServers(const std::string& names);
    void setQidoServers(const std::string& labels);
    void setAnyPatients(bool on) { m_anyPatients = on; }
    void setListControls(QWidget* studyList, QWidget* seriesList);
    std::string getHistoryServerNames() const;
    bool isDicomSearchTarget(const SCPInfo* peer) const;
    bool isQidoSearchTarget(const DicomWeb* server) const;
    /// "Search server: " and the destinations joined by "/".
    std::string getSearchServerText() const;

    // ---- settings --------------------------------------------------------------------------

    void loadSearchSettings();
    void saveSearchSettings();
    void loadExclusionSwitch();
    void loadExcludedSopClasses();
    void loadSearchModalities();

    // ---- what a search and its results need ----------------------------------------------

    /// Removes the images of excluded SOP classes (and series left empty); false when the
    /// exclusion is off or the list empty.
    bool excludeSopClass(StudyInfo* study);
    /// The WHERE text with the [CONVERT] keys of the server's "Condition.ini" replaced by their
    /// values; unchanged when the file cannot be had.
    std::string convertCondition(ZubRequester& requester, const std::string& where);
    /// Writes the linked patient IDs of each image-server study into its identical-patient
    /// column when the common settings ask for it. Always true.
    bool setIdenticalPatientColumn();
    /// Forgets the selection and empties the list and the per-search flags.
    void clearSelection(bool notify);
    /// While a hold lasts, the studies the list lets go (a clear, a new search, a UID list opened) are
    /// kept, not freed: a command that was given them runs on in a nested event loop (a box, a
    /// progress dialog) where a timer or another program's request can empty the list. The
    /// end of the last hold frees them.
    void holdStudies() { ++m_studyHolds; }
    void releaseStudies();
    /// Asks every chosen source with its condition; see the header of KyClientDocSearch.cpp.
    bool doSearch() override;
    bool search(const SearchRequest& request) override;

    // ---- the current study and its series ---------------------------------------------------

    /// Loads the study's series and images from the source it came from (once: a study with
    /// series is loaded), removes excluded images, splits sub-series and chooses each series'
    /// representative image. False, with the study left without series, when there is no
    /// study, no source or the source failed.
    bool loadSeries(StudyInfo* study);
    /// Loads the study (whatever the outcome), makes it current without a current series; hint 102.
    void selectStudy(StudyInfo* study);
    /// Makes the series current; hint 103.
    void selectSeries(SeriesInfo* series);
    /// Switches the sub-series mode: every study drops its series and the current one is loaded
    /// again in the new mode.
    void setSubSeriesMode(bool on);
    /// Reads the study's own values again from its image server or local database; true when
    /// exactly one study was found and copied into it.
    bool refreshStudy(StudyInfo* study);
    /// Marks the series that hold an image with valid stored annotations (when the application
    /// asks for the mark); unchanged when the keys cannot be had.
    void markAnnotatedSeries(StudyInfo* study);

    // ---- the viewer ------------------------------------------------------------------------

    /// Hands the study (at the series and image when given) to the viewer. following: an
    /// earlier study of the same batch went before ("/Add" is left out); lastData: the last of
    /// the batch. After the hand-over the action log, the audit message and (with the reading
    /// judgement) the re-read follow. False when nothing was handed over.
    bool showImage(StudyInfo* study, SeriesInfo* series, ImageInfo* image, bool following,
                   const RequestOption* request, bool lastData);
    /// The viewer command line showImage hands over, without the client's own part; empty for
    /// a study that cannot be shown (no patient ID, or one holding a double quote).
    std::string makeViewerLine(StudyInfo* study, SeriesInfo* series, ImageInfo* image, bool following,
                               const RequestOption* request, bool lastData);
    /// Shows the current study at the series and image given by UID (either may be empty).
    bool showSeriesByUID(const std::string& seriesUid, const std::string& sopUid);

    // ---- study lists from UID list files ------------------------------------------------------

    /// Fills the study list (or, forTargetList, the target list) with the studies of a UID list
    /// file from every source, in the file's order, and reports UIDs no source knew. False only
    /// when the file cannot be read.
    bool openTargetList(const std::string& path, bool forTargetList);

    // ---- state -----------------------------------------------------------------------------

    KyClientApp* getApp() const { return m_app; }
    StudyInfoList& getStudies() const { return *m_studies; }
    StudyInfoList& getTargetStudies() const { return *m_targetStudies; }
    const ModalityInfoList& getSearchModalities() const { return *m_searchModalities; }
    const std::set<std::string>& getExcludedSopClasses() const { return m_excludedSopClasses; }
    StudyInfo* getCurrentStudy() const { return m_currentStudy; }
    SeriesInfo* getCurrentSeries() const { return m_currentSeries; }
    bool isConditionsChanged() const { return m_conditionsChanged; }
    bool isAnyPatients() const { return m_anyPatients; }
    bool isSubSeriesMode() const { return m_subSeriesMode; }
    bool isReadJudge() const { return m_readJudge; }
    bool isExcludeSopClass() const { return m_excludeSopClass; }
    bool isSearchDone() const { return m_searchDone; }
    bool isFromUidList() const { return m_fromUidList; }
    bool isLocalSearched() const { return m_searched.local; }
    bool isServerSearched() const { return m_searched.server; }
    const std::string& getHistorySearched() const { return m_searched.history; }
    const std::string& getDicomSearched() const { return m_searched.dicom; }
    const std::string& getQidoSearched() const { return m_searched.qido; }
    QWidget* getStudyListCtrl() const { return m_studyListCtrl; }
    QWidget* getSeriesListCtrl() const { return m_seriesListCtrl; }

    /// The main window that hears the connection notice with the viewer; 0 none.
    void setMainWindow(platform::ipc::WindowHandle window) { m_mainWindow = window; }
    /// The names of the sources that failed in the last search, in the order asked.
    const std::vector<std::string>& getFailedSources() const { return m_failedSources; }
    /// Hears after every search the line that names the sources that failed, in the interface
    /// language; empty when every source answered.
    void setSearchNoticeSink(std::function<void(const std::string&)> sink) {
        m_searchNotice = std::move(sink);
    }

private:
    /// Frees the study, or keeps it until the last hold ends.
    void letGo(StudyInfo* study);
    /// doSearch without the report of the sources that failed.
    bool searchSources();
    /// Every source in the order a search asks them.
    std::vector<SearchSource*> sources() const;
    ImageServerQuery& serverQuery(const ZubRequester& requester);
    void sourceFailed(const std::string& name);
    /// Logs the sources that failed and tells the notice sink.
    void reportFailedSources();
    /// One line of how many studies of the list each kind of source gave, whichever way the
    /// search was started (the bar, the detail search, a re-search).
    void logSourceCounts(bool found) const;
    IniFile* commonIni() const;
    IniFile* localIni() const;
    IniFile* prevIni() const;
    IniFile* userIni() const;
    LogWriter* logger() const;
    /// Whether the settings name any source: the local database, an image server, a DICOM
    /// peer or a DICOMweb server.
    bool anySourceSetUp() const;
    /// Says, in the log, the status bar and a box, that there is nothing to search.
    void reportNothingToSearch();
    ZubRequester* mainRequester() const;
    bool localDbExists() const;
    /// False when no login exists; removes the studies the user may not see.
    bool filterVisibleStudies();
    void notifyHint(Hint hint) { notify(hint, 0); }
    /// The source's part of loadSeries; false when the source is missing or failed.
    bool loadFromSource(StudyInfo& study);
    /// The representative image of each series by the search modalities' rules.
    void chooseTopImages(StudyInfo& study);
    /// "/HospitalID" and "/GroupID" of the hospital rules.
    void appendHospitalOptions(std::string& line, StudyInfo& study);
    /// The action log, audit message and re-read after a hand-over.
    void afterShow(StudyInfo& study);
    /// Every source's studies of the UIDs, merged into the destination; found collects the
    /// Study Instance UIDs that any source gave.
    void collectByUids(const std::vector<std::string>& uids, std::set<std::string>& found,
                       StudyInfoList& destination, bool forTargetList);
    void collectFromQido(const std::vector<std::string>& uids, std::set<std::string>& found,
                         StudyInfoList& destination);
    /// Message 1200 with the UIDs no source knew, in a box and an ERROR line.
    void reportMissingUids(const std::vector<std::string>& uids, const std::set<std::string>& found);

    KyClientApp* m_app;
    bool m_anyPatients = true;
    bool m_subSeriesMode = true;
    bool m_conditionsChanged = false;
    std::unique_ptr<StudyInfoList> m_studies;
    /// The studies let go during holds (see holdStudies).
    int m_studyHolds = 0;
    std::vector<StudyInfo*> m_heldStudies;
    bool m_fromUidList = false;
    std::unique_ptr<StudyInfoList> m_targetStudies;
    SearchedSources m_searched;
    StudyInfo* m_currentStudy = nullptr;
    SeriesInfo* m_currentSeries = nullptr;
    QWidget* m_studyListCtrl = nullptr;
    QWidget* m_seriesListCtrl = nullptr;
    bool m_searchDone = false;
    std::unique_ptr<ModalityInfoList> m_searchModalities;
    bool m_localQuery = false;
    bool m_serverQuery = false;
    std::vector<std::string> m_historyServerNames;
    std::vector<std::string> m_dicomServerNames;
    std::vector<std::string> m_qidoServerLabels;
    bool m_readJudge = false;
    bool m_excludeSopClass = false;
    std::set<std::string> m_excludedSopClasses;
    platform::ipc::WindowHandle m_mainWindow = 0;
    std::unique_ptr<LocalDatabaseSource> m_localSource;
    std::unique_ptr<MainServerSource> m_mainServerSource;
    std::unique_ptr<HistoryServerSource> m_historySource;
    std::unique_ptr<DicomPeerSource> m_dicomSource;
    std::unique_ptr<QidoServerSource> m_qidoSource;
    std::vector<std::string> m_failedSources;
    std::function<void(const std::string&)> m_searchNotice;
};
