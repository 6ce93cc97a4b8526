// The panes of the running client over its document: a local SQLite database through ODBC
// gives the studies, the document's hints reach the study and series views, and the main
// window's messages and commands reach the panes.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QItemSelectionModel>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "ClosedDialogs.h"
#include "SeededLocalDb.h"
#include "TestDatabase.h"
#include "app/ClientMainFrame.h"
#include "app/ClientMenus.h"
#include "appbase/LoginInfo.h"
#include "core/settings/IniFileMap.h"
#include "lists/SearchThumListBox.h"
#include "lists/SeriesListCtrl.h"
#include "lists/SeriesView.h"
#include "lists/StudyDialogs.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyView.h"
#include "lists/TargetListCtrl.h"
#include "lists/TargetListDlg.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "mainframe/UidListFile.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Menu.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/Files.h"
#include "profiles/ToolInfoList.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "shell/CommandIds.h"

namespace client_panes_test {

using platform::ipc::WM_USER;

constexpr const char* kFirstStudy = "1.2.392.1";
constexpr const char* kSecondStudy = "1.2.392.2";
constexpr const char* kThirdStudy = "1.2.392.3";
/// Another program's request to show the target list window (and the study list's own post).
constexpr std::uint32_t kShowTargetList = WM_USER + 51;

/// A search bar that searches the document with the conditions it was given.
class DocumentBar : public FrameSearchBar {
public:
    explicit DocumentBar(KyClientDoc& document) : m_document(document) {}
    bool applyRequest(RequestOption&, bool) override { return acceptsRequests; }
    bool search() override {
        m_document.clearConditions();
        m_document.setLocalCondition(where);
        ++searches;
        return m_document.doSearch();
    }
    void clearConditions(bool) override {}
    int openRequestedStudies(const RequestOption& request, int maxOpen, int mode) override {
        return opener ? opener(request, maxOpen, mode) : 111;
    }
    void setDayRange(int) override {}
    std::string dayButtonText(int) const override { return {}; }
    std::string patientId() const override { return {}; }

    std::string where = "Study_Date >= '20240101'";
    int searches = 0;
    bool acceptsRequests = false;
    /// Opens the studies a request found, as the client's own bar hands them to the study list.
    std::function<int(const RequestOption&, int, int)> opener;

private:
    KyClientDoc& m_document;
};

/// The protocol editor's calls, answered as the test says.
class ProtocolDialogs : public StudyDialogs {
public:
    bool editComment(QWidget*, StudyInfoList&) override { return false; }
    bool readingRequest(QWidget*, StudyInfoList&) override { return false; }
    bool linkPatient(QWidget*, StudyInfo&) override { return false; }
    bool deletePatientLinks(const std::string&) override { return false; }
    bool editCycle(QWidget*, StudyInfo&) override { return false; }
    bool editProtocol(QWidget*, StudyInfo& study, SeriesInfo& series) override {
        edited.push_back(study.getValue(StudyColumn::StudyIuid) + "/" +
                         series.getValue(SeriesColumn::SeriesIuid));
        return answer;
    }
    bool writeJudgementCsv(const std::string&, StudyInfo&, bool, const std::string&) override {
        return false;
    }
    bool chooseTransferDestination(QWidget*, TransferDlg&) override { return false; }
    int runDicomTransfer(QWidget*, CMovingDlg&) override { return 2; }
    int runFtpTransfer(QWidget*, CHandlingFTPDlg&) override { return 2; }

    std::vector<std::string> edited;
    bool answer = true;
};

/// The client with the seeded local database and its main window, document template and all.
struct Client {
    explicit Client(const std::string& local = "") : client(local, "", "") {
        kytest::giveSeededLocalDb(client, database);
        frame = std::make_unique<ClientMainFrame>(client.app(), DebugSettings{});
        bar = std::make_unique<DocumentBar>(frame->document());
        frame->setSearchBar(bar.get());
        frame->onInitDocument();
        frame->setInitialized(true);
    }
    ~Client() { frame.reset(); }

