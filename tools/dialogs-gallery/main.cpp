// Every dialog of the client as a user sees it, in Japanese or (--lang en) English: the automatic
// re-search interval, the user settings on each of its five pages with the modality, colour
// condition and column editors, the export choices, the search destinations, the detailed search with
// four rows, the own message box with each button set, the user administration (password,
// new user, user edit, user list) and the operation log viewer with its source choice; and the
// windows that draw themselves: the search conditions, the preset editor, the calendar, the DICOM
// transfer with its progress, the FTP progress, the about box and the progress dialog.
// --out DIR writes one picture each; --layout prints, a line each, what a dialog cannot show
// whole on the screen (platform::ui::layoutFaults); without either each dialog runs in turn.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appbase/LoginInfo.h"
#include "core/messages/Language.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileMap.h"
#include "dialogs/AuthorizeDlg.h"
#include "dialogs/AuthorizeEditDlg.h"
#include "dialogs/AuthorizeNewDlg.h"
#include "dialogs/AutoReSearchDlg.h"
#include "dialogs/CommentDlg.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/DetailSearchDlg.h"
#include "dialogs/DialogContext.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/EditListCondDlg.h"
#include "dialogs/EditListDataDlg.h"
#include "dialogs/EditModalityDlg.h"
#include "dialogs/EditProtocolDlg.h"
#include "dialogs/EditVeltoDlg.h"
#include "dialogs/ExportDBDlg.h"
#include "dialogs/LogData.h"
#include "dialogs/LogQueryFromDlg.h"
#include "dialogs/LogViewDlg.h"
#include "dialogs/MessageBoxCustom.h"
#include "dialogs/PIDRefDlg.h"
#include "dialogs/PasswordDlg.h"
#include "dialogs/QueryFromDlg.h"
#include "dialogs/RequestDlg.h"
#include "lists/CHandlingFTPDlg.h"
#include "lists/CMovingDlg.h"
#include "lists/HandlingFtpDlgWidget.h"
#include "lists/MovingDlgWidget.h"
#include "lists/TransferDlg.h"
#include "lists/TransferDlgWidget.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "mainframe/CalenderDlg.h"
#include "mainframe/SearchCondDlg.h"
#include "mainframe/SearchPreset.h"
#include "mainframe/SearchPresetDlg.h"
#include "net/SCPInfoList.h"
#include "platform/base/MessageBox.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutCheck.h"
#include "records/columns/SeriesColumn.h"
#include "records/conditions/StudyColorCondition.h"
#include "records/conditions/StudyCondition.h"
#include "records/study/ModalityInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"
#include "shell/AboutDlgWidget.h"
#include "shell/CAboutDlg.h"
#include "shell/ProgressDlg.h"
#include "shell/ProgressDlgWidget.h"

