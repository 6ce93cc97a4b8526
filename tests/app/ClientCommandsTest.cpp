// The main window's dialog commands in the running client: the detailed search over the
// document against a local database (SQLite and PostgreSQL through ODBC), and what the other
// commands hand to the dialogs and take back from them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "SeededLocalDb.h"
#include "app/ClientMainFrame.h"
#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "dialogs/AuthorizeDlg.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/ConfigListPage.h"
#include "dialogs/DetailSearchDlg.h"
#include "dialogs/DialogControls.h"
#include "dialogs/LogViewDlg.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyView.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "localdb/TestDatabase.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchBarForm.h"
#include "net/DicomWeb.h"
#include "net/SCPInfoList.h"
#include "platform/ipc/Messaging.h"
#include "platform/ui/QtTranslations.h"
#include "records/conditions/StudyCondition.h"
#include "records/study/ModalityInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/ZubServerProcess.h"

namespace client_commands_test {

using kytest::Backend;

/// What the commands hand over to the dialogs, answered as the test says.
class RecordingDialogs : public MainDialogs {
public:
    bool detailSearch(SearchDocument&) override { return ++detailSearches, false; }
    bool chooseSearchSources(int x, int y, SearchSourceChoice& choice) override {
        corner = {x, y};
        offered = choice;
        choice = chosen;
        return choose;
    }
    bool autoReSearch(bool& enabled, int& minutes) override {
        offeredInterval = {enabled, minutes};
        enabled = newEnabled;
        minutes = newMinutes;
        return takeInterval;
    }
    bool exportChoices(std::string&, int&, int&) override { return false; }
    void fileTypes() override { ++fileTypeRuns; }
    bool userSettings(bool& viewerRestart) override {
        ++settingsRuns;
        viewerRestart = true;
        return saveSettings;
    }
    bool manageUsers(bool userEdit) override { return administration.push_back(userEdit ? 1 : 0), false; }
    bool changePassword() override { return administration.push_back(2), false; }
    void showOperationLog() override { administration.push_back(3); }
    int messageBox(const std::string& text, unsigned style, const platform::gfx::RECT&) override {
        boxes.push_back(text);
        styles.push_back(style);
        return boxAnswer;
    }

    int detailSearches = 0;
    std::pair<int, int> corner{-1, -1};
    SearchSourceChoice offered;
    SearchSourceChoice chosen;
    bool choose = true;
    std::pair<bool, int> offeredInterval;
    bool newEnabled = true;
    int newMinutes = 999999;
    bool takeInterval = true;
    int fileTypeRuns = 0;
    int settingsRuns = 0;
    bool saveSettings = false;
    /// The administration dialogs asked for: user management with USEREDIT off (0) or on (1),
    /// the password (2), the operation log (3).
    std::vector<int> administration;
    std::vector<std::string> boxes;
    std::vector<unsigned> styles;
    int boxAnswer = 2;
};

/// The main window's timers, kept as the frame armed them.
class RecordingTimers : public FrameTimers {
public:
    bool setTimer(std::uintptr_t id, std::chrono::milliseconds interval) override {
        armed.push_back({id, interval});
        return true;
    }
    void killTimer(std::uintptr_t id) override { killed.push_back(id); }
    std::vector<std::pair<std::uintptr_t, std::chrono::milliseconds>> armed;
    std::vector<std::uintptr_t> killed;
};

/// The client on a local database of the backend with the seeded studies and two of its own.
struct Client {
    explicit Client(Backend backend) : database(backend) {
        kytest::giveSeededLocalDb(client, database);
        database.shellQuery("INSERT INTO LocalStudy (Study_Instance_UID, Patient_ID, Study_Date) VALUES "
                            "('1.2.392.7', 'O''Brien', '20240501'), "
                            "('1.2.392.8', '''; DROP TABLE LocalStudy; --', '20240502')");
        frame = std::make_unique<ClientMainFrame>(client.app(), DebugSettings{});
        frame->onInitDocument();
        frame->setInitialized(true);
    }
    ~Client() { frame.reset(); }

