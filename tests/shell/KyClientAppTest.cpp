// The client's application object: its sources, the columns of the main image server and the
// libraries its start-up puts in force.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "annot/Annotation.h"
#include "annot/DrawPrimitives.h"
#include "appbase/SysLogger.h"
#include "core/messages/Language.h"
#include "image/ZubImage.h"
#include "localdb/LocalDB.h"
#include "net/DicomWeb.h"
#include "net/SCPInfoList.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/ForegroundLock.h"
#include "profiles/MammographySettings.h"
#include "profiles/MonitorPalette.h"
#include "records/image/DisplayTables.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/MammographyRules.h"
#include "records/study/StudyInfoList.h"
#include "server/BodyPartCodeMaster.h"
#include "server/ZubRequester.h"
#include "shell/ClientFrame.h"
#include "shell/KyClientApp.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace {

/// A program folder of its own for one application.
class ClientHome {
public:
    // KY_HOME and XDG_DATA_HOME both name the same temporary folder, so the settings file written
    // there is the one the application under test reads.
    ClientHome() : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {}
    // Has to run before the application starts, since the start-up is what reads the file. Without
    // an argument it leaves an empty KyLocal.ini, which is a start with no settings given.
    void writeLocalSettings(const std::string& text = "") const {
        kytest::writeFile(m_dir.path() + "/KyLocal.ini", text);
    }

private:
    // Must stay the first member: members are built in the order of declaration, and the two
    // variables below take their value from its path. Destruction runs the other way, so the
    // folder outlives them.
    kytest::TempDir m_dir;
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::RuntimeDir m_runtime;
};

/// A main window without a window: it only counts what the start-up asks of it.
class CountingFrame : public ClientFrame {
public:
    std::uint32_t handle() const override { return 0; }
    void onInitDocument() override { ++inits; }
    void setInitialized(bool) override {}
    bool isReclose() const override { return false; }
    void hide() override {}
    void endSession() override {}
    int inits = 0;
};

// Ignores the application it is given and hands a new frame to the caller, who owns it. The tests
// install this factory before InitInstance, so the start-up creates no real window.
class CountingFrames : public ClientFrameFactory {
public:
    std::unique_ptr<ClientFrame> createFrame(KyClientApp&) override {
        return std::make_unique<CountingFrame>();
    }
};

/// A first start with the end command: it reads the settings and starts no viewer.
bool startWithoutViewer(KyClientApp& app) {
    // Both the factory and the command line are inputs of InitInstance, so they are set first. The
    // caller still has to call ExitInstance afterwards.
    app.setFrameFactory(std::make_unique<CountingFrames>());
    app.setRawCommandLine("/Cend");
    return app.InitInstance();
}

} // namespace

TEST(KyClientApp, StartUpPutsTheAnnotationAndDisplayLibrariesInForceUntilTheExit) {
    ClientHome home;
    home.writeLocalSettings();
    // The installed factory, the display tables and GDI+ are shared by the whole process. Emptying
    // them first means that whatever is found after InitInstance was put there by this start and
    // not by an earlier test.
    AnnotationSetFactory::install(nullptr);
    DisplayTables::install(nullptr);
    stopGdiplus();

    KyClientApp app;
    app.setFrameFactory(std::make_unique<CountingFrames>());
    app.setRawCommandLine("/Cend"); // a first start with the end command starts no viewer
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(AnnotationSetFactory::current(), nullptr);
    // The factory hands out its sets through a general interface. The cast to Annotation shows
    // which concrete class is behind it, as a non-null pointer alone would not.
    const auto set = AnnotationSetFactory::current()->createAnnotationSet();
    EXPECT_NE(dynamic_cast<Annotation*>(set.get()), nullptr) << "the image records keep the library's sets";
    EXPECT_TRUE(isGdiplusRunning());
    EXPECT_NE(DisplayTables::paletteOf(1), nullptr);
    EXPECT_EQ(DisplayTables::paletteOf(0), nullptr) << "selector 0 shows without a table";
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_FALSE(isGdiplusRunning());
}

