#pragma once

#include <string>

#include "mainframe/FilterBarHost.h"

class IniFile;
class LogWriter;
class StudyInfoList;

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

    // The application.
    /// The user settings file.
    virtual IniFile& userIni() = 0;
    /// The common settings (the application's settings of kind 0).
    virtual IniFile& commonIni() = 0;
    /// The previous-value settings (kind 2): window places, column widths.
    virtual IniFile& previousValueIni() = 0;
    /// The program's log; null when there is none.
    virtual LogWriter* logger() = 0;

    // The main window.
    /// Posts WM_COMMAND with the command id to the main window.
    virtual void postMainCommand(int command) = 0;
};