    ClientPanes& panes() { return frame->panes(); }
    StudyListCtrl& studies() { return *panes().studyView()->listCtrl(); }
    SeriesListCtrl& series() { return *panes().seriesView()->listCtrl(); }
    std::int64_t post(std::uint32_t message) {
        return frame->windowProc({0, message, 0, 0, nullptr, 0, true});
    }
    bool search() { return bar->search(); }
    /// The UID of the study shown in each row.
    std::vector<std::string> rowUids() {
        std::vector<std::string> uids;
        for (int row = 0; row < studies().getItemCount(); ++row)
            uids.push_back(
                static_cast<StudyInfo*>(studies().getItemData(row))->getValue(StudyColumn::StudyIuid).str());
        return uids;
    }
    void select(std::initializer_list<int> rows) {
        studies().selectionModel()->clearSelection();
        for (int row : rows)
            studies().selectionModel()->select(studies().model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QApplication::processEvents();
    }
    int rowOf(const std::string& uid) {
        const auto uids = rowUids();
        return static_cast<int>(std::find(uids.begin(), uids.end(), uid) - uids.begin());
    }

    kytest::TestDatabase database{kytest::Backend::SQLite};
    kytest::ClientApp client;
    std::unique_ptr<ClientMainFrame> frame;
    std::unique_ptr<DocumentBar> bar;
};

TEST(ClientPanes, DocumentHintsFillAndEmptyTheStudyAndSeriesPanes) {
    Client c;
    ASSERT_TRUE(c.search());
    // 101: the study view lists what the local database found.
    ASSERT_EQ(c.studies().getItemCount(), 3);

    // 102: the selected study becomes current and the series view lists its series.
    ASSERT_GE(c.panes().selectStudyByUID(kFirstStudy), 0);
    StudyInfo* current = c.frame->document().getCurrentStudy();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getValue(StudyColumn::StudyIuid), kFirstStudy);
    ASSERT_GT(current->getChildCount(), 0u);
    EXPECT_EQ(c.series().getItemCount(), static_cast<int>(current->getChildCount()));

    // 103: the strip shows the current series, or the study without one.
    SeriesInfo* second = current->getSeries(1);
    c.frame->document().selectSeries(second);
    EXPECT_EQ(c.panes().seriesView()->thumbnailList()->shownItem(), second);
    c.frame->document().selectSeries(nullptr);
    EXPECT_EQ(c.panes().seriesView()->thumbnailList()->shownItem(), current);

    // 104 then 101: the cleared result empties both lists and the strip.
    c.frame->document().clearSelection(true);
    EXPECT_EQ(c.studies().getItemCount(), 0);
    EXPECT_EQ(c.series().getItemCount(), 0);
    EXPECT_EQ(c.panes().seriesView()->thumbnailList()->shownItem(), nullptr);
}

TEST(ClientPanes, ViewerStepsThroughTheListByTheMainWindow) {
    Client c;
    ASSERT_TRUE(c.search());
    constexpr std::uint32_t kNext = WM_USER + 10;
    constexpr std::uint32_t kPrevious = WM_USER + 11;
    EXPECT_EQ(c.post(kNext), 200) << "nothing selected";
    EXPECT_EQ(c.post(kPrevious), 200);
    const struct {
        int selected;
        std::uint32_t message;
        std::int64_t answer;
        int selectedAfter;
    } cases[] = {
        {0, kPrevious, 201, 0},
        {2, kNext, 202, 2},
        {0, kNext, 100, 1},
        {2, kPrevious, 100, 1},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.selected);
        c.select({step.selected});
        EXPECT_EQ(c.post(step.message), step.answer);
        EXPECT_EQ(c.studies().getSelectedRows(), std::vector<int>{step.selectedAfter});
        QApplication::processEvents();
    }
}