    std::vector<std::string> listedPatients() {
        StudyListCtrl& list = *frame->panes().studyView()->listCtrl();
        std::vector<std::string> ids;
        for (int row = 0; row < list.getItemCount(); ++row)
            ids.push_back(
                static_cast<StudyInfo*>(list.getItemData(row))->getValue(StudyColumn::PatientId).str());
        return ids;
    }

    /// The lines of the client's log that report a finished search.
    int searchDoneLines() {
        const std::string log = kytest::readFile(client.app().getLogger()->currentFile());
        int lines = 0;
        for (std::size_t at = log.find("Search done: "); at != std::string::npos;
             at = log.find("Search done: ", at + 1))
            ++lines;
        return lines;
    }

    kytest::TestDatabase database;
    kytest::ClientApp client{"[LOG]\nEXIST=true\n"};
    std::unique_ptr<ClientMainFrame> frame;
};

class ClientCommands : public testing::TestWithParam<Backend> {};

TEST_P(ClientCommands, DetailSearchFindsHostileValuesAsTypedInTheLocalDatabase) {
    Client c(GetParam());
    const StudyConditionField* patientId = StudyCondition::findField("PATIENT_ID");
    ASSERT_NE(patientId, nullptr);
    const auto fields = dialogs::DetailSearchDlg::offeredFields(c.frame->dialogContext().edition, false);
    const int fieldIndex =
        static_cast<int>(std::find(fields.begin(), fields.end(), patientId) - fields.begin());
    ASSERT_LT(fieldIndex, static_cast<int>(fields.size()));
    std::string typed;
    std::vector<int> opened;
    // The user types the patient ID into the first row and presses OK.
    c.frame->dialogs().run = [&](dialogs::Dialog& dialog) {
        opened.push_back(dialog.dialogTemplate().id);
        dialog.init();
        const auto row = dialogs::DetailSearchDlg::rowIds(0);
        dialog.click(dialogs::DetailSearchDlg::kAllDates);
        dialog.choose(row.field, fieldIndex + 1);
        dialog.controls.setText(row.value, typed);
        dialog.choose(row.op, StudyCondition::kEqual + 1);
        dialog.command(1);
        return dialog.result();
    };
    const struct {
        unsigned command;
        std::string patientId;
    } cases[] = {
        {32952, "O'Brien"},
        {2032, "'; DROP TABLE LocalStudy; --"},
        {32952, "P002"},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.patientId);
        typed = step.patientId;
        const int logged = c.searchDoneLines();
        c.frame->onCommand(step.command);
        EXPECT_EQ(c.listedPatients(), std::vector<std::string>{step.patientId});
        // As every other search, it says what it found.
        EXPECT_EQ(c.searchDoneLines(), logged + 1)
            << kytest::readFile(c.client.app().getLogger()->currentFile());
    }
    EXPECT_EQ(opened, std::vector<int>(3, dialogs::DetailSearchDlg::kTemplate));
    EXPECT_EQ(c.database.shellQuery("SELECT COUNT(*) FROM LocalStudy"), "5\n") << "the table is intact";
}

