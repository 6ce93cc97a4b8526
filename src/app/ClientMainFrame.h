#pragma once

#include <memory>

#include "app/ClientListHost.h"
#include "app/ClientPanes.h"
#include "app/ClientSearch.h"
#include "app/DebugSettings.h"
#include "dialogs/ClientDialogs.h"
#include "dialogs/ClientStudyDialogs.h"
#include "dialogs/DialogContext.h"
#include "lists/AppStudyCommands.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/MainFrame.h"

class FrameWidget;
class QToolBar;

/// The main window of the running client with its document and search bar, its panes (the
/// study and series views, the target list window), the host through which the panes reach
/// them, its visible form and its debug switches. The panes hear the document's update hints.
class ClientMainFrame : public MainFrame {
public:
    ClientMainFrame(KyClientApp& app, DebugSettings debug);
    ~ClientMainFrame() override;

    void onInitDocument() override;
    void setInitialized(bool initialized) override;

    KyClientDoc& document() { return m_search.document(); }
    ClientSearch& search() { return m_search; }
    ClientPanes& panes() { return m_panes; }
    ClientListHost& listHost() { return m_host; }
    /// The dialogs the main window's commands open.
    dialogs::ClientDialogs& dialogs() { return *m_dialogs; }
    /// The dialogs the study and series commands open.
    dialogs::ClientStudyDialogs& studyDialogs() { return *m_studyDialogs; }
    /// What the study commands use of the application; null before the document is set up.
    AppStudyCommands* studyCommands() {
        form();
        return m_studyCommands.get();
    }
    const dialogs::DialogContext& dialogContext() const { return m_dialogContext; }
    /// The form of the window (menu bar, search bar, panes, status panes), hidden unless the
    /// debug settings show it: the one way to it, made at its first need once the document is
    /// set up. Null before that.
    QWidget* form();

protected:
    void reapplyUserSettings() override;
    void prepareForCommand() override { form(); }
    void showControlBars() override;

private:
    void screenshot(const char* name);
    /// The menu bar and the window's shortcuts, from the command table.
    void createMenus();
    /// Runs the command when its rule enables it (a menu item or shortcut chosen).
    void runEnabled(unsigned command);
    /// The search bar's form, made (again) in its tool bar.
    void createSearchBar();
    /// What the dialogs use of the application, as the start-up left it.
    void fillDialogContext();
    /// The study list's commands reach the application, the document and this window.
    void installStudyCommands();
    bool chooseFolder(const std::string& start, const std::string& title, std::string& chosen);

    KyClientApp& m_client;
    DebugSettings m_debug;
    ClientSearch m_search;
    ClientListHost m_host;
    ClientPanes m_panes;
    std::unique_ptr<FrameTray> m_tray;
    std::unique_ptr<FrameMenus> m_menus;
    std::unique_ptr<FrameWidget> m_widget;
    QToolBar* m_barHolder = nullptr;
    dialogs::DialogContext m_dialogContext;
    std::unique_ptr<dialogs::ClientDialogs> m_dialogs;
    std::unique_ptr<dialogs::ClientStudyDialogs> m_studyDialogs;
    std::unique_ptr<AppStudyCommands> m_studyCommands;
    /// onInitDocument has run: the form can be made.
    bool m_documentReady = false;
};