TEST(ClientPanes, ReSearchSelectsTheSameStudiesAgain) {
    Client c;
    ASSERT_TRUE(c.search());
    c.select({c.rowOf(kFirstStudy), c.rowOf(kThirdStudy)});
    EXPECT_EQ(c.post(WM_USER + 44), 100);
    EXPECT_EQ(c.bar->searches, 2);
    std::vector<std::string> selected = c.panes().selectedStudyUids();
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::string>{kFirstStudy, kThirdStudy}));

    // A study the new search no longer finds is left out; the others stay selected.
    c.bar->where = "Study_Date >= '20240306'";
    c.frame->onCommand(32853);
    EXPECT_EQ(c.panes().selectedStudyUids(), std::vector<std::string>{kThirdStudy});
}

TEST(ClientPanes, MainWindowRoutesTheStudyCommandsAndTheirStatesToThePanes) {
    Client c;
    ASSERT_TRUE(c.search());
    EXPECT_FALSE(c.frame->updateCommand(cmd::kAddTargetList).enabled) << "no selection";
    EXPECT_TRUE(c.frame->updateCommand(cmd::kShow).enabled);

    c.select({c.rowOf(kFirstStudy), c.rowOf(kSecondStudy)});
    EXPECT_TRUE(c.frame->updateCommand(cmd::kAddTargetList).enabled);
    c.frame->onCommand(cmd::kAddTargetList);
    EXPECT_EQ(c.frame->document().getTargetStudies().size(), 2u);

    // WM_USER+51 makes the target list window and fills it; 32817 then hides and shows it.
    EXPECT_EQ(c.post(WM_USER + 51), 0);
    TargetListDlg* targets = c.panes().targetListDlg();
    ASSERT_NE(targets, nullptr);
    EXPECT_TRUE(targets->isVisible());
    EXPECT_EQ(targets->listCtrl()->getItemCount(), 2);
    EXPECT_TRUE(c.frame->updateCommand(32817).checked);
    c.frame->onCommand(32817);
    EXPECT_FALSE(targets->isVisible());
    EXPECT_FALSE(c.frame->updateCommand(32817).checked);
    c.frame->onCommand(32817);
    EXPECT_TRUE(targets->isVisible());

    // The thumbnail switch belongs to the series view.
    const bool shown = c.panes().seriesView()->showsThumbnails();
    EXPECT_EQ(c.frame->updateCommand(cmd::kThumbnails).checked, shown);
    c.frame->onCommand(cmd::kThumbnails);
    EXPECT_EQ(c.panes().seriesView()->showsThumbnails(), !shown);
    EXPECT_EQ(c.frame->updateCommand(cmd::kThumbnails).checked, !shown);

    // Select all is the study view's.
    c.frame->onCommand(cmd::kSelectAll);
    EXPECT_EQ(c.studies().getSelectedRows().size(), 3u);
}

TEST(ClientPanes, TargetListFileIsReadApartFromThePresentTargets) {
    Client c;
    ASSERT_TRUE(c.search());
    c.select({c.rowOf(kThirdStudy)});
    c.frame->onCommand(cmd::kAddTargetList);
    StudyInfoList& targets = c.frame->document().getTargetStudies();
    ASSERT_EQ(targets.size(), 1u);
    StudyInfo* present = targets.front();

    StudyInfoList into(true);
    EXPECT_FALSE(c.frame->listHost().openTargetList(c.client.folder() + "/missing.uidl", into));
    EXPECT_TRUE(into.empty());
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets.front(), present);

    const std::string file = c.client.folder() + "/two.uidl";
    kytest::writeFile(file, std::string(kSecondStudy) + ",2\r\n" + kFirstStudy + "\r\n");
    EXPECT_TRUE(c.frame->listHost().openTargetList(file, into));
    std::vector<std::string> read;
    for (const StudyInfo* study : into)
        read.push_back(study->getValue(StudyColumn::StudyIuid).str());
    EXPECT_EQ(read, (std::vector<std::string>{kSecondStudy, kFirstStudy}));
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets.front(), present);
}

