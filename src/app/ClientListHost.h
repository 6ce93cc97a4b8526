#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/settings/IniFileMap.h"
#include "lists/StudyListHost.h"
#include "platform/desktop/Menu.h"

class KyClientApp;
class KyClientDoc;
class MainFrame;
class QWidget;
class StudyDialogs;

/// What the panes ask of the running client: the search controller is the document, the main
/// window is the hidden frame (commands are posted to its window, so they come back through
/// its command routing), and the settings, dictionary, log and tools are the application's.
class ClientListHost : public StudyListHost, public platform::desktop::CommandUpdater {
public:
    /// Writes a status-bar pane of the visible frame.
    using StatusSink = std::function<void(int pane, const std::string& text)>;

    ClientListHost(KyClientApp& app, KyClientDoc& document, MainFrame& frame);

    void setStatusSink(StatusSink sink) { m_statusSink = std::move(sink); }
    /// Makes the study view active with its list focused when the window comes forward.
    void setActivator(std::function<void()> activate) { m_activate = std::move(activate); }
    /// The study dialogs (the protocol editor among them); null: none, a protocol is never
    /// edited.
    void setStudyDialogs(StudyDialogs* dialogs) { m_studyDialogs = dialogs; }
    /// The window the study dialogs open over; null: none.
    void setDialogParent(std::function<QWidget*()> parent) { m_dialogParent = std::move(parent); }

    // ---- the search controller ----
    StudyInfoList& studyList() override;
    /// Also marks a command of the panes as running until the hold ends (see isInCommand).
    StudyListHold holdStudies() override;
    /// True while a command of the panes runs, perhaps in a loop of its own (a box, a
    /// progress dialog) that still uses their controls afterwards.
    bool isInCommand() const { return m_commandDepth > 0; }
    /// Runs when the outermost command of the panes has ended.
    void setCommandsEnded(std::function<void()> ended) { m_commandsEnded = std::move(ended); }
    bool keepListOrder() const override;
    void selectStudy(StudyInfo* study) override;
    void showImage(StudyInfo* study, bool continuation, bool last) override;
    void showRequestedStudy(StudyInfo* study, bool following, const RequestOption& request) override;
    bool addTargetStudy(const StudyInfo* study) override;
    StudyInfoList& targetList() override;
    bool openTargetList(const std::string& path, StudyInfoList& into) override;
    StudyInfo* currentStudy() override;
    SeriesInfo* currentSeries() override;
    void selectSeries(SeriesInfo* series) override;
    void showSeries(StudyInfo* study, SeriesInfo* series, ImageInfo* image) override;
    void loadSeries(StudyInfo& study) override;
    bool editProtocol(StudyInfo& study, SeriesInfo& series) override;

    // ---- the application ----
    IniFile& userIni() override;
    IniFile& commonIni() override;
    IniFile& previousValueIni() override;
    IniFile& localIni() override;
    const CTagDic* tagDictionary() override;
    CBitmapEx* sopClassBitmap(const std::string& sopClassUid) override;
    LogWriter* logger() override;
    bool hasOwnAeTitle() const override;
    bool maySaveLists() const override;

    // ---- the main window ----
    void postMainCommand(int command) override;
    void postMainMessage(unsigned message) override;
    void bringMainWindowToFront() override;
    bool hasMainWindow() const override;
    void setStatusText(int pane, const std::string& text) override;
    platform::ipc::WindowHandle mainWindow() const override;
    platform::desktop::CommandUpdater* commandUpdater() override { return this; }
    bool isHiddenCommand(unsigned command) const override;
    bool hasFurtherSources() const override;

    // ---- menus ----
    std::shared_ptr<platform::desktop::Menu> loadPopupMenu(int resourceId, int popup) override;
    void appendToolMenu(platform::desktop::Menu& menu, unsigned firstId, int count) override;
    void removeHiddenCommands(platform::desktop::Menu& menu) override;
    void trackPopupMenu(const platform::desktop::Menu& menu, const QPoint& screenPosition) override;

    /// The main window's update rule on a menu item or button (enabled, checked, text).
    bool updateCommand(unsigned commandId, platform::desktop::MenuItem& item) override;
    /// Every item of the menu and its submenus, updated.
    void updateMenu(platform::desktop::Menu& menu);

private:
    IniFile& orEmpty(IniFile* file);

    KyClientApp& m_app;
    KyClientDoc& m_document;
    MainFrame& m_frame;
    StatusSink m_statusSink;
    std::function<void()> m_activate;
    StudyDialogs* m_studyDialogs = nullptr;
    std::function<QWidget*()> m_dialogParent;
    bool m_ownAeTitle = false;
    int m_commandDepth = 0;
    std::function<void()> m_commandsEnded;
    /// Stands in for a settings file the application does not have.
    IniFileMap m_noSettings;
};
