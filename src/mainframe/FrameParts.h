#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mainframe/MainDialogs.h"
#include "mainframe/StudyListHold.h"

class QIDOQueryCondition;
class QueryCondition;
class SearchDocument;
class SearchPreset;
class RequestOption;
class StudyInfo;
namespace platform::desktop {
class Menu;
}

/// The window timers of the main window: the message loop's in the running client, a clock of
/// their own in tests.
class FrameTimers {
public:
    virtual ~FrameTimers() = default;
    /// Starts or restarts the timer; false when it could not be started.
    virtual bool setTimer(std::uintptr_t id, std::chrono::milliseconds interval) = 0;
    virtual void killTimer(std::uintptr_t id) = 0;
};

/// What the main window asks of the search controller (the document).
class FrameDocument {
public:
    virtual ~FrameDocument() = default;
    virtual void loadSearchSettings() = 0;
    virtual void saveSearchSettings() = 0;
    /// Reads again what the user settings say of the search: the modalities with their
    /// representative-image rules ([TOPIMAGE]) and the exclusion switch (EXCLUSION_SERIES).
    virtual void loadUserSearchRules() = 0;
    /// Drops every condition of every source.
    virtual void clearConditions() = 0;
    virtual void setLocalCondition(const std::string& where) = 0;
    /// The image-server condition for the main server and the chosen history servers.
    virtual void setServerConditionForAll(const std::string& where) = 0;
    virtual void setDicomCondition(const QueryCondition& condition) = 0;
    virtual void setQidoCondition(const QIDOQueryCondition& condition) = 0;
    /// Searches every chosen source; false when the search failed.
    virtual bool doSearch() = 0;
    /// Shows the current study in the viewer, or only the series and image given.
    virtual bool showSeriesByUID(const std::string& seriesUid, const std::string& sopUid) = 0;
    /// The viewer options of the search sources for a viewer command line (" /Local",
    /// " /Server", " /History \"...\"", " /Dicom \"...\"", " /Qido \"...\""), and " /SubSeries"
    /// in sub-series mode.
    virtual std::string sourceOptions() const = 0;
    /// A search has completed and its result is shown.
    virtual bool isSearchDone() const = 0;
    /// The studies of the list.
    virtual std::size_t studyCount() const { return 0; }
    /// Drops the result (and tells the views).
    virtual void clearSelection() = 0;
    /// Keeps the studies of the list, and their series, alive until the hold ends, whatever
    /// happens to the list meanwhile. A document whose studies never go away holds nothing.
    virtual StudyListHold holdStudies() { return StudyListHold(); }
    /// The switch that lets the viewer show several patients, and the sub-series mode.
    virtual bool isAnyPatients() const = 0;
    virtual void setAnyPatients(bool on) = 0;
    virtual bool isSubSeriesMode() const = 0;
    virtual void setSubSeriesMode(bool on) = 0;
    /// Fills the study list with the studies of a UID list file; false when it cannot be read.
    virtual bool openTargetList(const std::string& path) = 0;
    /// The text naming the sources the next search asks; empty where nothing names them.
    virtual std::string searchServerText() const { return {}; }
    /// The search controller the detailed search fills and runs; null where there is none.
    virtual SearchDocument* searchDocument() { return nullptr; }
    /// The sources the next search asks.
    virtual MainDialogs::SearchSourceChoice searchSources() const { return {}; }
    /// Takes a new choice of the sources for the next searches.
    virtual void setSearchSources(const MainDialogs::SearchSourceChoice& choice) { (void)choice; }
    /// The patient ID (column 1) of the current study; false without a current study.
    virtual bool currentPatientId(std::string& patientId) const {
        (void)patientId;
        return false;
    }
    /// Loads the study's series when it has none yet; false when they cannot be loaded.
    virtual bool loadSeries(StudyInfo& study) {
        (void)study;
        return false;
    }
};

/// What the main window asks of the study list pane.
class FrameStudyList {
public:
    virtual ~FrameStudyList() = default;
    /// The row of the study, selected and made current; negative when no row holds it.
    virtual int selectStudyByUID(const std::string& studyUid) = 0;
    /// The first row with the accession number, selected and made current; negative when none.
    virtual int selectStudyByAccession(const std::string& accessionNumber) = 0;
    /// 100, or 202 at the last study, 200 with nothing selected.
    virtual int selectNextStudy() = 0;
    /// 100, or 201 at the first study, 200 with nothing selected.
    virtual int selectPrevStudy() = 0;
    /// Reloads the row of the study from its source; false when no row holds it or it failed.
    virtual bool refreshStudy(const std::string& studyUid) = 0;
};