// Saving the target list's selected rows asks for the file in a nested loop. A refill of the
// window heard there (a study added to the list and another program's request to show it)
// sorts its rows anew: the file holds the studies that were selected when the user asked.
TEST(ClientPanes, SavedTargetsAreThoseSelectedWhenTheWindowIsRefilledWhileTheFileIsChosen) {
    Client c;
    ASSERT_TRUE(c.search());
    for (const char* uid : {kThirdStudy, kFirstStudy}) {
        c.select({c.rowOf(uid)});
        c.frame->onCommand(cmd::kAddTargetList);
    }
    c.post(kShowTargetList);
    TargetListDlg* dialog = c.panes().targetListDlg();
    ASSERT_NE(dialog, nullptr);
    TargetListCtrl& rows = *dialog->listCtrl();
    rows.sortByColumn(1, true); // by patient ID: P001 (the first study), P003 (the third)
    ASSERT_FALSE(rows.sortKeys().empty());
    rows.selectionModel()->select(rows.model()->index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(static_cast<StudyInfo*>(rows.getItemData(1))->getValue(StudyColumn::StudyIuid), kThirdStudy);

    const std::string file = c.client.folder() + "/selected.uidl";
    dialog->setPathChooser([&](bool, const std::string&, const std::string&, const std::string&) {
        c.select({c.rowOf(kSecondStudy)}); // P002 sorts between the two
        c.frame->onCommand(cmd::kAddTargetList);
        c.post(kShowTargetList);
        return std::optional<std::string>(file);
    });
    dialog->saveList(true);
    std::vector<std::string> saved;
    ASSERT_TRUE(uidlist::read(file, saved));
    EXPECT_EQ(saved, std::vector<std::string>{kThirdStudy});
    EXPECT_EQ(rows.getItemCount(), 3) << "the window shows the study added meanwhile";
}

/// The main window's dialogs where only the user settings open, and are saved.
class SavingSettingsDialogs : public kytest::ClosedDialogs {
public:
    bool userSettings(bool& viewerRestart) override {
        viewerRestart = false;
        return ++saves, true;
    }
    int saves = 0;
};

// Saved user settings make the target list window anew, with the list's new columns. Saved
// while the window asks for its file (another program posted the command into that nested
// loop), they leave the window whole until its save has ended; the next show makes it anew.
TEST(ClientPanes, TargetListWindowOutlivesASettingsChangeHeardWhileItChoosesItsFile) {
    Client c;
    SavingSettingsDialogs dialogs;
    c.frame->setDialogs(&dialogs);
    ASSERT_TRUE(c.search());
    c.select({c.rowOf(kFirstStudy)});
    c.frame->onCommand(cmd::kAddTargetList);
    c.post(kShowTargetList);
    TargetListDlg* dialog = c.panes().targetListDlg();
    ASSERT_NE(dialog, nullptr);
    dialog->setProperty("madeFirst", true);

    const std::string file = c.client.folder() + "/all.uidl";
    dialog->setPathChooser([&](bool, const std::string&, const std::string&, const std::string&) {
        c.frame->windowProc({0, platform::ipc::WM_COMMAND, cmd::kUserSettings, 0, nullptr, 0, false});
        return std::optional<std::string>(file);
    });
    dialog->saveList(false);
    EXPECT_EQ(dialogs.saves, 1);
    ASSERT_EQ(c.panes().targetListDlg(), dialog) << "kept until its save ended";
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->lastOpenPath(), file);
    std::vector<std::string> saved;
    ASSERT_TRUE(uidlist::read(file, saved));
    EXPECT_EQ(saved, std::vector<std::string>{kFirstStudy});

    c.post(kShowTargetList);
    ASSERT_NE(c.panes().targetListDlg(), nullptr);
    EXPECT_FALSE(c.panes().targetListDlg()->property("madeFirst").isValid()) << "made anew";
    EXPECT_TRUE(c.panes().targetListDlg()->isVisible());
}

