#pragma once

// What the study commands need of the application, for tests: a local database and a main
// image server the test gives, the save tool through a callback, file and folder choices and
// answers of the dialogs set in advance, and a record of everything asked.

#include <QApplication>
#include <QComboBox>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/messages/Messages.h"
#include "lists/CHandlingFTPDlg.h"
#include "lists/CMovingDlg.h"
#include "lists/ListTestHost.h"
#include "lists/StudyCommandHost.h"
#include "lists/StudyDialogs.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyView.h"
#include "lists/TransferDlg.h"
#include "lists/TransferDlgWidget.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "shell/ProgressDlg.h"
#include "support/ZubServerProcess.h"

namespace kytest {

/// The request bodies the stand-in image server logged that hold the text, in order.
inline std::vector<std::string> requestBodiesWith(const ZubServerProcess& server, const std::string& text) {
    // The body is what follows the last tab of a log line. For a line without a tab, rfind() gives
    // npos, and npos + 1 wraps to 0, so the whole line is searched.
    std::vector<std::string> bodies;
    for (const std::string& line : server.requestLog()) {
        const std::string body = line.substr(line.rfind('\t') + 1);
        if (body.find(text) != std::string::npos) {
            bodies.push_back(body);
        }
    }
    return bodies;
}

// Calls that do something are recorded before their result is worked out, so a test sees the
// attempt even when the answer is a failure.
class StudyCommandTestHost : public StudyCommandHost {
public:
    // Null until a test sets a database; the test keeps ownership, and the same goes for the main
    // requester.
    LocalDB* localDB() override { return local; }
    ZubRequester* mainRequester() override { return requester; }
    bool callDicomSave(const std::string& arguments, bool withoutSaveMode) override {
        saveCalls.push_back({arguments, withoutSaveMode});
        // With no callback set, the save counts as successful.
        return saveTool ? saveTool(arguments, withoutSaveMode) : true;
    }
    bool judgementFeature() const override { return judgement; }
    std::string loginUserName() const override { return userName; }
    bool putActionLog(const TreeItem* study, const std::string& exam, const std::string& action,
                      const std::string& note, ZubRequester* server) override {
        // The study and server pointers are stored as they come, so they may only be followed
        // while those objects live.
        actionLogs.push_back({study, exam, action, note, server});
        return actionLog ? actionLog(study, exam, action, note, server) : true;
    }
    std::string programFolder() const override { return folder; }
    int edition() const override { return 1; }
    std::string profileFolder() const override { return profile; }
    bool localSearch() const override { return searchLocal; }
    bool serverSearch() const override { return searchServer; }
    std::string historyServerNames() const override { return historyNames; }
    std::string qidoServerNames() const override { return qidoNames; }
    bool loadSeriesImages(StudyInfo& study) override {
        seriesLoads.push_back(&study);
        // Called without a check for emptiness, unlike saveTool and actionLog: assigning an empty
        // function to loadable would make this throw std::bad_function_call.
        return loadable(study);
    }
    void sendMainMessage(unsigned message) override { sentMessages.push_back(message); }
    bool chooseFile(bool save, const std::string& title, const std::string& filter,
                    std::string& path) override {
        // Recorded even when the choice is then cancelled, so tests can count how often a dialog
        // was asked for.
        fileChoices.push_back({save, title, filter});
        // The caller's path is overwritten in both cases; with an empty chosenPath it comes back
        // empty along with false.
        path = chosenPath;
        return !chosenPath.empty();
    }
    bool chooseFolder(const std::string& startFolder, const std::string& title,
                      std::string& chosen) override {
        // Here the two texts are start folder and title, while a file choice stores title and
        // filter. The save flag has no meaning for folders and stays false.
        folderChoices.push_back({false, startFolder, title});
        chosen = chosenFolder;
        return !chosenFolder.empty();
    }
    std::unique_ptr<ProgressView> makeProgressView() override {
        ++progressDialogs;
        // No progress view is given out; only the request for one is counted.
        return nullptr;
    }

