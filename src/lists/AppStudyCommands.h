#pragma once

#include <QPointer>
#include <functional>

#include "lists/StudyCommandHost.h"
#include "shell/ProgressDlg.h"

class KyClientApp;
class KyClientDoc;
class QWidget;

/// The study commands' host in the running client: the application object, its search
/// controller (the document), the main window's messages and the desktop's dialogs.
class AppStudyCommands : public StudyCommandHost {
public:
    /// Hands a message to the main window and returns once it was handled.
    using MainMessage = std::function<void(unsigned message)>;

    /// dialogParent: the owner of the file and folder dialogs (null: the active window).
    AppStudyCommands(KyClientApp& app, KyClientDoc& document, QWidget* dialogParent,
                     MainMessage toMainWindow);

    LocalDB* localDB() override;
    ZubRequester* mainRequester() override;
    bool callDicomSave(const std::string& arguments, bool withoutSaveMode) override;
    bool judgementFeature() const override;
    std::string loginUserName() const override;
    bool putActionLog(const TreeItem* study, const std::string& exam, const std::string& action,
                      const std::string& note, ZubRequester* requester) override;
    std::string programFolder() const override;
    int edition() const override;
    std::string profileFolder() const override;
    bool localSearch() const override;
    bool serverSearch() const override;
    std::string historyServerNames() const override;
    std::string qidoServerNames() const override;
    bool loadSeriesImages(StudyInfo& study) override;
    void sendMainMessage(unsigned message) override;
    bool chooseFile(bool save, const std::string& title, const std::string& filter,
                    std::string& path) override;
    bool chooseFolder(const std::string& startFolder, const std::string& title, std::string& folder) override;
    std::unique_ptr<ProgressView> makeProgressView() override;
    /// The views of the progress dialogs, as the main window has them; none runs them unseen.
    void setProgressViews(ProgressViewMaker maker) { m_progressViews = std::move(maker); }

private:
    KyClientApp& m_app;
    KyClientDoc& m_document;
    QPointer<QWidget> m_dialogParent;
    MainMessage m_toMainWindow;
    ProgressViewMaker m_progressViews;
};
