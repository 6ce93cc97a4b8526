#pragma once

#include <memory>
#include <string>

#include "mainframe/FrameParts.h"

class KyClientApp;
namespace platform::desktop {
class Menu;
}

/// The search bar's commands, from its buttons, the Search menu and the shortcuts: the day
/// ranges, the patient search, the calendar, the presets, the programs started with the
/// conditions, the search conditions dialog and the detailed search. The window installs the
/// pieces it is given; without the bar the commands that need it do nothing.
class SearchBarCommands {
public:
    /// barShown: whether the window shows the bar (the calendar and the button menus need it
    /// shown; the search conditions dialog stands in for it while it is hidden).
    SearchBarCommands(KyClientApp& app, const bool& barShown) : m_app(app), m_barShown(barShown) {}

    void setSearchBar(FrameSearchBar* bar) { m_bar = bar; }
    void setDocument(FrameDocument* document) { m_document = document; }
    void setDialogs(MainDialogs* dialogs) { m_dialogs = dialogs; }
    void setMenus(FrameMenus* menus) { m_menus = menus; }
    bool hasBar() const { return m_bar != nullptr; }
    bool isBarShown() const { return m_bar != nullptr && m_barShown; }

    /// Puts today (0) or the range of day button 1 or 2 in the dates, and searches.
    void searchDays(int which);
    /// Searches by the patient fields alone; says so when no patient ID is given.
    void searchPatientOnly();
    /// Empties the conditions and drops the result.
    void clearResult();
    /// Empties the conditions (the bar's clear button).
    void clearConditions();
    void search();
    /// The detailed search dialog, which searches by itself.
    void detailSearch();
    /// The calendar under its button: the date fields then show the dates as they stand.
    void calendar();
    /// The search conditions dialog, in place of the hidden bar.
    void searchConditions();
    /// The menu of the search presets at the bar's button (or at the cursor).
    void showPresetMenu();
    /// The menu of the search presets: the positions holding a condition, then the editor.
    std::shared_ptr<platform::desktop::Menu> presetMenu();
    /// Searches with the preset of a position 0 to 19.
    void applyPreset(int position);
    /// The menu of the programs started with the conditions, at the bar's button.
    void showProgramMenu();
    /// Starts the program of a position 0 to 19 with the conditions.
    void runConditionProgram(int position);
    /// Searches the studies of the current study's patient.
    void searchCurrentPatient();
    /// The menu state of day button 1 or 2: named after the button, enabled while it has a name.
    bool dayButtonState(int which, std::string& text) const;

private:
    void showPopupAt(int buttonId, std::shared_ptr<platform::desktop::Menu> menu);

    KyClientApp& m_app;
    FrameSearchBar* m_bar = nullptr;
    FrameDocument* m_document = nullptr;
    MainDialogs* m_dialogs = nullptr;
    FrameMenus* m_menus = nullptr;
    const bool& m_barShown;
};
