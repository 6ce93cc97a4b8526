#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mainframe/SearchKeys.h"
#include "platform/gfx/WinTypes.h"

class IniFile;
class KyApp;
class LogWriter;
class ModalityCheckBoxList;
class QIDOQueryCondition;
class QueryCondition;
class QWidget;
class SearchDocument;
class ZubRequester;
struct ExtraKeyInfo;

/// The state of the search bar's controls that its search reads and writes: the widget binds
/// its controls to this record. A control exists when its id has a text entry.
struct SearchBarFields {
    std::map<int, std::string> texts;               ///< window texts by control id
    std::set<int> hidden;                           ///< existing controls that are not visible
    std::map<int, platform::gfx::RECT> rects;       ///< control rectangles in the bar's client area
    int dateKindSelection = 0;                      ///< selected entry of the date kind list, -1 none
    std::array<const ExtraKeyInfo*, 2> extraKeys{}; ///< the row chosen in each key list, null none
    bool keyImageNoteChecked = false;

    bool exists(int id) const { return texts.count(id) != 0; }
    bool isVisible(int id) const { return exists(id) && hidden.count(id) == 0; }
};

/// A DICOM peer (by name) or DICOMweb server (by QIDO label), and whether it takes queries.
struct QueryTarget {
    std::string name;
    bool query = false;
};

/// The sources of the application that a search may ask; absent ones are not searched.
struct SearchSources {
    bool hasLocalDb = false;
    ZubRequester* mainServer = nullptr;
    std::vector<ZubRequester*> subServers;               ///< in configuration order
    std::optional<std::vector<QueryTarget>> dicomPeers;  ///< the application's DICOM peer list
    std::optional<std::vector<QueryTarget>> qidoServers; ///< its DICOMweb server list
    /// Columns of the main image server's study table that older servers lack.
    bool serverHasRequestingPhysician = true;
    bool serverHasInstitutionName = true;
};

/// The strip of search fields: it checks them, turns them into one condition per source (a
/// WHERE text for the local database and for each image server, a C-FIND condition, a QIDO-RS
/// condition) and hands them to the search controller.
class SearchBar {
public:
    enum ControlId {
        kPatientId = 2009,
        kPatientName = 2010,
        kAccessionNo = 2011,
        kExtraKey1 = 2012,
        kExtraValue1 = 2013,
        kExtraKey2 = 2014,
        kExtraValue2 = 2015,
        kDateFrom = 2016,
        kDateTo = 2017,
        kModalityPlace = 2022,
        kClear = 2023,
        kSearch = 2024,
        kSearchByPatient = 2025,
        kExtraList1 = 2030,
        kExtraList2 = 2031,
        kDetailSearch = 2032,
        kExit = 2033,
        kKeyImageCode = 2028,
        kKeyImageName = 2029,
        kKeyImageNote = 2265,
        kDateKind = 2337,
    };

    SearchBar();
    virtual ~SearchBar();
    SearchBar(const SearchBar&) = delete;
    SearchBar& operator=(const SearchBar&) = delete;

    /// The application whose settings, rights and login the conditions read; may be null.
    void setApp(KyApp* app) { m_app = app; }
    void setSources(SearchSources sources) { m_sources = std::move(sources); }
    /// The search controller; without it the bar cannot search.
    void setView(SearchDocument* document) { m_document = document; }
    /// The settings the bar takes when it is built: [FILTER] "HID"/"HID_TARGET" and
    /// [RECV_REQUEST] "PIDLENGTH" of the local settings, [SEARCH] "SERIES_SEARCH" and "FINDALL"
    /// of the user's.
    void loadSettings(const IniFile* local, const IniFile* user);
    /// Takes the modality check boxes (and the window they are measured in).
    void setModalityBoxes(std::unique_ptr<ModalityCheckBoxList> boxes, QWidget* parent);
    ModalityCheckBoxList* modalityBoxes() const { return m_modalityBoxes.get(); }

    // The search.
    /// Checks the fields, builds every enabled source's condition and lets the controller search.
    bool search();
    /// False, after message 1346, when no main condition is given and FINDALL is off.
    bool validateConditions();
    /// The fields as one record, from which every source's condition is written.
    SearchKeys readKeys();
    bool makeLocalCondition(std::string& where);
    /// variant 0 the whole text, 1 without the patient-ID clause.
    bool makeServerCondition(ZubRequester* requester, std::string& where, int variant);
    bool makeDicomCondition(QueryCondition& condition);
    bool makeQidoCondition(QIDOQueryCondition& condition);
    /// True when the main image server gets a non-empty condition.
    bool hasServerCondition();

    // Readers of the fields.
    std::string getFromDate(bool withSlashes) const;
    std::string getToDate(bool withSlashes) const;
    std::string getPatientIdText() const;
    /// The control's text; empty when it does not exist.
    std::string getItemText(int id) const;
    std::string getExtraValue(int index) const;
    std::string getExtraKeyName(int index) const;
    /// True when a chosen DICOM peer or DICOMweb server cannot take extra keys.
    bool isExtraKeyBlocked() const;

    // Small helpers.
    /// "STUDY_DATE" 0, "UPDATE_DATE" 1, any other name 0 (case counts).
    void setDateKind(const std::string& name);
    void onSelChangeDateKind();
    int getDateKind() const { return m_dateKind; }
    bool setControlText(int id, const std::string& text, bool barsToBlanks);
    /// Stretches the modality place to the client width less 5 and lays the boxes out in it,
    /// then right-aligns the visible buttons 4 pixels apart.
    void layoutControls(int clientWidth);
    /// Empties the two extra conditions a preset brought.
    void clearExtraConditions();
    void setExtraConditions(const std::string& local, const std::string& server);

    SearchBarFields fields;

private:
    /// Takes the controls' state into the members.
    void updateData();
    std::string dateText(int id, bool withSlashes) const;
    void handOverToServer(ZubRequester& requester);
    const IniFile* commonSettings() const;
    LogWriter* logger() const;

    KyApp* m_app = nullptr;
    SearchDocument* m_document = nullptr;
    SearchSources m_sources;
    std::unique_ptr<ModalityCheckBoxList> m_modalityBoxes;
    QWidget* m_boxParent = nullptr;

    int m_dateKind = 0;
    std::string m_hidTarget;
    int m_pidLength = 0;
    bool m_seriesSearch = false;
    bool m_findAll = false;
    std::string m_localExtraCondition;
    std::string m_serverExtraCondition;
};