// A peer makes the client searchable through its section and its role. FINDSCP counts without a
// role, DIMSE_SCP counts with query or almighty but not with store, and STORESCP does not count.
TEST(KyClientApp, EachPeerSectionMakesTheDicomPeersASource) {
    const struct {
        const char* settings;
        bool searched;
    } cases[] = {
        {"[FINDSCP]\nSCP1=PACS/PACSAE/127.0.0.1/104\n", true},
        {"[DIMSE_SCP]\nSCP1=PACS/PACSAE/127.0.0.1/104/30000/query\n", true},
        {"[DIMSE_SCP]\nSCP1=PACS/PACSAE/127.0.0.1/104/30000/almighty\n", true},
        {"[DIMSE_SCP]\nSCP1=PACS/PACSAE/127.0.0.1/104/30000/store\n", false},
        {"[STORESCP]\nSCP1=PACS/PACSAE/127.0.0.1/104\n", false},
    };
    for (const auto& c : cases) {
        // Home and application are made anew for each case, so a peer of one case cannot show up
        // in the next. The application is declared last and therefore goes first, while its folder
        // still exists.
        ClientHome home;
        home.writeLocalSettings(c.settings);
        KyClientApp app;
        ASSERT_TRUE(startWithoutViewer(app)) << c.settings;
        EXPECT_EQ(app.hasDicomServer(), c.searched) << c.settings;
        app.ExitInstance();
    }
}

// The path is compared as text, exactly as set under CA_FILE. The assertion on the sender comes
// first because the next line goes through the pointer.
TEST(KyClientApp, TheAuditSenderTakesTheRepositorysCaFile) {
    ClientHome home;
    home.writeLocalSettings("[ATNA]\nUSE=true\nPROTOCOL=TCP\nPORT=6514\nCA_FILE=/site/atna-ca.pem\n");
    KyClientApp app;
    ASSERT_TRUE(startWithoutViewer(app));
    ASSERT_NE(app.getAuditSender(), nullptr);
    EXPECT_EQ(app.getAuditSender()->caFile(), "/site/atna-ca.pem");
    app.ExitInstance();
}

TEST(KyClientApp, AnEmptyConnectStringMakesTheSqliteDatabaseWithItsTables) {
    // What decides is whether CONNECT_STRING is present, even with nothing after it. A LOCALDB
    // section with other keys but without this one gives no database, and neither do settings
    // without the section.
    const struct {
        const char* settings;
        bool database;
    } cases[] = {
        {"[LOCALDB]\nCONNECT_STRING=\n", true},
        {"[LOCALDB]\nNAME=Ward\nRESERVE1=0008,0050\n", false},
        {"[LOG]\nEXIST=true\n", false},
    };
    for (const auto& c : cases) {
        ClientHome home;
        home.writeLocalSettings(c.settings);
        // ClientHome does not hand out its path, so it is read back from the variable its
        // constructor set. The slash is added here because the file names below are joined to it
        // as plain text.
        const std::string folder = std::string(std::getenv("KY_HOME")) + "/";
        // The program folder is a new temporary one without any SQL files, so those of the source
        // tree are copied in before the application is made.
        std::filesystem::copy(std::string(KY_SOURCE_DIR) + "/data/sql", folder + "sql",
                              std::filesystem::copy_options::recursive);
        KyClientApp app;
        app.setFrameFactory(std::make_unique<CountingFrames>());
        app.setRawCommandLine("/Cend");
        ASSERT_TRUE(app.InitInstance()) << c.settings;
        EXPECT_EQ(app.getLocalDb() != nullptr, c.database) << c.settings;
        // The start leaves the database to its first use, which makes the file and its tables.
        EXPECT_FALSE(std::filesystem::exists(folder + "localdb.sqlite3")) << c.settings;
        // This search is the first use of the database. It has to succeed and find nothing, and
        // the table count below then sees the file it made.
        if (LocalDB* local = app.getLocalDb()) {
            StudyInfoList found(true);
            EXPECT_TRUE(local->searchStudy(&found, "", false));
            EXPECT_TRUE(found.empty());
        }
        // Asks the sqlite3 program and not the client, so the result does not depend on the
        // client's own view. For a case without a database the program opens an empty one and
        // prints 0, so both outcomes give a number to compare.
        const std::string tables =
            kytest::run({"sqlite3", folder + "localdb.sqlite3",
                         "SELECT count(*) FROM sqlite_master WHERE name = 'LocalStudy';"})
                .out;
        EXPECT_EQ(tables, c.database ? "1\n" : "0\n") << c.settings;
        app.ExitInstance();
    }
}

TEST(KyClientApp, QtsOwnDialogsSpeakTheLanguageTheStartUpChose) {
    // A process may hold one QCoreApplication, so one is made here if no other exists. It is
    // declared before the client and is destroyed after it, so the translations can be used up to
    // the client's exit.
    std::unique_ptr<QCoreApplication> own;
    // Qt keeps a reference to argc and the argv pointers for as long as its application object
    // lives, hence the static storage.
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        own = std::make_unique<QCoreApplication>(argc, argv);
    // translate returns the source text when it has no translation. A result that differs from
    // this text therefore proves that a translation is loaded, and an equal one that the Japanese
    // texts are no longer in use.
    const QString lookIn = QStringLiteral("Look in:");
    ClientHome home;
    home.writeLocalSettings("[MULTI LANGUAGE]\nLOCALE=ja\n");
    KyClientApp app;
    app.setFrameFactory(std::make_unique<CountingFrames>());
    app.setRawCommandLine("/Cend");
    ASSERT_TRUE(app.InitInstance());
    ASSERT_EQ(util::getLanguageCode(), "ja");
    // Qt's file dialog through Qt's own Japanese translation.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("File &name:"));
    // A later switch of the language takes Qt's texts along.
    util::setLanguage("en");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
    EXPECT_EQ(app.ExitInstance(), 0);
}