namespace {

/// The fixture client: a named local database, two image servers and two DICOM peers, the
/// modalities of a hospital and a detailed search of four rows remembered.
struct Fixture {
    // Every later part reads this data through addresses, so the order is: fill the ini maps and
    // servers, point the context at them, then copy the context. Ini values written after that
    // copy still reach both contexts, because they share the maps.
    Fixture() {
        local.setValue("LOCALDB", "NAME", "病棟");
        user.setValue("SEARCH", "SEARCH_MODALITY", "CT/MR/CR/US/XA/NM/[胸部|CR-CHEST]");
        previous.setValue("DetailSearch", "Cond1", StudyCondition(1, 0, "12345", false).toIniText(true));
        previous.setValue("DetailSearch", "Cond2", StudyCondition(112, 2, "山田", false).toIniText(false));
        previous.setValue("DetailSearch", "Cond3", StudyCondition(27, 4, "CT,MR", true).toIniText(false));
        previous.setValue("DetailSearch", "Cond4", StudyCondition(28, 10, "CHEST", false).toIniText(false));
        previous.setValue("DetailSearch", "DAY", "7");
        previous.setValue("DetailSearch", "Modality", "CT|MR");
        primary.setName("本院");
        primary.setServerUrl("http://pacs.example/ZubServer/ZubServer.dll", "");
        history.setName("旧サーバー");
        history.setServerUrl("http://old.example/ZubServer/ZubServer.dll", "");
        for (const char* name : {"ORTHANC", "STORE"}) {
            auto peer = std::make_unique<SCPInfo>();
            peer->name = name;
            peer->host = "10.0.0.5";
            peer->aeTitle = name;
            // True for ORTHANC and false for STORE, so the fixture holds one peer of each kind.
            peer->query = std::strcmp(name, "ORTHANC") == 0;
            peers.add(std::move(peer));
        }
        context.commonIni = &common;
        context.localIni = &local;
        context.previousIni = &previous;
        context.userIni = &user;
        context.localDb = &localDb;
        context.primaryServer = &primary;
        // The name of this server, 旧サーバー, is passed as text to the two query source dialogs in
        // main, so renaming it here means changing it there too.
        context.furtherServers = {&history};
        context.dicomPeers = &peers;
        context.appTitle = "kyclient";
        // Must follow the assignments above, since the copy takes the pointers as they stand now.
        // Clearing primaryServer afterwards leaves context untouched, and history stays listed in
        // both.
        offline = context;
        offline.primaryServer = nullptr;
        common.setValue("REPORT_GROUP", "GROUP:rad", "放射線科");
        for (const char* key : {"MAILSEND", "ROUND", "USE_ANTDB", "USE_STUDY_COMMENT"})
            common.setValue("OPTION", key, "true");
        local.setValue("SERVER", "THINSLICE", "true");
        local.setValue("SERVER", "THINSLICE_URL", "http://thin.example/ZubServer/ZubServer.dll");
        // The order matters: main picks users by position, so users[1] is suzuki in the password
        // and user edit dialogs and users[2] is tanaka in the new user dialog. Add further people
        // at the end.
        const struct {
            const char* id;
            const char* name;
            std::int32_t role;
            std::uint32_t rights;
        } people[] = {{"yamada", "山田 太郎", kRoleAdmin, 0x4030bff},
                      {"suzuki", "鈴木 花子", kRoleGeneral, 0x20030a01},
                      {"tanaka", "田中 一郎", kRoleStudent, 0x20030800}};
        for (const auto& person : people) {
            // Inside this loop the name hides the member user, which is the map of user settings.
            auto user = std::make_unique<LoginInfo>(nullptr, nullptr);
            user->userId = person.id;
            user->userName = person.name;
            user->role = person.role;
            user->rights = person.rights;
            // Matches the group registered above as GROUP:rad, whose display text is 放射線科.
            user->report = "rad";
            users.push_back(std::move(user));
        }
    }
    /// Operation log rows as a search would list them.
    static std::vector<dialogs::LogData*> logRows() {
        // The ten texts stand in the column order of LogData, because the inner loop below uses
        // the array index as the column number. A text left out in the middle would shift all that
        // follow it into the wrong column.
        const char* rows[][10] = {
            {"2024/03/01 09:12:05", "0001234", "山田^太郎", "2024/02/28", "CT", "suzuki", "WS-READ01",
             "login", "", "本院"},
            {"2024/03/01 09:13:40", "0001234", "山田^太郎", "2024/02/28", "CT", "suzuki", "WS-READ01", "view",
             "series 3, 120 images", "本院"},
            {"2024/03/01 09:20:11", "0005678", "佐藤^次郎", "2024/03/01", "MR", "yamada", "WS-READ02",
             "dicomsave", "exported to CD", "旧サーバー"},
            {"2024/03/01 10:02:37", "", "", "", "", "tanaka", "WS-TEACH", "logout", "", "本院"},
        };
        std::vector<dialogs::LogData*> made;
        for (const auto& row : rows) {
            auto* data = new dialogs::LogData();
            for (int column = 0; column < 10; ++column)
                data->setValue(column, row[column]);
            // The detail text repeats the note column, for example "series 3, 120 images" in the
            // second row and an empty text in the first.
            data->detail = row[dialogs::LogData::kNote];
            made.push_back(data);
        }
        return made;
    }
    // Declared ahead of context, so these objects are destroyed after the context that points at
    // them. The pointers lead into this same object, so a Fixture must stay where it was built; a
    // moved one would still point at the old place.
    IniFileMap common, local, previous, user;
    LocalDB localDb{nullptr, nullptr};
    ZubRequester primary{nullptr};
    ZubRequester history{nullptr};
    SCPInfoList peers;
    // Owns the accounts. The dialogs that take one get a plain pointer from get(), valid as long
    // as the fixture lives and this list keeps the entry.
    std::vector<std::unique_ptr<LoginInfo>> users;
    dialogs::DialogContext context;
    /// The same without an image server to ask, for dialogs shown with fixture rows.
    dialogs::DialogContext offline;
};

/// The studies the study dialogs open on: one of the image server with a comment and a
/// reading request, one of the local database with a series and a judgement cycle.
struct Studies {
    explicit Studies(Fixture& f) {
        // Two phrases share one value, parted by <BR>. Studies adds its values to the fixture's
        // own maps, so every dialog given that fixture's context finds them, not just the study
        // dialogs.
        f.user.setValue("COMMENT", "MEMO", "経過観察<BR>要再検");
        f.user.setValue("READREQUEST", "PHYSICIANS", "山田医師<BR>佐藤医師");
        f.local.setValue("PROTOCOL", "1", "Chest routine");
        f.local.setValue("VELTO_CYCLE", "1", "Cycle 1");
        // The same requester that the context names as its primary server, so the study and the
        // dialog's context agree on where it came from.
        server.setRequester(&f.primary);
        server.setValue(StudyColumn::Comment1, "前回比較");
        server.setValue(StudyColumn::RequestStatusCode, "2");
        server.setValue(StudyColumn::RequestPhysician, "山田医師");
        selection.push_back(&server);
        local.setValue(StudyColumn::StudyDateReceived, "20240105");
        local.setValue(StudyColumn::StudyTimeReceived, "093000");
        local.setValue(StudyColumn::VeltoVisit, "2");
        local.setValue(StudyColumn::VeltoMarker, "Above");
        // Comes after the received date 20240105 and time 093000 are set, so that both are in
        // place when it runs.
        local.deriveDateTime();
        series = new SeriesInfo(&local, false);
        series->setValue(SeriesColumn::SeriesNumber, "3");
        series->setValue(SeriesColumn::ProtocolName, "Abdomen");
        local.addChild(series);
        server.setValue(StudyColumn::PatientId, "P1");
        server.setValue(StudyColumn::Name, "山田^太郎");
        // The link dialog searches at once; without a server its list stays empty.
        linkContext = f.context;
        // Changes this copy alone; dialogs given f.context still see both servers.
        // Fixture::offline would not do here, because it keeps the older server in furtherServers.
        linkContext.primaryServer = nullptr;
        linkContext.furtherServers.clear();
    }
    StudyInfo server{kSourceImageServer};
    StudyInfo local{kSourceLocalDatabase};
    StudyInfoList selection{false};
    SeriesInfo* series = nullptr;
    dialogs::DialogContext linkContext;
};

/// The user's settings as the settings dialog and its editors show them: fonts, colours and
/// colour conditions, modalities with thumbnails, the user's own study columns and the
/// ready-made texts of the comment and reading request dialogs.
struct Settings {
    explicit Settings(Fixture& f) {
        // Replaces the SEARCH_MODALITY value that Fixture wrote. All dialogs are made after
        // Settings is built, so this list is the one found in the user settings by every dialog of
        // a run.
        f.user.setValue("SEARCH", "SEARCH_MODALITY", "[CT-HEAD,XA]/MR/[胸部|CR-CHEST]/[エコー|US]");
        // Names the alias of the third entry above, [胸部|CR-CHEST], so the filter refers to
        // something in the list. Change the two together.
        f.user.setValue("SEARCH", "FILTER_MODALITY", "胸部");
        f.user.setValue("SEARCH", "SEARCH_CHECK_COUNT", "true");
        f.user.setValue("SEARCH", "STUDYLISTFONT", "100,400,0,128,50,MS UI Gothic");
        f.user.setValue("SEARCH", "USER_STUDYLIST", "true");
        f.user.setValue("TOPIMAGE", "CT|HEAD", "center|2");
        f.user.setValue("STUDYLIST", "LIST",
                        "Study.PATIENT_ID,Study.NAME,Study.STUDY_DATETIME,Study.MODALITY");
        f.user.setValue("STUDYLIST", "SORT", "-Study.STUDY_DATETIME,Study.PATIENT_ID");
        f.user.setValue("LISTCOLOR:1", "StudyDateTerm", "0");
        f.user.setValue("LISTCOLOR:1", "BACK", "255,230,230");
        f.user.setValue("LISTCOLOR:2", "Cond1", "MODALITY,=,CT");
        f.user.setValue("LISTCOLOR:2", "Cond2", "|MODALITY,=,MR");
        f.user.setValue("LISTCOLOR:2", "TEXT", "0,0,160");
        f.user.setValue("READREQUEST", "DESCRIPTION", "至急<BR>前回比較");
        login.useStudyComment = true;
        context = f.context;
        // Set on this copy of the context, so the login with study comments enabled goes to the
        // settings dialog and not to the dialogs that use f.context. The login is a member
        // declared before the context and so outlives it.
        context.login = &login;
        // The first entry of SEARCH_MODALITY above, brackets included, so the modality editor
        // opens on a group that the settings pages list as well.
        modality.parse("[CT-HEAD,XA]");
        modality.imageRuleMode = 2;
        modality.imageRuleOffset = 2;
        condition.dateTerm = 3;
        condition.oneDay = true;
        condition.push_back(new StudyCondition(27, 0, "CT", false));
        condition.push_back(new StudyCondition(1, 10, "P0", true));
        // The same columns and sort keys as the STUDYLIST values above, in the same order. The
        // column editor is handed lists while the settings dialog gets the ini text, so both forms
        // must be kept in step. The leading minus belongs to the sort key.
        displayKeys = {"Study.PATIENT_ID", "Study.NAME", "Study.STUDY_DATETIME", "Study.MODALITY"};
        sortKeys = {"-Study.STUDY_DATETIME", "Study.PATIENT_ID"};
    }
    LoginInfo login{nullptr, nullptr};
    dialogs::DialogContext context;
    ModalityInfo modality;
    StudyColorCondition condition;
    std::vector<std::string> displayKeys, sortKeys;
};

/// The windows outside the dialogs library, which lay themselves out: what each opens on. The
/// clock is a fixed day, so the calendar and the date lists show the same month every run.
struct OwnWindows {
    // The initializer can use destination because that member is declared before transfer and is
    // therefore already built. transferEnvironment is static, so calling it needs nothing of the
    // half-built object.
    explicit OwnWindows(Fixture& f) : transfer(destination, transferEnvironment(f)) {
        condition.patientId = "0001234";
        condition.patientName = "山田";
        condition.dateFrom = "2024/03/01";
        condition.dateTo = "2024/03/07";
        condition.modalities = "CT|MR";
        // Year, month, day: the range runs from 4 to 8 March 2024, within the month of the fixed
        // clock below, so the calendar's dates and its current month agree.
        from = {ConditionDate::Valid, std::chrono::year{2024} / 3 / 4};
        to = {ConditionDate::Valid, std::chrono::year{2024} / 3 / 8};
        // The widgets made later only display these objects, so their start-up steps are run here
        // by hand, once, before any window is created.
        about.onInitDialog();
        transfer.init();
        // The member moving was built earlier with the address of this peer, while it was still
        // blank. Filling it now is in time, because the window for moving is made after this
        // constructor has ended.
        peer.name = "ORTHANC";
        peer.aeTitle = "ORTHANC";
        peer.host = "10.0.0.5";
    }
    static TransferDlg::Environment transferEnvironment(Fixture& f) {
        TransferDlg::Environment environment;
        environment.local = &f.local;
        environment.previous = &f.previous;
        // Takes the message number and does nothing, so the transfer raises no box through this
        // callback in either kind of run.
        environment.showMessage = [](unsigned) {};
        return environment;
    }
    // Read as local time this stays on 7 March from UTC-10 to UTC+13, and in March in every zone,
    // so the month shown does not depend on the machine's time zone.
    static std::time_t clock() { return 1709805600; } // 2024-03-07 10:00 UTC
    SearchPreset condition;
    ConditionDate from, to;
    CAboutDlg about{"3.2.1.0"};
    ProgressDlg progress;
    // Must stay above transfer, whose constructor is given this object. Members are built in the
    // order they are declared, not in the order of the initializer list.
    SCPInfo destination;
    TransferDlg transfer;
    StudyInfoList moved{false};
    SCPInfo peer;
    // Needs moved and peer declared above it, as it takes the address of both. The list of studies
    // stays empty.
    CMovingDlg moving{&moved, &peer, {}};
    CHandlingFTPDlg ftp;
};

// One dialog to present. The name also serves as the picture's file name and as the label of each
// printed line, so it must be unique and valid as a file name.
struct Shot {
    std::string name;
    // Called when the dialog's turn comes in main's loop, not when the list is built. Whatever a
    // lambda captures by reference must therefore live until that loop is done.
    std::function<std::unique_ptr<dialogs::Dialog>(Fixture&)> make;
    /// What happens once the dialog is shown (a tab chosen); none for most.
    std::function<void(dialogs::Dialog&, dialogs::DialogWidget&)> shown = {};
};

/// A window that lays itself out, made and shown as its caller shows it.
struct OwnShot {
    std::string name;
    std::function<std::unique_ptr<QDialog>()> make;
};

// The lambdas keep a reference to w, and the windows they make work on its members, so w must
// outlive both the returned list and each window.
std::vector<OwnShot> ownShots(OwnWindows& w) {
    return {
        {"191-search-condition",
         [&w] {
             return std::make_unique<SearchCondDlg>(nullptr, &w.condition, nullptr, &OwnWindows::clock);
         }},
        {"190-presets", [] { return std::make_unique<SearchPresetDlg>(nullptr, nullptr); }},
        {"165-calendar",
         [&w] {
             return std::make_unique<CalenderDlg>(nullptr, &w.from, &w.to, QPoint(200, 120),
                                                  &OwnWindows::clock);
         }},
        {"177-transfer", [&w] { return std::make_unique<TransferDlgWidget>(nullptr, w.transfer); }},
        {"167-moving",
         [&w] {
             // The start state is set before main shows the window, so the picture has it from the
             // first paint.
             auto widget = std::make_unique<MovingDlgWidget>(nullptr, w.moving);
             widget->showStart();
             return widget;
         }},
        {"170-ftp", [&w] { return std::make_unique<HandlingFtpDlgWidget>(nullptr, w.ftp); }},
        {"159-about", [&w] { return std::make_unique<AboutDlgWidget>(w.about); }},
        {"174-progress",
         [&w] {
             auto widget = std::make_unique<ProgressDlgWidget>();
             // The message text is looked up when the lambda runs, after main has set the
             // language. Opening with 120 comes before the position, so that 45 is a place within
             // those 120, a little over a third of the way.
             widget->open(w.progress, util::getMessage(msg::kReadingImages), 120);
             widget->setPosition(45);
             return widget;
         }},
    };
}

/// The settings dialog shown on one of its pages.
Shot settingsShot(const std::string& name, Settings& settings, int tab) {
    // The settings are captured by reference and the tab by value: settings lives in main for the
    // whole run, while tab is a parameter that is gone once this function returns.
    return {name, [&settings](Fixture&) { return std::make_unique<dialogs::ConfigDlg>(settings.context); },
            [tab](dialogs::Dialog& dialog, dialogs::DialogWidget& widget) {
                // The cast holds because the maker just above creates a ConfigDlg and nothing
                // else. A page can be chosen only here, as the maker returns the bare dialog and
                // its widget comes later.
                auto& settingsDialog = static_cast<dialogs::ConfigDlg&>(dialog);
                widget.perform([&settingsDialog, tab] { settingsDialog.selectPage(tab); });
            }};
}

} // namespace

