#pragma once

#include <memory>
#include <string>

#include "mainframe/FilterBarHost.h"
#include "mainframe/StudyListHold.h"

class CBitmapEx;
class CTagDic;
class ImageInfo;
class IniFile;
class LogWriter;
class SeriesInfo;
class StudyInfo;
class StudyInfoList;
class QPoint;
class RequestOption;

namespace platform::desktop {
class Menu;
}

/// What the study and series panes need of the search controller, the main window and the
/// application (the filter bar's needs included). The application implements it over its
/// document and main window; tests drive the panes with a recording host.
class StudyListHost : public FilterBarHost {
public:
    // The search controller.
    /// The studies the last search found (or a UID list opened), in the controller's order.
    virtual StudyInfoList& studyList() = 0;
    /// Keeps the studies of the list, and their series, alive until the hold ends, whatever
    /// happens to the list meanwhile. A host whose studies never go away holds nothing.
    virtual StudyListHold holdStudies() { return StudyListHold(); }
    /// The list shows the studies in the controller's order, not sorted by its keys.
    virtual bool keepListOrder() const = 0;
    /// Makes the study current (null: none).
    virtual void selectStudy(StudyInfo* study) = 0;
    /// Hands the study over to the viewer: continuation false for the first of several, last
    /// true for the last.
    virtual void showImage(StudyInfo* study, bool continuation, bool last) = 0;
    /// Hands a study that answers another program's request to the viewer, with the request's
    /// options: following false for the first study opened, true after it; always the last.
    virtual void showRequestedStudy(StudyInfo* study, bool following, const RequestOption& request) = 0;
    /// Adds a copy of the study to the target list unless a study of its UID is there; false
    /// when nothing was added.
    virtual bool addTargetStudy(const StudyInfo* study) = 0;
    /// The target study list (it owns its studies).
    virtual StudyInfoList& targetList() = 0;
    /// Fills the list with the studies of a UID-list file's UIDs; false when the file cannot
    /// be read.
    virtual bool openTargetList(const std::string& path, StudyInfoList& into) = 0;

    // The search controller, for the series pane.
    /// The current study and series; null when there is none.
    virtual StudyInfo* currentStudy() = 0;
    virtual SeriesInfo* currentSeries() = 0;
    /// Makes the series current (null: none); the views then hear that the series changed.
    virtual void selectSeries(SeriesInfo* series) = 0;
    /// Hands the study to the viewer, only the series and from the image when they are given
    /// (no request options, not added to the viewer's studies, the last of its request).
    virtual void showSeries(StudyInfo* study, SeriesInfo* series, ImageInfo* image) = 0;
    /// Drops the study's series and loads them again from its source.
    virtual void loadSeries(StudyInfo& study) = 0;
    /// The protocol editor on a series of a local study; true when the user stored a change.
    virtual bool editProtocol(StudyInfo& study, SeriesInfo& series) = 0;

    // The application.
    /// The user settings file.
    virtual IniFile& userIni() = 0;
    /// The common settings (the application's settings of kind 0).
    virtual IniFile& commonIni() = 0;
    /// The previous-value settings (kind 2): window places, column widths.
    virtual IniFile& previousValueIni() = 0;
    /// The local settings (kind 1).
    virtual IniFile& localIni() = 0;
    /// The application's tag dictionary (SOP class kinds, image fetches); null when none.
    virtual const CTagDic* tagDictionary() = 0;
    /// The picture of a SOP class that is no ordinary image (report, document, waveform...);
    /// null for an ordinary image. The application keeps it.
    virtual CBitmapEx* sopClassBitmap(const std::string& sopClassUid) = 0;
    /// The program's log; null when there is none.
    virtual LogWriter* logger() = 0;
    /// The client's own DICOM AE title is set (DICOM transfers need it).
    virtual bool hasOwnAeTitle() const = 0;
    /// False for a user whose rights forbid saving lists.
    virtual bool maySaveLists() const = 0;

    // The main window.
    /// Posts WM_COMMAND with the command id to the main window.
    virtual void postMainCommand(int command) = 0;
    /// Posts a message without parameters to the main window (WM_USER+51: the target list
    /// window refreshes).
    virtual void postMainMessage(unsigned message) = 0;
    /// Brings the main window to the front, unless the application keeps it in the background.
    virtual void bringMainWindowToFront() = 0;
    /// False while there is no main window (nothing to write a status into).
    virtual bool hasMainWindow() const = 0;
    virtual void setStatusText(int pane, const std::string& text) = 0;

    // Menus.
    /// A popup of the menu resource by its position; null when there is none.
    virtual std::shared_ptr<platform::desktop::Menu> loadPopupMenu(int resourceId, int popup) = 0;
    /// Appends a separator and the external programs (at most count, ids from firstId on);
    /// nothing when there are none.
    virtual void appendToolMenu(platform::desktop::Menu& menu, unsigned firstId, int count) = 0;
    /// Removes the commands the application hides.
    virtual void removeHiddenCommands(platform::desktop::Menu& menu) = 0;
    /// Whether a command must not run for want of a right (logged when so), whatever sent it:
    /// the list's keys and double click reach the view without the main window. A host
    /// without rights (a gallery, a benchmark) refuses nothing.
    virtual bool isRefusedCommand(unsigned /*command*/) { return false; }
    /// Shows the popup at the screen position, owned by the main window, so that the chosen
    /// command is routed through the main window.
    virtual void trackPopupMenu(const platform::desktop::Menu& menu, const QPoint& screenPosition) = 0;
};