    LocalDB* local = nullptr;
    ZubRequester* requester = nullptr;
    std::function<bool(const std::string&, bool)> saveTool;
    bool judgement = true;
    std::string userName = "reader";
    std::function<bool(const TreeItem*, const std::string&, const std::string&, const std::string&,
                       ZubRequester*)>
        actionLog;
    // Points to a folder meant not to exist; a test that needs files from the program folder sets
    // its own.
    std::string folder = "/nonexistent/";
    std::string profile;
    bool searchLocal = true;
    bool searchServer = true;
    std::string historyNames;
    std::string qidoNames;
    std::function<bool(StudyInfo&)> loadable = [](StudyInfo&) { return true; };
    /// Empty: the dialog is cancelled.
    std::string chosenPath;
    std::string chosenFolder;

    struct SaveCall {
        std::string arguments;
        bool withoutSaveMode;
    };
    std::vector<SaveCall> saveCalls;
    struct ActionLog {
        const TreeItem* study;
        std::string exam, action, note;
        ZubRequester* server;
    };
    std::vector<ActionLog> actionLogs;
    std::vector<StudyInfo*> seriesLoads;
    std::vector<unsigned> sentMessages;
    // What first and second hold depends on the list: title and filter in fileChoices, start
    // folder and title in folderChoices.
    struct Choice {
        bool save;
        std::string first, second;
    };
    std::vector<Choice> fileChoices;
    std::vector<Choice> folderChoices;
    int progressDialogs = 0;
};

/// Dialogs that answer as set and record the studies each was opened for.
class RecordingStudyDialogs : public StudyDialogs {
public:
    bool editComment(QWidget*, StudyInfoList& studies) override { return record("comment", studies); }
    bool readingRequest(QWidget*, StudyInfoList& studies) override { return record("request", studies); }
    bool linkPatient(QWidget*, StudyInfo& study) override {
        return record("link", std::vector<StudyInfo*>{&study});
    }
    bool deletePatientLinks(const std::string& patientId) override {
        // There is only a patient identifier here, so the call is stored directly, with an empty
        // list of studies.
        calls.push_back({"unlink", {}, patientId});
        return answer;
    }
    bool editCycle(QWidget*, StudyInfo& study) override {
        return record("cycle", std::vector<StudyInfo*>{&study});
    }
    bool editProtocol(QWidget*, StudyInfo& study, SeriesInfo&) override {
        return record("protocol", std::vector<StudyInfo*>{&study});
    }
    bool writeJudgementCsv(const std::string& judgementFile, StudyInfo& study, bool remeasure,
                           const std::string& csvPath) override {
        csvWrites.push_back({judgementFile, &study, remeasure, csvPath});
        // Follows writeCsv alone; setting answer to false does not make this fail.
        return writeCsv ? writeCsv(judgementFile, study, remeasure, csvPath) : true;
    }
    /// The destination dialog is built as the application shows it and its list recorded; the
    /// transfer dialogs then do their work unseen, the destination is destinationAe.
    bool chooseTransferDestination(QWidget*, TransferDlg& dialog) override {
        TransferDlgWidget widget(nullptr, dialog);
        // Cleared before the list is read, so entries of an earlier dialog cannot be taken for
        // those of this one.
        destinations.clear();
        // The cast gives null if the control is no combo box; the loop then does not run and the
        // destinations stay empty.
        const auto* list = qobject_cast<QComboBox*>(widget.control(TransferDlg::kDestination));
        for (int i = 0; list && i < list->count(); ++i)
            destinations.push_back(list->itemText(i).toStdString());
        // Set after the list has been recorded, and it need not be one of its entries. With answer
        // false, onOK() is not called at all, as when the user cancels.
        dialog.aeTitle = destinationAe;
        return answer && dialog.onOK();
    }
    int runDicomTransfer(QWidget*, CMovingDlg& dialog) override {
        ++dicomTransfers;
        // The dialog's own work really runs and its result is returned; answer plays no part in
        // the transfers.
        return dialog.doModal();
    }
    int runFtpTransfer(QWidget*, CHandlingFTPDlg& dialog) override {
        // Read before the dialog runs, so it is the number of images handed over and not what is
        // left afterwards.
        ftpImages = dialog.imageCount();
        return dialog.doModal();
    }