TEST(ClientDialogCommands, UserSettingsAreSavedAndReappliedAfterOk) {
    Client c(Backend::SQLite);
    IniFile* user = c.client.app().getUserIni();
    ASSERT_NE(user, nullptr);
    user->setValue("SEARCH", "SEARCH_MODALITY", "[胸部|CR-CHEST]/MR");
    bool save = false;
    // The user shows modalities by their aliases on the list page and presses OK (or Cancel).
    c.frame->dialogs().run = [&save](dialogs::Dialog& dialog) {
        auto& settings = static_cast<dialogs::ConfigDlg&>(dialog);
        settings.init();
        settings.click(dialogs::ConfigDlg::kListTab);
        settings.page(dialogs::ConfigDlg::kListTab)->click(dialogs::ConfigListPage::kModalityAlias);
        settings.command(save ? 1 : 2);
        return settings.result();
    };
    const std::size_t boxes = c.client.messageBoxes.size();
    c.frame->onCommand(32772);
    ASSERT_EQ(c.client.messageBoxes.size(), boxes + 1);
    EXPECT_EQ(c.client.messageBoxes.back(), util::getMessage(1103));
    EXPECT_FALSE(c.client.app().isRebootViewer());
    EXPECT_FALSE(user->getBool("SEARCH", "CONVMODALITY", false));
    // The other pages' choices: the representative image of MR and the exclusion switch.
    user->setValue("TOPIMAGE", "MR", "last|2");
    user->setBool("EXCLUSION_SOP_CLASS", "EXCLUSION_SERIES", true);
    c.frame->panes().showTargetList(false);
    ASSERT_NE(c.frame->panes().targetListDlg(), nullptr);
    save = true;
    c.frame->onCommand(32772);
    EXPECT_EQ(c.frame->panes().targetListDlg(), nullptr) << "made anew at its next show";
    EXPECT_TRUE(c.client.app().isRebootViewer());
    EXPECT_TRUE(user->getBool("SEARCH", "CONVMODALITY", false));
    EXPECT_EQ(getModalityDisplayName("CR", "CHEST"), "胸部");
    EXPECT_TRUE(c.frame->document().isExcludeSopClass());
    const ModalityInfoList& modalities = c.frame->document().getSearchModalities();
    const auto mr = std::find_if(modalities.begin(), modalities.end(),
                                 [](const ModalityInfo* entry) { return entry->code == "MR"; });
    ASSERT_NE(mr, modalities.end());
    EXPECT_TRUE((*mr)->hasImageRule);
    EXPECT_EQ((*mr)->getRepresentativeIndex(10), 7) << "the third image from the last";
    EXPECT_NE(c.frame->search().bar().form(), nullptr) << "the search bar is made again";
    loadModalityNameMap("");
}

INSTANTIATE_TEST_SUITE_P(Backends, ClientCommands, testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         kytest::backendParamName);

TEST(ClientDialogCommands, DestinationsAutomaticSearchFileTypesAndRestartConfirmations) {
    Client c(Backend::SQLite);
    RecordingDialogs dialogs;
    RecordingTimers timers;
    c.frame->setDialogs(&dialogs);
    c.frame->setTimers(&timers);

    // Search destinations: offered the document's choice under the filter bar's button; the new
    // choice is the document's and the list is searched again with it.
    c.frame->document().setLocalCondition("Study_Date >= '20240101'");
    ASSERT_TRUE(c.frame->document().doSearch());
    ASSERT_EQ(c.listedPatients().size(), 5u);
    dialogs.chosen = {false, false, "", "", ""};
    c.frame->onCommand(32930);
    EXPECT_NE(dialogs.corner, std::make_pair(-1, -1));
    EXPECT_TRUE(dialogs.offered.local);
    EXPECT_FALSE(c.frame->document().isLocalQuery());

    // Automatic re-search: 999,999 minutes are kept exactly, armed in pieces a timer holds.
    c.frame->onCommand(32777);
    EXPECT_EQ(dialogs.offeredInterval, std::make_pair(false, 5));
    EXPECT_TRUE(c.frame->isAutoReSearch());
    EXPECT_EQ(c.frame->getAutoReSearchMinutes(), 999999);
    ASSERT_FALSE(timers.armed.empty());
    EXPECT_EQ(timers.armed.back().first, MainFrame::kReSearchTimer);
    EXPECT_EQ(timers.armed.back().second, std::chrono::milliseconds(0x7FFFFFFF));
    EXPECT_TRUE(c.frame->updateCommand(32777).checked);
    // Cancel keeps the values and runs the timer again.
    dialogs.takeInterval = false;
    timers.armed.clear();
    c.frame->onCommand(32777);
    EXPECT_EQ(c.frame->getAutoReSearchMinutes(), 999999);
    EXPECT_EQ(timers.armed.size(), 1u);

    c.frame->onCommand(32775);
    EXPECT_EQ(dialogs.fileTypeRuns, 1);

    // User settings closed without saving: nothing is applied, whatever the dialog says.
    c.frame->onCommand(32772);
    EXPECT_EQ(dialogs.settingsRuns, 1);
    EXPECT_FALSE(c.client.app().isRebootViewer());

    // The restart commands ask with the program's own box; Cancel goes no further.
    for (unsigned command : {32987u, 32988u})
        c.frame->onCommand(command);
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{util::getMessage(1299), util::getMessage(1300)}));
    EXPECT_EQ(dialogs.styles, (std::vector<unsigned>{305, 305}));
    EXPECT_NE(platform::ipc::findWindow(c.client.app().getClientWindowName()), 0u) << "still running";
}