TEST(KyClientApp, BoxesWithoutACaptionAreTitledAsTheMainWindow) {
    ClientHome home;
    home.writeLocalSettings();
    // The title is shared by the process. Clearing it first makes sure the text found below was
    // set by this start.
    platform::setMessageBoxTitle({});
    KyClientApp app;
    app.setFrameFactory(std::make_unique<CountingFrames>());
    app.setRawCommandLine("/Cend");
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(platform::messageBoxTitle(), "Ky lite");
    EXPECT_EQ(app.ExitInstance(), 0);
}

// The start-up's foreground lock step: RESET_LOCKTIMEOUT sets the session's time-out (-1
// leaves it as it is), SHOW_LOCKTIMEOUT shows the time-out then in force in a box.
TEST(KyClientApp, StartUpSetsAndShowsTheSessionsForegroundLockTimeOut) {
    // A mark for this table alone: the loop then sets no time-out beforehand. It has nothing to do
    // with the -1 in the settings text, which is a value the start-up reads.
    constexpr int kNone = -1; // no time-out set in the session before the start
    constexpr int kDefault = platform::desktop::kDefaultForegroundLockTimeout;
    // The box shows the time-out after the reset: 5000 before and RESET_LOCKTIMEOUT=0 give
    // "timeout=0", while -1 leaves "timeout=5000". The fourth row expects the default of 200000
    // directly after a row that ended at 0, so a time-out must not outlast the home made for its
    // case.
    const struct {
        const char* settings;
        int before;
        int after;
        std::vector<std::string> boxes;
    } cases[] = {
        {"", kNone, kDefault, {}},
        {"RESET_LOCKTIMEOUT=0\n", 5000, 0, {}},
        {"RESET_LOCKTIMEOUT=0\nSHOW_LOCKTIMEOUT=true\n", 5000, 0, {"timeout=0"}},
        {"SHOW_LOCKTIMEOUT=true\n", kNone, kDefault, {"timeout=200000"}},
        {"RESET_LOCKTIMEOUT=-1\nSHOW_LOCKTIMEOUT=true\n", 5000, 5000, {"timeout=5000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        ClientHome home;
        // The rows hold bare keys, so the section heading is put in front here. The first row
        // leaves the section empty.
        home.writeLocalSettings(std::string("[MONITOR]\n") + c.settings);
        if (c.before != kNone) {
            ASSERT_TRUE(platform::desktop::setForegroundLockTimeout(c.before));
        }
        std::vector<std::string> boxes;
        // Answers each box at once with OK, so the start does not wait for a user, and keeps the
        // text for the comparison. It refers to the local list of this loop pass.
        platform::setMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
            boxes.push_back(text);
            return platform::kIdOk;
        });
        KyClientApp app;
        const bool started = startWithoutViewer(app);
        // Taken out before the assertions, because a failed ASSERT leaves the function at once and
        // the handler would still refer to the list that is gone.
        platform::setMessageBoxHandler({});
        ASSERT_TRUE(started);
        // Compares the complete list, so an unexpected additional box fails the case as well as a
        // missing one.
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(platform::desktop::foregroundLockTimeout(), c.after);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
}

// InitInstance is not called here: these are the values an application has straight after
// construction. The setters take over the lists they are given.
TEST(KyClientApp, IsTheLightStandAloneApplicationWithoutSources) {
    ClientHome home;
    KyClientApp app;
    EXPECT_EQ(app.getKind(), 1);
    EXPECT_EQ(app.getEdition(), 1);
    EXPECT_EQ(app.getLocalDb(), nullptr);
    EXPECT_EQ(app.getDicomServers(), nullptr);
    EXPECT_EQ(app.getQidoServers(), nullptr);
    EXPECT_EQ(app.getUserIni(), nullptr);
    app.setDicomServers(std::make_unique<SCPInfoList>());
    app.setQidoServers(std::make_unique<DicomWebList>());
    EXPECT_NE(app.getDicomServers(), nullptr);
    EXPECT_NE(app.getQidoServers(), nullptr);
}

TEST(KyClientApp, AsksTheMainServerForItsOptionalColumns) {
    ClientHome home;
    // Both cases use this one server and its tables. The second case drops a column, so the case
    // that expects both columns has to come first.
    kytest::ZubServerProcess server;
    const struct {
        const char* description;
        const char* seed;
        bool requesting;
        bool institution;
    } cases[] = {
        {"both columns", "", true, true},
        {"an older server", "ALTER TABLE StudyInfo DROP COLUMN Requesting_Physician;", false, true},
    };
    for (const auto& c : cases) {
        server.seed(c.seed);
        KyClientApp app;
        // Without a requester there is nobody to ask, and the flag stays false. The second call
        // below runs with a requester and takes the server's answer.
        app.checkServerColumns();
        EXPECT_FALSE(app.hasRequestingPhysician()) << "no main requester";
        auto requester = std::make_unique<ZubRequester>(nullptr);
        requester->setServerUrl(server.url(), "");
        app.setRequester(std::move(requester));
        app.checkServerColumns();
        // The two columns are judged one by one: dropping Requesting_Physician turns its flag off
        // and leaves the one for the institution on.
        EXPECT_EQ(app.hasRequestingPhysician(), c.requesting) << c.description;
        EXPECT_EQ(app.hasInstitutionName(), c.institution) << c.description;
    }
}

TEST(KyClientApp, StartUpLoadsTheBodyPartGroupsMammographyRulesAndDisplaySettings) {
    ClientHome home;
    kytest::ZubServerProcess server;
    server.seed("INSERT INTO BodyPartCodeMaster VALUES (2, 'Chest'), (1, 'Abdomen');");
    // The mammography rules come from the common settings the server hands out, the display
    // settings from the local ones.
    std::filesystem::create_directories(server.dataFolder() + "profiles");
    // Written before the application starts, so the server already has the file when the start-up
    // asks for the common settings.
    kytest::writeFile(server.dataFolder() + "profiles/KyCommon.ini", "[MODIFIER]\nR-X1=Rolled\n");
    home.writeLocalSettings("[SERVER]\nOPTION=" + server.url() + "\n[MONITOR]\nPALETTEMODE=true\n");
    // These three are shared by the process, so they are reset to values that differ from the
    // expected ones before the start.
    BodyPartCodeMaster::instance().clear();
    MammographyRules::install(nullptr);
    ZubImage::setPaletteMode(false);

    KyClientApp app;
    app.setFrameFactory(std::make_unique<CountingFrames>());
    app.setRawCommandLine("/Cend");
    ASSERT_TRUE(app.InitInstance());
    // 3 is 2 + 1, the codes of both seeded groups. The names come as the rows were inserted, Chest
    // before Abdomen, and not by rising code.
    EXPECT_EQ(BodyPartCodeMaster::instance().getNamesText("3"), "Chest,Abdomen");
    // Compares addresses: the rules in force have to be the MammographySettings object itself, so
    // a copy with the same contents would fail.
    EXPECT_EQ(&MammographyRules::current(), &MammographySettings::instance())
        << "the series split classifies mammograms by the site's rules";
    EXPECT_EQ(MammographySettings::instance().modifierTextOf("R-X1"), "Rolled");
    // One setting has to arrive in two places, the monitor palette and the image class, whose flag
    // was turned off above.
    EXPECT_TRUE(MonitorPalette::instance().paletteMode);
    EXPECT_TRUE(ZubImage::paletteMode());
    EXPECT_EQ(app.ExitInstance(), 0);

    // Empties the shared objects again, so tests that run later in the same process do not meet
    // this site's groups, rules or palette.
    BodyPartCodeMaster::instance().clear();
    MammographyRules::install(nullptr);
    MonitorPalette::instance().load(nullptr);
}

// The start-up lock lives in the runtime folder. When that cannot be used (another user's, or
// a file in its place) the start ends, but says why on standard error and exits as failed.
TEST(KyClientApp, AStartWhoseRuntimeFolderIsUnusableEndsAsFailedAndSaysWhy) {
    ClientHome home;
    home.writeLocalSettings();
    // Declared after the home, which has a runtime folder of its own, so this later one is in
    // force when the application starts.
    kytest::RuntimeDir runtime;
    kytest::writeFile(runtime.path() + "ky", "a file where the folder goes");
    KyClientApp app;
    app.setFrameFactory(std::make_unique<CountingFrames>());
    app.setRawCommandLine("/Cend");
    // The capture covers InitInstance alone. It is ended before the checks, whose failure messages
    // print the captured text.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(app.InitInstance());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app.hasStartFailed());
    // The message is looked up in two pieces, because the process number and the name in the
    // brackets change from run to run.
    EXPECT_NE(said.find("kyclient: PID["), std::string::npos) << said;
    EXPECT_NE(said.find(">>> can't create file mapping ["), std::string::npos) << said;
    app.ExitInstance();
}