/// A caption line naming one of the fixture's Japanese data values.
bool isFixtureData(const std::string& caption) {
    // The quotes are part of the search text, so the whole quoted value must match: a line with
    // "胸部" counts as data, while one with "胸部正面" does not and is reported.
    for (const char* value : {"\"胸部\"", "\"エコー\"", "\"放射線科\""})
        if (caption.find(value) != std::string::npos)
            return true;
    return false;
}

int main(int argc, char** argv) {
    QString out;
    std::string language = "ja";
    bool layout = false;
    // An option that needs a value is taken only if another argument follows; a trailing --out or
    // --lang is passed over, as is any unknown word. The ++i steps over the value so that it is
    // not read as an option itself.
    for (int i = 1; i < argc; ++i) {
        // Arguments arrive in the system's encoding, so a directory with Japanese letters is
        // converted from that and not taken as plain ASCII.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--lang") == 0 && i + 1 < argc)
            language = argv[++i];
        else if (std::strcmp(argv[i], "--layout") == 0)
            layout = true;
    }
    const bool unattended = !out.isEmpty() || layout;
    // Has to happen before the application object exists, because Qt chooses its platform plugin
    // when that object is built. A platform already set in the environment is kept, which allows
    // an unattended run on a real display.
    if (unattended && qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::ui::Application app(argc, argv);
    // Set before the fixtures and dialogs are made, so that texts fetched while they are built are
    // already in the chosen language.
    util::setLanguage(language);
    // Declared in order of dependence. Studies and Settings write into the fixture and copy its
    // context, and the shots refer to all three; destruction runs the other way round, so nothing
    // is left pointing at a dead object.
    Fixture fixture;
    Studies studies(fixture);
    Settings settings(fixture);

    std::vector<Shot> shots = {
        {"164-auto-research",
         [](Fixture&) {
             auto dlg = std::make_unique<dialogs::AutoReSearchDlg>();
             dlg->enabled = true;
             dlg->minutes = 15;
             return dlg;
         }},
        {"220-export",
         [](Fixture& f) { return std::make_unique<dialogs::ExportDBDlg>(f.context, "/home/user/export"); }},
        {"210-query-from",
         [](Fixture& f) {
             return std::make_unique<dialogs::QueryFromDlg>(f.context, 100, 100, true, true, "旧サーバー",
                                                            "ORTHANC", "");
         }},
        {"223-detail-search",
         [](Fixture& f) { return std::make_unique<dialogs::DetailSearchDlg>(f.context, nullptr); }},
        {"173-password",
         [](Fixture& f) {
             auto dlg = std::make_unique<dialogs::PasswordDlg>(f.context, f.users[1].get());
             // Fills the new password field beforehand, so the picture shows the field in use.
             dlg->controls.setText(dialogs::PasswordDlg::kNew, "secret");
             return dlg;
         }},
        {"163-new-user",
         [](Fixture& f) {
             auto dlg = std::make_unique<dialogs::AuthorizeNewDlg>(f.context, f.users[2].get(), nullptr);
             return dlg;
         }},
        {"162-user-edit",
         [](Fixture& f) {
             auto dlg = std::make_unique<dialogs::AuthorizeEditDlg>(f.context);
             dlg->setUsers({f.users[1].get()});
             return dlg;
         }},
        {"161-user-management",
         [](Fixture& f) {
             auto dlg = std::make_unique<dialogs::AuthorizeDlg>(f.offline, true);
             // takeUsers is handed the list for good, so it gets copies. The other dialogs still
             // need the entries of f.users, and moving those out would leave null pointers behind
             // at users[1] and users[2].
             std::vector<std::unique_ptr<LoginInfo>> copies;
             for (const auto& user : f.users) {
                 auto copy = std::make_unique<LoginInfo>(nullptr, nullptr);
                 copy->userId = user->userId;
                 copy->userName = user->userName;
                 copy->role = user->role;
                 copy->rights = user->rights;
                 copy->report = user->report;
                 copies.push_back(std::move(copy));
             }
             dlg->takeUsers(std::move(copies));
             return dlg;
         }},
        {"233-log-query-from",
         [](Fixture& f) {
             return std::make_unique<dialogs::LogQueryFromDlg>(f.context, 100, 100, true, "旧サーバー",
                                                               false);
         }},
        {"171-log-view",
         [](Fixture& f) {
             auto dlg = std::make_unique<dialogs::LogViewDlg>(f.context);
             // The rows are given directly, built anew by logRows, so the list has content without
             // a search being run.
             dlg->showRows(Fixture::logRows());
             return dlg;
         }},
        {"238-comment",
         [&studies](Fixture& f) {
             return std::make_unique<dialogs::CommentDlg>(f.context, studies.selection);
         }},
        {"197-request",
         [&studies](Fixture& f) {
             return std::make_unique<dialogs::RequestDlg>(f.context, studies.selection);
         }},
        {"212-edit-protocol",
         [&studies](Fixture& f) {
             return std::make_unique<dialogs::EditProtocolDlg>(f.context, studies.series);
         }},
        {"201-patient-link",
         [&studies](Fixture&) {
             return std::make_unique<dialogs::PIDRefDlg>(studies.linkContext, &studies.server);
         }},
        {"211-edit-velto",
         [&studies](Fixture& f) {
             return std::make_unique<dialogs::EditVeltoDlg>(f.context, &studies.local);
         }},
        settingsShot("192-settings-condition", settings, dialogs::ConfigDlg::kConditionTab),
        settingsShot("192-settings-list", settings, dialogs::ConfigDlg::kListTab),
        settingsShot("192-settings-color", settings, dialogs::ConfigDlg::kColorTab),
        settingsShot("192-settings-request", settings, dialogs::ConfigDlg::kRequestTab),
        settingsShot("192-settings-comment", settings, dialogs::ConfigDlg::kCommentTab),
        {"186-edit-modality",
         [&settings](Fixture&) {
             return std::make_unique<dialogs::EditModalityDlg>(&settings.modality, true);
         }},
        {"195-edit-list-cond",
         [&settings](Fixture& f) {
             return std::make_unique<dialogs::EditListCondDlg>(f.context, settings.condition);
         }},
        {"187-edit-list-data",
         [&settings](Fixture&) {
             // "Study." is the prefix that the keys in both lists carry, in the sort keys after
             // the minus sign where there is one.
             return std::make_unique<dialogs::EditListDataDlg>(StudyInfo::getColumnTable(), 2, "Study.",
                                                               settings.displayKeys, settings.sortKeys);
         }},
    };
    // The lowest hexadecimal digit goes with the button set named beside it, from 0 for ok to 5
    // for retrycancel. The higher digits differ too, so the boxes vary in more than their buttons.
    const std::pair<const char*, unsigned> boxes[] = {
        {"ok", 0x40},           {"okcancel", 0x131}, {"abortretryignore", 0x12},
        {"yesnocancel", 0x223}, {"yesno", 0x24},     {"retrycancel", 0x105}};
    for (const auto& [name, style] : boxes) {
        // A plain copy, because a lambda could not capture a structured binding before C++20. It
        // is held by value since the lambda runs long after this loop has ended.
        const unsigned boxStyle = style;
        shots.push_back({std::string("232-message-box-") + name, [boxStyle](Fixture& f) {
                             return std::make_unique<dialogs::MessageBoxCustom>(
                                 util::getMessage(msg::kResetPreviousValueApplication), boxStyle, "",
                                 platform::gfx::RECT{0, 0, 1280, 1024}, f.context.appTitle);
                         }});
    }

    // Creates missing parent directories too and accepts one that already exists. The result is
    // not tested here; if the directory cannot be made, each picture fails to save below and is
    // counted.
    if (!out.isEmpty())
        QDir().mkpath(out);
    if (unattended) {
        // Pictures only: a message a dialog shows while it opens is answered at once.
        platform::setMessageBoxHandler([](const std::string&, const std::string&, unsigned style) {
            // The first button that the style offers is the answer. Without a handler a modal box
            // would wait for a click that never comes in an unattended run; when the dialogs run
            // in turn for a user, none is installed.
            return platform::messageBoxButtons(style).front();
        });
    }
    // Counts pictures that could not be written. Layout findings are printed but not counted, so a
    // --layout run ends with 0 whatever it finds, and a script has to read its output.
    int failed = 0;
    // Prints what the shown window cannot show whole, or writes its picture.
    const auto present = [&](const std::string& name, QWidget& window) {
        // Layout takes precedence: with both --layout and --out given, the findings are printed
        // and no picture is written.
        if (layout) {
            // Measured against the screen the window is on, so the findings depend on the platform
            // plugin and its screen size.
            for (const std::string& fault : platform::ui::layoutFaults(window, window.screen()->geometry()))
                std::printf("%s: %s\n", name.c_str(), fault.c_str());
            // One language a run: an English dialog shows no Japanese caption but the fixture's
            // own Japanese data (aliases and a report group name).
            if (util::getLanguageCode() == "en")
                for (const std::string& caption : platform::ui::japaneseCaptions(window))
                    if (!isFixtureData(caption))
                        std::printf("%s: %s in Japanese\n", name.c_str(), caption.c_str());
            return;
        }
        const QString path = out + "/" + QString::fromStdString(name) + ".png";
        const QPixmap picture = window.grab();
        // Qt picks the PNG format from the file name's suffix. A failed save is reported and
        // counted, and the run goes on with the next dialog.
        if (!picture.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            ++failed;
            return;
        }
        // The size is in Qt's logical units; with a device pixel ratio of 2 the saved picture has
        // twice as many pixels each way.
        std::printf("%s %d %d\n", name.c_str(), window.width(), window.height());
    };
    for (const Shot& shot : shots) {
        // Declared before the widget, which refers to it, so that the widget is destroyed first at
        // the end of each pass.
        const std::unique_ptr<dialogs::Dialog> dialog = shot.make(fixture);
        dialogs::DialogWidget widget(*dialog, nullptr);
        if (!unattended) {
            widget.exec();
            continue;
        }
        widget.show();
        // show() returns at once, so the pending layout and paint events are worked off here.
        // Otherwise the window could be measured or grabbed before it has its final size.
        QApplication::processEvents();
        // An empty function would throw when called, hence the test. The events are worked off a
        // second time because changing the page brings new layout and paint work.
        if (shot.shown) {
            shot.shown(*dialog, widget);
            QApplication::processEvents();
        }
        present(shot.name, widget);
        // Ends the dialog by its cancel path before the widget is destroyed, as a user would by
        // dismissing it.
        widget.reject();
    }
    // Built after the first loop and from the same fixture, so its windows start from the ini maps
    // as the earlier dialogs left them.
    OwnWindows own(fixture);
    // The list is a temporary that the range loop keeps alive until it ends, so the lambdas stay
    // valid throughout.
    for (const OwnShot& shot : ownShots(own)) {
        const std::unique_ptr<QDialog> window = shot.make();
        if (!unattended) {
            window->exec();
            continue;
        }
        window->show();
        QApplication::processEvents();
        present(shot.name, *window);
        window->hide();
    }
    // A picture that could not be written gives 1. When the dialogs run in turn nothing is
    // counted, and the result is 0.
    return failed == 0 ? 0 : 1;
}