TEST(ClientPanes, ListPopupsOfTheMenuResource) {
    Client c;
    ASSERT_TRUE(c.search());
    ClientListHost& host = c.frame->listHost();
    auto seriesMenu = host.loadPopupMenu(clientmenus::kPopupMenuResource, clientmenus::kSeriesListPopup);
    ASSERT_NE(seriesMenu, nullptr);
    std::vector<unsigned> ids;
    for (std::size_t i = 0; i < seriesMenu->count(); ++i)
        ids.push_back(seriesMenu->at(i).id);
    EXPECT_EQ(ids, (std::vector<unsigned>{32791, 32932, 0, 32806, 32805}));
    EXPECT_EQ(host.loadPopupMenu(clientmenus::kPopupMenuResource, 9), nullptr);
    EXPECT_EQ(host.loadPopupMenu(130, 0), nullptr);

    // Before it shows, the study list's popup takes the main window's update rules.
    auto studyMenu = host.loadPopupMenu(clientmenus::kPopupMenuResource, clientmenus::kStudyListPopup);
    ASSERT_NE(studyMenu, nullptr);
    host.updateMenu(*studyMenu);
    const auto grayed = [&](unsigned id) {
        const platform::desktop::MenuItem* item = studyMenu->findCommand(id);
        return item != nullptr && (item->state & platform::desktop::MFS_GRAYED) != 0;
    };
    EXPECT_FALSE(grayed(cmd::kShow));
    EXPECT_TRUE(grayed(cmd::kAddTargetList));
    c.select({0});
    host.updateMenu(*studyMenu);
    EXPECT_FALSE(grayed(cmd::kAddTargetList));
}

TEST(ClientPanes, ProtocolEditOfTheSelectedSeriesReloadsTheStudy) {
    Client c;
    ProtocolDialogs dialogs;
    c.panes().setStudyDialogs(&dialogs);
    ASSERT_TRUE(c.search());
    ASSERT_GE(c.panes().selectStudyByUID(kFirstStudy), 0);
    // The study list's own selection notice comes once the loop runs.
    QApplication::processEvents();
    StudyInfo* study = c.frame->document().getCurrentStudy();
    ASSERT_NE(study, nullptr);
    const unsigned seriesCount = study->getChildCount();
    ASSERT_GT(seriesCount, 0u);
    const std::string seriesUid = study->getSeries(0)->getValue(SeriesColumn::SeriesIuid).str();

    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        dialogs.answer = stored;
        dialogs.edited.clear();
        c.series().selectionModel()->select(c.series().model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QApplication::processEvents();
        ASSERT_NE(c.frame->document().getCurrentSeries(), nullptr);
        // The series list's menu made the series view the command target.
        c.panes().setSeriesActive(true);
        c.frame->onCommand(cmd::kEditProtocol);
        EXPECT_EQ(dialogs.edited, std::vector<std::string>{std::string(kFirstStudy) + "/" + seriesUid});
        // A stored change reloads the series from the database; the list shows the new ones.
        EXPECT_EQ(study->getChildCount(), seriesCount);
        EXPECT_EQ(c.series().getItemCount(), static_cast<int>(seriesCount));
        if (stored) {
            EXPECT_EQ(c.frame->document().getCurrentSeries(), nullptr);
        }
    }
}