/// Which of the search bar's extra-key controls (key lists, value edits, value lists) are
/// enabled, in that order.
std::vector<bool> extraKeyControlsEnabled(SearchBar& bar) {
    std::vector<bool> enabled;
    for (const int id : {SearchBar::kExtraKey1, SearchBar::kExtraKey2, SearchBar::kExtraValue1,
                         SearchBar::kExtraValue2, SearchBar::kExtraList1, SearchBar::kExtraList2}) {
        const QWidget* control = bar.form()->control(id);
        enabled.push_back(control != nullptr && control->isEnabled());
    }
    return enabled;
}

TEST(ClientDialogCommands, ExtraKeysFollowWhetherTheChosenDestinationsTakeThem) {
    // A DICOM peer and a DICOMweb server that are searched, and a peer that only stores.
    kytest::ClientApp client(
        "[DICOMWEB:1]\nQUERY=true\nQIDOLABEL=WEB\nQIDORS=http://127.0.0.1:9/dicom-web\n");
    auto peers = std::make_unique<SCPInfoList>();
    for (const char* name : {"PEER", "STORE"}) {
        auto peer = std::make_unique<SCPInfo>();
        peer->name = name;
        peer->query = std::string(name) == "PEER";
        peers->add(std::move(peer));
    }
    client.app().setDicomServers(std::move(peers));
    client.app().setQidoServers(std::make_unique<DicomWebList>(
        DicomWeb::loadSearchList(client.app().getIniFile(0), *client.app().getIniFile(1), true)));
    ClientMainFrame frame(client.app(), DebugSettings{});
    frame.onInitDocument();
    frame.setInitialized(true);
    ASSERT_NE(frame.form(), nullptr);
    SearchBar& bar = frame.search().bar();
    // Each key list offers a key: the value edit shows (a list with keys keeps it shown).
    ASSERT_TRUE(bar.setExtraKey(0, "studyID", "", false));
    ASSERT_TRUE(bar.setExtraKey(1, "comment", "", false));
    const std::vector<bool> allOff(6, false);
    EXPECT_EQ(frame.search().document().getDicomServerNames(), "PEER") << "the first peer by default";
    EXPECT_EQ(extraKeyControlsEnabled(bar), allOff) << "at start-up";

    RecordingDialogs dialogs;
    frame.setDialogs(&dialogs);
    const struct {
        const char* dicom;
        const char* qido;
        bool blocked;
    } cases[] = {
        {"STORE", "", false}, {"PEER", "", true}, {"", "", false}, {"", "WEB", true}, {"STORE", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dicom) + "/" + c.qido);
        dialogs.chosen = {false, false, "", c.dicom, c.qido};
        frame.onCommand(32930);
        const std::vector<bool> enabled = extraKeyControlsEnabled(bar);
        // The key lists and the value edits follow; a value list without values stays disabled.
        EXPECT_EQ(std::vector<bool>(enabled.begin(), enabled.begin() + 4), std::vector<bool>(4, !c.blocked));
        // A key chosen (by a preset, a request) while blocked leaves its value disabled.
        ASSERT_TRUE(bar.setExtraKey(0, "bodypart", "", false));
        EXPECT_EQ(bar.form()->control(SearchBar::kExtraValue1)->isEnabled(), !c.blocked);
    }

    // The user settings make the bar anew: it takes the destinations' state at once.
    dialogs.chosen = {false, false, "", "PEER", ""};
    frame.onCommand(32930);
    dialogs.saveSettings = true;
    frame.onCommand(32772);
    ASSERT_NE(bar.form(), nullptr);
    EXPECT_EQ(extraKeyControlsEnabled(bar), allOff);
}

