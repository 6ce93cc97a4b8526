#pragma once

#include <array>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mainframe/SearchFieldIds.h"
#include "mainframe/SearchKeys.h"
#include "mainframe/search/SearchRequest.h"
#include "platform/gfx/WinTypes.h"

class IniFile;
class KyApp;
class KyClientApp;
class LogWriter;
class SearchBarForm;
class StudyInfo;
class ModalityCheckBoxList;
class QMenu;
class QWidget;
class RequestOption;
class SearchDocument;
class SearchPreset;
class ZubRequester;
struct ExtraKeyInfo;
namespace platform::desktop {
class Menu;
}

/// The state of the search bar's controls that its search reads and writes: the widget binds
/// its controls to this record. A control exists when its id has a text entry.
struct SearchBarFields {
    std::map<int, std::string> texts;               ///< window texts by control id
    std::set<int> hidden;                           ///< existing controls that are not visible
    std::set<int> disabled;                         ///< existing controls that are disabled
    std::map<int, platform::gfx::RECT> rects;       ///< control rectangles in the bar's client area
    std::map<int, std::vector<std::string>> items;  ///< the entries of the combo boxes' lists
    int dateKindSelection = 0;                      ///< selected entry of the date kind list, -1 none
    std::array<const ExtraKeyInfo*, 2> extraKeys{}; ///< the row chosen in each key list, null none
    std::array<std::vector<const ExtraKeyInfo*>, 2> keyItems; ///< the rows each key list offers
    bool keyImageNoteChecked = false;
    int focus = 0; ///< the control that takes the focus when the record is shown; 0 none

    bool exists(int id) const { return texts.count(id) != 0; }
    bool isVisible(int id) const { return exists(id) && hidden.count(id) == 0; }
    void show(int id, bool shown) {
        if (shown)
            hidden.erase(id);
        else
            hidden.insert(id);
    }
    void enable(int id, bool enabled) {
        if (enabled)
            disabled.erase(id);
        else
            disabled.insert(id);
    }
};

/// The strip of search fields: it checks them, reads them once into a search request and hands
/// it to the search controller, which gives each source the query written from it (a WHERE
/// text for the local database and for each image server, a C-FIND condition, a QIDO-RS
/// condition).
class SearchBar : public SearchFieldIds {
public:
    static constexpr int kToday = cmd::kTodayButton;
    static constexpr int kDay1 = cmd::kDayButton1;
    static constexpr int kDay2 = cmd::kDayButton2;
    static constexpr int kSearch = cmd::kSearchButton;
    static constexpr int kSearchByPatient = cmd::kPatientButton;
    static constexpr int kPresets = cmd::kPresetButton;
    static constexpr int kTools = cmd::kToolsButton;
    static constexpr int kExtraList1 = 2030;
    static constexpr int kExtraList2 = 2031;
    static constexpr int kDetailSearch = cmd::kDetailButton;
    static constexpr int kExit = cmd::kExitButton;
    static constexpr int kKeyImageCode = 2028;
    static constexpr int kKeyImageName = 2029;
    static constexpr int kKeyImageNote = 2265;
    static constexpr int kDateKind = 2337;
    /// The buttons the bar's layout puts against its right edge, the rightmost first.
    static constexpr int kRightAlignedButtons[] = {kExit, kDetailSearch, kSearchByPatient, kSearch, kClear};

    SearchBar();
    virtual ~SearchBar();
    SearchBar(const SearchBar&) = delete;
    SearchBar& operator=(const SearchBar&) = delete;

    /// The application whose settings, rights and login the conditions read; may be null.
    void setApp(KyApp* app) { m_app = app; }
    /// The client application: its settings, its user's settings and its sources.
    void setClientApp(KyClientApp* app);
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

    // ---- the window -----------------------------------------------------------------------

