#pragma once

#include <memory>
#include <string>

#include "mainframe/FilterBarHost.h"

class IniFile;
class LogWriter;
class StudyInfo;
class StudyInfoList;
class QPoint;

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
    /// The list shows the studies in the controller's order, not sorted by its keys.
    virtual bool keepListOrder() const = 0;
    /// Makes the study current (null: none).
    virtual void selectStudy(StudyInfo* study) = 0;
    /// Hands the study over to the viewer: continuation false for the first of several, last
    /// true for the last.
    virtual void showImage(StudyInfo* study, bool continuation, bool last) = 0;
    /// Adds a copy of the study to the target list unless a study of its UID is there; false
    /// when nothing was added.
    virtual bool addTargetStudy(const StudyInfo* study) = 0;

    // The application.
    /// The user settings file.
    virtual IniFile& userIni() = 0;
    /// The common settings (the application's settings of kind 0).
    virtual IniFile& commonIni() = 0;
    /// The previous-value settings (kind 2): window places, column widths.
    virtual IniFile& previousValueIni() = 0;
    /// The program's log; null when there is none.
    virtual LogWriter* logger() = 0;
    /// The client's own DICOM AE title is set (DICOM transfers need it).
    virtual bool hasOwnAeTitle() const = 0;

    // The main window.
    /// Posts WM_COMMAND with the command id to the main window.
    virtual void postMainCommand(int command) = 0;
    /// Posts a message without parameters to the main window (WM_USER+51: the target list
    /// window refreshes).
    virtual void postMainMessage(unsigned message) = 0;
    /// False while there is no main window (nothing to write a status into).
    virtual bool hasMainWindow() const = 0;
    virtual void setStatusText(int pane, const std::string& text) = 0;

    // Menus.
    /// The first popup of the menu resource; null when there is none.
    virtual std::shared_ptr<platform::desktop::Menu> loadPopupMenu(int resourceId) = 0;
    /// Appends a separator and the external programs (at most count, ids from firstId on);
    /// nothing when there are none.
    virtual void appendToolMenu(platform::desktop::Menu& menu, unsigned firstId, int count) = 0;
    /// Removes the commands the application hides.
    virtual void removeHiddenCommands(platform::desktop::Menu& menu) = 0;
    /// Shows the popup at the screen position, owned by the main window, so that the chosen
    /// command is routed through the main window.
    virtual void trackPopupMenu(const platform::desktop::Menu& menu, const QPoint& screenPosition) = 0;
};