    struct Call {
        std::string dialog;
        std::vector<StudyInfo*> studies;
        std::string patientId;
    };
    std::vector<Call> calls;
    struct CsvWrite {
        std::string judgementFile;
        StudyInfo* study;
        bool remeasure;
        std::string csvPath;
    };
    std::vector<CsvWrite> csvWrites;
    std::function<bool(const std::string&, StudyInfo&, bool, const std::string&)> writeCsv;
    /// What every dialog answers (true: OK).
    bool answer = true;
    std::string destinationAe = "DEST";
    /// The entries of the last destination dialog's list.
    std::vector<std::string> destinations;
    int dicomTransfers = 0;
    /// The images the FTP dialog was given; -1 before it ran.
    int ftpImages = -1;

private:
    // Both forms of record() end here, so the dialogs using them share one order in calls, and a
    // test can check which came first.
    bool record(const char* dialog, const std::vector<StudyInfo*>& studies) {
        calls.push_back({dialog, studies, {}});
        return answer;
    }
    // Copies the pointers out of the list, so the record stays usable after the caller's list is
    // gone.
    bool record(const char* dialog, const StudyInfoList& studies) {
        return record(dialog, std::vector<StudyInfo*>(studies.begin(), studies.end()));
    }
};

/// A study view over a list host, a command host and recording dialogs, with the message
/// boxes recorded and answered from a script (then with the box's default button, as Enter would).
struct CommandView {
    // The hosts and dialogs come before the view because it keeps using them: members are
    // destroyed in reverse order, so the view goes first.
    ListTestHost host;
    StudyCommandTestHost commands;
    RecordingStudyDialogs dialogs;
    StudyView view{host};
    std::vector<std::string> boxes;
    // Used up from the front, one for each message box.
    std::deque<int> answers;

    CommandView() {
        util::loadMessageTable("en");
        view.setCommandHost(&commands);
        view.setDialogs(&dialogs);
        // The earlier handler is kept and put back on destruction, so views in nested scopes do
        // not take it away from each other.
        m_previous = platform::setMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                boxes.push_back(text);
                // Once the script is empty, the style of the box decides: its default button is
                // the answer.
                if (answers.empty()) {
                    return platform::messageBoxDefault(style);
                }
                const int answer = answers.front();
                answers.pop_front();
                return answer;
            });
    }
    ~CommandView() { platform::setMessageBoxHandler(m_previous); }
    // A copy is ruled out because the installed handler captures this one object, and a second
    // destructor would restore the old handler once more.
    CommandView(const CommandView&) = delete;
    CommandView& operator=(const CommandView&) = delete;

    /// Shows the host's studies in the list.
    void show() {
        // May be called again after a study has been added to the host, to bring the new one into
        // the list; select the studies anew afterwards.
        view.resize(900, 400);
        view.createControls();
        view.onUpdate(StudyView::kHintStudyList);
        // Delivers what the update has posted, so the list is settled before a test selects rows.
        QApplication::processEvents();
    }
    /// Selects the rows (list order), nothing else.
    void select(std::initializer_list<int> rows) {
        // Needs show() first, because the list control is dereferenced without a check.
        StudyListCtrl& list = *view.listCtrl();
        list.selectionModel()->clearSelection();
        for (int row : rows) {
            // Adds to the selection, which was cleared once above: select({0, 2}) leaves both rows
            // selected.
            list.selectionModel()->select(list.model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    /// Selects the rows of the studies, nothing else.
    void selectStudies(const std::vector<StudyInfo*>& studies) {
        // Rows are found by comparing pointers, so the sort order does not matter. A study that is
        // not in the list is passed over silently, and the selection may end up empty.
        StudyListCtrl& list = *view.listCtrl();
        list.selectionModel()->clearSelection();
        for (int row = 0; row < list.getItemCount(); ++row) {
            for (const StudyInfo* study : studies) {
                if (list.getItemData(row) == study) {
                    list.selectionModel()->select(list.model()->index(row, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
                }
            }
        }
    }
    // Takes the host's studies, so one that was added after the last show() may have no row yet
    // and is then not selected.
    void selectAll() { selectStudies(std::vector<StudyInfo*>(host.studies.begin(), host.studies.end())); }

private:
    platform::MessageBoxHandler m_previous;
};

} // namespace kytest