// The deletion's question is a nested event loop: the automatic re-search's timer, or another
// program's request, may search anew while it is open. The study asked about is the one
// deleted, not the record that took its place in memory, whether the command came by the
// main window's menu or by the study list's own menu.
TEST(ClientPanes, DeletionDeletesTheStudyAskedAboutWhenTheListIsSearchedAnewMeanwhile) {
    for (const bool fromListMenu : {false, true}) {
        SCOPED_TRACE(fromListMenu ? "the study list's menu" : "the main window's menu");
        Client c;
        ASSERT_TRUE(c.search());
        c.select({c.rowOf(kFirstStudy)});
        std::vector<std::string> boxes;
        const platform::MessageBoxHandler previous =
            platform::setMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
                boxes.push_back(text);
                if (boxes.size() == 1) {
                    EXPECT_TRUE(c.search());
                }
                return platform::kIdYes;
            });
        if (fromListMenu) {
            c.panes().studyView()->onCommand(cmd::kDelete);
        } else {
            c.frame->onCommand(cmd::kDelete);
        }
        platform::setMessageBoxHandler(previous);
        ASSERT_FALSE(boxes.empty());
        ASSERT_TRUE(c.search());
        EXPECT_EQ(c.rowOf(kFirstStudy), c.studies().getItemCount()) << "the study asked about is gone";
        EXPECT_LT(c.rowOf(kSecondStudy), c.studies().getItemCount());
        EXPECT_LT(c.rowOf(kThirdStudy), c.studies().getItemCount());
    }
}

/// Another program's request to find a study by its UID and show it.
constexpr std::uint64_t kSearchUid = 1029;
constexpr std::size_t kUidRecordSize = 325;

/// A program of the search menu handed each selected study's image list: the list's folder
/// cannot be made, so its warning is a box in the middle of the program's loop.
void giveListProgram(Client& c) {
    IniFileMap settings;
    settings.setValue("FINDPROGRAM", "LIST", "Lister");
    settings.setValue("FINDPROGRAM:Lister", "EXE", "/bin/true");
    settings.setValue("FINDPROGRAM:Lister", "PARAM", "%WEBLIST%");
    auto tools = std::make_unique<ToolInfoList>();
    tools->load(settings, "FINDPROGRAM", false, 16);
    c.client.app().setToolLists(std::move(tools), std::make_unique<ToolInfoList>());
    const std::string temp = c.client.app().getProfilePath("Temp");
    ASSERT_FALSE(platform::makeFolders(temp));
    kytest::writeFile(temp + "/weblist", "in the way");
}