TEST(ClientDialogCommands, AdministrationCommandsOpenTheirDialogs) {
    // The image server answers USEREDIT with "true": the user management may edit users.
    kytest::ZubServerProcess server;
    kytest::writeFile(server.dataFolder() + "options.ini", "USERLOGIN=false\nUSEREDIT=true\n");
    kytest::ClientApp client("[SERVER]\nOPTION=" + server.url() + "\n");
    ASSERT_TRUE(client.app().setUpServer(false, false));
    ASSERT_TRUE(client.app().getServerOptions().userEdit);
    ClientMainFrame frame(client.app(), DebugSettings{});
    frame.onInitDocument();
    frame.setInitialized(true);

    // The application's dialogs: each command opens its own.
    std::vector<int> opened;
    frame.dialogs().run = [&](dialogs::Dialog& dialog) {
        opened.push_back(dialog.dialogTemplate().id);
        return 2;
    };
    for (unsigned command : {32773u, 32776u, 32774u})
        frame.onCommand(command);
    // Nobody is logged in: there is no password to change.
    EXPECT_EQ(opened, (std::vector<int>{dialogs::AuthorizeDlg::kTemplate, dialogs::LogViewDlg::kTemplate}));

    RecordingDialogs recording;
    frame.setDialogs(&recording);
    for (unsigned command : {32773u, 32774u, 32776u})
        frame.onCommand(command);
    EXPECT_EQ(recording.administration, (std::vector<int>{1, 2, 3}));
}

TEST(ClientMainFrameWindow, OtherProgramsSeeTheFormAsItShows) {
    kytest::ClientApp client;
    DebugSettings debug;
    debug.showMainWindow = true;
    ClientMainFrame frame(client.app(), debug);
    const auto shown = [&frame] {
        const auto info = platform::ipc::windowInfo(frame.handle());
        return info
                   ? std::string(info->visible ? "visible" : "hidden") + (info->minimized ? " minimised" : "")
                   : std::string("gone");
    };
    frame.onInitDocument();
    EXPECT_EQ(shown(), "hidden");
    frame.setInitialized(true); // the debug settings show the form now
    QApplication::processEvents();
    EXPECT_EQ(shown(), "visible");
    frame.form()->showMinimized();
    QApplication::processEvents();
    EXPECT_EQ(shown(), "visible minimised");
    frame.form()->showNormal();
    frame.form()->hide();
    QApplication::processEvents();
    EXPECT_EQ(shown(), "hidden");
}

TEST(ClientMainFrameWindow, TheFolderPickerSpeaksQtsTranslationOfTheLanguage) {
    // The picker the take-in, export and import open is Qt's own widget dialog: its captions
    // come from Qt's translation, not from the client's message tables.
    Client c(Backend::SQLite);
    ClientMainFrame& frame = *c.frame;
    const struct {
        const char* language;
        bool english;
    } cases[] = {{"ja", false}, {"en", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        platform::ui::setQtLanguage(c.language);
        QStringList captions;
        bool widgetDialog = false;
        QTimer::singleShot(0, [&] {
            auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr) << "Qt's own dialog, not one of the desktop";
            widgetDialog = true;
            for (const QPushButton* button : picker->findChildren<QPushButton*>())
                if (button->isVisible() && !button->text().isEmpty())
                    captions << button->text();
            picker->reject();
        });
        frame.onImport(); // the take-in asks for its folder first
        ASSERT_TRUE(widgetDialog);
        const bool english =
            captions.contains(QStringLiteral("&Choose")) && captions.contains(QStringLiteral("Cancel"));
        EXPECT_EQ(english, c.english) << captions.join(',').toStdString();
        EXPECT_EQ(captions.size(), 2) << captions.join(',').toStdString();
    }
}

} // namespace client_commands_test