    /// Builds the window (dialog 221 when local [MODE] "KIN" is on, else 157) as a child of the
    /// parent and fills it from the settings; false when it cannot be made.
    bool create(QWidget* parent);
    /// The window; null before create and after it is gone.
    SearchBarForm* form() const { return m_form; }
    /// Where a click on a button goes, with its control id (the main window).
    void setCommandTarget(std::function<void(int)> target) { m_commandTarget = std::move(target); }
    /// Shows a popup menu at a screen point, left button, its chosen command going to the main
    /// window. By default a Qt menu owned by the bar's top-level window, sending the command to
    /// the command target.
    using MenuTracker = std::function<void(std::shared_ptr<platform::desktop::Menu> menu, int x, int y)>;
    MenuTracker trackMenu;
    /// Prepares the default Qt menu before it shows (the main window's icon menu draws it).
    std::function<void(QMenu& popup)> preparePopup;
    /// The menus of the Tools and presets buttons, shown at the button's bottom left corner;
    /// nothing when the bar has no window or the button is missing.
    void showToolsMenu(std::shared_ptr<platform::desktop::Menu> menu) { showMenuAt(kTools, std::move(menu)); }
    void showPresetMenu(std::shared_ptr<platform::desktop::Menu> menu) {
        showMenuAt(kPresets, std::move(menu));
    }
    /// The clock that gives "today" to the date lists and the day buttons.
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    /// Writes the chosen key names as [SEARCH] "EXTRA1" and "EXTRA2" of the previous values.
    void onDestroy();
    /// The layout after a resize.
    void onSize(int clientWidth) { layoutControls(clientWidth); }
    /// Refills the value list (or frees the value edit) of the key chosen in that key list.
    void onExtraKeyChanged(int index);
    /// Enables the key-image-note code and name exactly while its box is checked.
    void onKeyImageNoteChecked();
    /// Empties the dates, the accession number, the extra values and the modality boxes and the
    /// preset conditions; without keepPatient also patient ID and name (the focus goes there).
    void clearConditions(bool keepPatient);
    /// Disables the extra keys and their values while a chosen target cannot take them.
    void updateExtraKeyState();
    /// Writes the bar's conditions into an empty study record for a program started with them.
    bool fillStudyFromConditions(StudyInfo& study);
    /// "UPDATE_DATE" for 1, "STUDY_DATE" for any other kind.
    static std::string getDateKindKey(int dateKind);
    /// Chooses the key of that name in the key list (none when no offered row has it) with the
    /// value ("|" turned into blanks for a multi-value key); false when no key was chosen.
    bool setExtraKey(int index, const std::string& name, const std::string& value, bool multiValue);
    /// kind 0 today to today; 1 and 2 the first and second day button's range, in the display
    /// date form.
    void setPeriod(int kind);
    /// The menu commands' name for the same.
    void setDayRange(int kind) { setPeriod(kind); }
    /// Fills the fields and the request record from another program's request text; true when
    /// a search field was filled. firstPass is false when the same request is applied again
    /// after its accession number found nothing.
    bool applyRequest(RequestOption& request, bool firstPass);
    /// Sets the from / to date box's text when the box exists.
    void setFromDateText(const std::string& text);
    void setToDateText(const std::string& text);
    /// Puts a preset into the bar: everything cleared first, then its fields, dates (the day
    /// count counted back from today), extra keys, modalities, detail conditions and date kind.
    void applyPreset(const SearchPreset* preset);
    /// Copies the bar's fields into the preset, which is emptied first.
    void storeToPreset(SearchPreset& preset);
    /// Reads the [RECV_REQUEST] settings of the local settings file.
    void loadRequestSettings(const IniFile* local);
    /// Offers in both key lists the extra keys the common [EXTRAKEY] settings leave on.
    void fillKeyLists();
    /// Sets a control's text; false when the control is missing.
    bool setItemText(int id, const std::string& text);
    /// Writes the text into the patient ID field.
    void setPatientId(const std::string& text) { setItemText(kPatientId, text); }
    /// The day buttons' counts, single-day flags and captions as created.
    int getDayCount(int button) const { return button == 0 ? m_day1 : m_day2; }
    bool isSingleDay(int button) const { return button == 0 ? m_only1 : m_only2; }
    /// The [RECV_REQUEST] settings an outside request is applied with.
    struct RequestSettings {
        bool showAllStudy = false;
        bool accessionFilter = false;
        bool onlyAccession = false;
        bool accessionOtherFilter = false;
        bool accessionWarning1 = false;
        bool accessionWarning2 = false;
        bool requestOnlyPid = false;
        bool addSearchDate = false;
        int addSearchDateMinus = 0;
        int addSearchDatePlus = 0;
    };
    const RequestSettings& getRequestSettings() const { return m_request; }
    int getPidLength() const { return m_pidLength; }