/// What the main window asks of its panes beyond the study list's steps: the study view, the
/// series view and the target list window, which are the command targets of the study commands.
class FramePanes {
public:
    virtual ~FramePanes() = default;
    /// Runs a command of a pane (the study list's, the series list's, the target list's); false
    /// when none of them handles it.
    virtual bool onPaneCommand(unsigned id) = 0;
    /// The update rule of a pane command; false when it is none of theirs.
    virtual bool paneCommandState(unsigned id, bool& enabled, bool& checked) = 0;
    /// The Study Instance UIDs of the selected rows, the focused one first.
    virtual std::vector<std::string> selectedStudyUids() = 0;
    /// Selects the studies again after a new search, the first one focused.
    virtual void reselectStudies(std::vector<std::string> uids) = 0;
    /// Shows the target list window (made on first use) with its list refilled; toggle hides a
    /// shown window instead.
    virtual void showTargetList(bool toggle) = 0;
    /// The filter bar is made anew (the search bar came or went).
    virtual void recreateFilterBar() = 0;
    /// The text naming the search destinations, in the filter bar.
    virtual void setDestinationText(const std::string& text) = 0;
    /// The filter bar's buttons take the enabled and checked states of their commands.
    virtual void updateToolButtons() = 0;
    /// The study view becomes active and its list takes the focus.
    virtual void activateStudyList() = 0;
    /// The height of the series pane; negative without one.
    virtual int seriesPaneHeight() const = 0;
    /// The lower left corner (screen coordinates) of the filter bar's search-destination
    /// button, under which the destination choice opens; false without the bar or the button.
    virtual bool destinationButtonCorner(int& x, int& y) = 0;
    /// The studies of the selected rows, in list order.
    virtual std::vector<StudyInfo*> selectedStudies() { return {}; }
};

/// What the main window asks of the search bar.
class FrameSearchBar {
public:
    virtual ~FrameSearchBar() = default;
    /// Takes an outside search request (its text) into the bar's fields and fills the request's
    /// fields; false when nothing was taken (refused, or nothing to search again).
    virtual bool applyRequest(RequestOption& request, bool newRequest) = 0;
    /// Searches with the bar's present conditions; false when the search failed.
    virtual bool search() = 0;
    /// Empties the conditions (keeping the patient fields when asked).
    virtual void clearConditions(bool keepPatient) = 0;
    /// Disables the extra keys while a chosen destination cannot take them, so that nothing
    /// typed there is dropped unseen; enables them again otherwise.
    virtual void updateExtraKeyState() {}
    /// Opens the found studies that answer the request: 100, 111 or the study list's code.
    virtual int openRequestedStudies(const RequestOption& request, int multiStudyMax, int multiStudyMode) = 0;
    /// Puts today (0) or the day range of the first (1) or second (2) day button in the dates.
    virtual void setDayRange(int which) = 0;
    /// The caption of day button 1 or 2; empty when it has none.
    virtual std::string dayButtonText(int which) const = 0;
    virtual std::string patientId() const = 0;
    /// Writes the patient ID field.
    virtual void setPatientId(const std::string& text) { (void)text; }
    /// The from and to dates in the internal form (eight digits when valid).
    virtual std::string fromDate() const { return {}; }
    virtual std::string toDate() const { return {}; }
    /// Writes the date fields' texts (display form; empty for none).
    virtual void setDates(const std::string& from, const std::string& to) {
        (void)from;
        (void)to;
    }
    /// The screen rectangle of a button of the bar; false when the bar has no such button shown.
    virtual bool buttonRect(int buttonId, platform::gfx::RECT& rect) const {
        (void)buttonId;
        (void)rect;
        return false;
    }
    /// Copies the fields into the preset, or puts the preset into the fields.
    virtual void storeToPreset(SearchPreset& preset) { (void)preset; }
    virtual void applyPreset(const SearchPreset& preset) { (void)preset; }
    /// Empties the two extra conditions a preset brought.
    virtual void clearExtraConditions() {}
    /// Writes the conditions into an empty study record for a program started with them.
    virtual bool fillStudyFromConditions(StudyInfo& study) {
        (void)study;
        return false;
    }
    /// Shows a popup menu at the button's bottom left corner; false without the button.
    virtual bool showMenuAtButton(int buttonId, std::shared_ptr<platform::desktop::Menu> menu) {
        (void)buttonId;
        (void)menu;
        return false;
    }
};

/// The notification-area icon of the main window.
class FrameTray {
public:
    virtual ~FrameTray() = default;
    /// Adds the icon with its tip; false when the desktop has no notification area.
    virtual bool add(const std::string& tip) = 0;
    virtual void remove() = 0;
    /// The normal icon and tip.
    virtual void showNormal(const std::string& tip) = 0;
    /// The disconnected icon with a balloon.
    virtual void showOffline(const std::string& tip, const std::string& title, const std::string& text) = 0;
};

/// Shows a popup menu at the mouse cursor, its chosen command going to the main window.
class FrameMenus {
public:
    virtual ~FrameMenus() = default;
    virtual void trackAtCursor(std::shared_ptr<platform::desktop::Menu> menu) = 0;
};