/// The main window's own commands and the requests of other programs it answers, each with a
/// box in a nested loop while it works on a study: a re-search heard in the box (the automatic
/// re-search's timer, another request) leaves that study whole until the command is done.
TEST(ClientPanes, TheStudyAMainWindowCommandWorksOnOutlivesASearchInItsBox) {
    struct Case {
        const char* entry;
        std::function<void(Client&)> prepare;
        std::function<void(Client&)> run;
    };
    const Case cases[] = {
        {"a program of the search menu", giveListProgram,
         [](Client& c) { c.frame->onCommand(cmd::kFirstProgram); }},
        {"another program's search by UID",
         [](Client& c) { ASSERT_TRUE(c.client.app().getLoginInfo()->writeAnonymousLite(nullptr, 0)); },
         [](Client& c) {
             std::string record(kUidRecordSize, '\0');
             record.replace(0, std::string(kFirstStudy).size(), kFirstStudy);
             const platform::ipc::CopyData data{kSearchUid, static_cast<std::uint32_t>(record.size()),
                                                record.data()};
             c.frame->windowProc({0, platform::ipc::WM_COPYDATA, 0, 0, &data, 0, true});
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.entry);
        Client c;
        item.prepare(c);
        ASSERT_TRUE(c.search());
        c.select({c.rowOf(kFirstStudy)});
        std::vector<std::string> seen;
        const platform::MessageBoxHandler previous =
            platform::setMessageBoxHandler([&](const std::string&, const std::string&, unsigned) {
                if (const StudyInfo* given = c.frame->document().getCurrentStudy(); seen.empty() && given) {
                    // The new result lacks the study (another client deleted it meanwhile).
                    c.bar->where = std::string("Study_Instance_UID <> '") + kFirstStudy + "'";
                    EXPECT_TRUE(c.search());
                    seen.push_back(given->getValue(StudyColumn::StudyIuid).str());
                }
                return platform::kIdOk;
            });
        item.run(c);
        platform::setMessageBoxHandler(previous);
        EXPECT_EQ(seen, std::vector<std::string>{kFirstStudy})
            << "the study worked on, read after the search";
    }
}

/// The studies a running viewer was asked to show, in order: the "/Study" of each line sent.
std::vector<std::string> studiesShown(const kytest::StandIn& viewer) {
    std::vector<std::string> uids;
    for (const std::string& text : viewer.logLines()) {
        const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        if (line.is_discarded() || line.value("event", "") != "message" || !line.contains("hex"))
            continue;
        const std::string hex = line["hex"];
        std::string sent;
        for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
            sent += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
        const std::string key = "/Study \"";
        const std::size_t begin = sent.find(key);
        if (begin != std::string::npos)
            uids.push_back(
                sent.substr(begin + key.size(), sent.find('"', begin + key.size()) - begin - key.size()));
    }
    return uids;
}

/// Commands and requests that open several studies one by one, the viewer's refusal box between
/// two opens: a re-search heard in that box refills the list, and still only the studies the
/// command or request found are opened, in their order.
TEST(ClientPanes, SeveralStudiesOpenAsFoundWhenTheListIsSearchedAnewBetweenOpens) {
    struct Case {
        const char* entry;
        std::vector<const char*> opened;
        std::function<void(Client&)> run;
    };
    const Case cases[] = {
        {"the Show command",
         {kFirstStudy, kSecondStudy},
         [](Client& c) {
             c.select({c.rowOf(kFirstStudy), c.rowOf(kSecondStudy)});
             c.frame->onCommand(cmd::kShow);
         }},
        {"another program's request",
         {kFirstStudy, kSecondStudy, kThirdStudy},
         [](Client& c) {
             c.bar->acceptsRequests = true;
             c.bar->opener = [&c](const RequestOption& request, int maxOpen, int mode) {
                 return c.panes().studyView()->openRequestedStudies(request, maxOpen, mode);
             };
             std::string text = "ID|P1";
             const platform::ipc::CopyData data{1027, static_cast<std::uint32_t>(text.size() + 1),
                                                text.data()};
             ASSERT_EQ(c.frame->windowProc({0, platform::ipc::WM_COPYDATA, 0, 0, &data, 0, true}), 100);
             c.post(WM_USER + 4);
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.entry);
        Client c("[RECV_REQUEST]\nMULTISTUDYMAX=-1\n");
        ASSERT_TRUE(c.client.app().getLoginInfo()->writeAnonymousLite(nullptr, 0));
        kytest::TempDir folder;
        // A running viewer that answers every show with "another answer": a box after each open.
        const kytest::StandIn viewer(
            folder, R"({"mutexes": [")" + c.client.app().getMutexName("KYIMAGE") + R"(", ")" +
                        c.client.app().getMutexName("KYIMAGE_Ready") + R"("], "windows": [{"class": ")" +
                        c.client.app().getImageWindowName() +
                        R"(", "enabled": true}], "replies": [{"dwData": 1038, "reply": 111}]})");
        ASSERT_TRUE(c.search());
        std::vector<std::string> expected;
        for (const std::string& uid : c.rowUids()) {
            if (std::find_if(item.opened.begin(), item.opened.end(),
                             [&](const char* one) { return uid == one; }) != item.opened.end())
                expected.push_back(uid);
        }
        int boxes = 0;
        const platform::MessageBoxHandler previous =
            platform::setMessageBoxHandler([&](const std::string&, const std::string&, unsigned) {
                if (boxes++ == 0) {
                    // Another client deleted the first study meanwhile: the other rows move up.
                    c.bar->where = std::string("Study_Instance_UID <> '") + kFirstStudy + "'";
                    EXPECT_TRUE(c.search());
                }
                return platform::kIdOk;
            });
        item.run(c);
        platform::setMessageBoxHandler(previous);
        EXPECT_EQ(boxes, static_cast<int>(expected.size()));
        EXPECT_EQ(studiesShown(viewer), expected);
    }
}

} // namespace client_panes_test