    // The search.
    /// Checks the fields, builds every enabled source's condition and lets the controller search.
    bool search();
    /// False, after message 1346, when no main condition is given and FINDALL is off.
    bool validateConditions();
    /// The fields as one record, from which every source's condition is written.
    SearchKeys readKeys();
    /// The fields read once, with what the bar adds to every source's query.
    SearchRequest makeRequest();
    bool makeLocalCondition(std::string& where);
    /// variant 0 the whole text, 1 without the patient-ID clause.
    bool makeServerCondition(ZubRequester* requester, std::string& where, int variant);

    // Readers of the fields.
    std::string getFromDate(bool withSlashes) const;
    std::string getToDate(bool withSlashes) const;
    std::string getPatientIdText() const;
    /// The control's text; empty when it does not exist.
    std::string getItemText(int id) const;
    std::string getExtraValue(int index) const;
    std::string getExtraKeyName(int index) const;
    /// True when one of the chosen sources reports that it does not take the extra keys.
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

    /// The controls' state; while the window exists it is read from the window on every use.
    mutable SearchBarFields fields;

private:
    /// Takes the controls' state into the members.
    void updateData();
    /// Reads the window's controls into the fields (nothing without a window).
    void pullFromForm() const;
    /// Makes the window show the fields.
    void pushToForm();
    void fillDateLists();
    void setUpDayButton(int index, int id, const IniFile* user);
    void showButtons(const IniFile* user);
    void showMenuAt(int buttonId, std::shared_ptr<platform::desktop::Menu> menu);
    IniFile* userSettings() const;
    IniFile* prevSettings() const;
    /// The local date of the clock.
    std::chrono::sys_days localToday() const;
    /// The day that many days before today as "%Y/%m/%d" in the display form.
    std::string today(int daysBack) const;
    /// Walks one request item; false when the walk ends with it.
    bool applyRequestItem(RequestOption& request, const std::string& key, const std::string& value,
                          bool firstPass, int& extraKeys, bool& filled);
    /// The patient-ID steps of a request; false when the walk ends.
    bool applyRequestPatientId(RequestOption& request, std::string value, bool& filled);
    /// The accession steps of a request; false when the walk ends.
    bool applyRequestAccession(RequestOption& request, const std::string& value, bool firstPass,
                               bool& filled);
    /// Widens the requested study date by the [RECV_REQUEST] day counts.
    void widenRequestDates(RequestOption& request);
    std::string dateText(int id, bool withSlashes) const;
    const IniFile* commonSettings() const;
    LogWriter* logger() const;

    KyApp* m_app = nullptr;
    KyClientApp* m_clientApp = nullptr;
    SearchDocument* m_document = nullptr;
    SearchBarForm* m_form = nullptr;
    std::function<void(int)> m_commandTarget;
    bool m_destroyed = false;
    RequestSettings m_request;
    int m_day1 = 2;
    bool m_only1 = false;
    std::string m_day1Text;
    int m_day2 = 7;
    bool m_only2 = false;
    std::string m_day2Text;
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
