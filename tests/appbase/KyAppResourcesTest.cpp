// The application's start-up resources: the tag dictionary, the list layouts, the option menus
// and the product-information plug-in.

#include "AppTestSupport.h"

#include <filesystem>
#include <sys/stat.h>

#include "core/messages/Language.h"
#include "core/messages/Messages.h"
#include "core/system/VersionInfo.h"
#include "dicom/CTagDic.h"
#include "platform/desktop/Menu.h"
#include "records/columns/ListColumn.h"
#include "records/conditions/StudyCondition.h"
#include "records/study/PatientInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

#include <gtest/gtest.h>

using kytest::AppHome;

namespace {

// Callers read the title straight from the result, so the key must name a row the table really
// has.
const ListColumn* row(const ListColumn* table, const char* key) {
    return findListColumn(table, key);
}

/// An application that hides every command id at or above a limit.
class HidingApp : public KyApp {
public:
    // The base is always kind 1, edition 1; only the limit varies. The bound is inclusive: a limit
    // of 201 hides command 201 and keeps command 100.
    explicit HidingApp(unsigned limit) : KyApp(1, 1), m_limit(limit) {}
    bool isHiddenCommand(unsigned id, void* context) override {
        // The pointer is kept, not read, so a test can check that the caller's context arrives
        // here unchanged.
        seenContext = context;
        return id >= m_limit;
    }
    void* seenContext = nullptr;

private:
    unsigned m_limit;
};

// Puts a built plug-in where the application will look for it, so an AppHome must be alive when
// this runs. Both modes are set with chmod because the process umask trims the mode of a newly
// made folder: a umask of 022 would turn 0777 into 0755. Each call sets both modes afresh.
std::string copyPlugin(const AppHome& home, const char* built, unsigned folderMode = 0700) {
    std::filesystem::create_directories(home.file("GMP"));
    ::chmod(home.file("GMP").c_str(), folderMode);
    // The path comes from the application itself. It has to lie in the GMP folder made above,
    // since copy_file makes no parent folders.
    const std::string path = KyApp::getProductDialogPath();
    // Overwriting lets one test swap a second plug-in in for the first.
    std::filesystem::copy_file(built, path, std::filesystem::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0700);
    return path;
}

} // namespace

TEST(KyAppResources, DictionaryFromFileOrTheBuiltInOne) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "[OPTION]\nDECODE_YBR=true\n");
    KyApp app(1, 1);
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(app.loadTagDic(132));
    // The size of the built-in dictionary is the yardstick for the later checks; the bound of 1000
    // only shows that it is a full one.
    const std::size_t builtIn = app.getTagDic()->itemCount();
    EXPECT_GT(builtIn, 1000u);

    // A single entry is enough to tell replacing from merging: a merge would give a count of at
    // least builtIn, not 1.
    kytest::writeFile(home.file("TagDic.dic"), "(0010,0010) PN 1 Karte Name\n");
    ASSERT_TRUE(app.loadTagDic(132));
    EXPECT_EQ(app.getTagDic()->itemCount(), 1u) << "a file beside the program replaces the built-in one";

    std::filesystem::remove(home.file("TagDic.dic"));
    std::filesystem::create_directory(home.file("TagDic.dic")); // present but unreadable
    ASSERT_TRUE(app.loadTagDic(132));
    EXPECT_EQ(app.getTagDic()->itemCount(), builtIn);
    // The directory still blocks the file, and 7 names no built-in dictionary, so both sources
    // fail. The dictionary of the previous call is dropped as well, so callers must expect null
    // after a failed load.
    EXPECT_FALSE(app.loadTagDic(7)) << "neither the file nor the resource";
    EXPECT_EQ(app.getTagDic(), nullptr);
}

TEST(KyAppResources, ListLayoutsRetitleTheirTables) {
    // The condition's display text is expected in English below ("Karte No. is 7"), so the English
    // messages are loaded first.
    util::loadMessageTable("en");
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"),
                      "[STUDYLIST_EX]\nPATIENT_ID=Karte No.\nNO_SUCH_KEY=x\n"
                      "[SEARCHSTUDY_EX]\nPATIENT_ID=KarteInfo.Karte_No\n"
                      "[SERIESLIST_EX]\nSERIES_NUMBER=Ser.\n[PATIENTLIST_EX]\nPATIENT_ID=PID\n");
    KyApp app(1, 1);
    ASSERT_TRUE(app.InitInstance());
    // The reference points into the shared field table and therefore shows later overrides; the
    // copy beside it keeps the original values for the restore at the end.
    const StudyConditionField& field = *StudyCondition::findField("PATIENT_ID");
    const StudyConditionField before = field;
    const std::string studyTitle = row(StudyInfo::getColumnTable(), "PATIENT_ID")->title;
    const std::string seriesTitle = row(SeriesInfo::getColumnTable(), "SERIES_NUMBER")->title;
    const std::string patientTitle = row(PatientInfo::getColumnTable(), "PATIENT_ID")->title;
    // The condition is made before any layout is loaded. Its SQL and display text still change
    // afterwards, so an override reaches conditions that already exist.
    const StudyCondition byPatient(field.column, StudyCondition::kEqual, "7", false);
    const std::string serverSql = byPatient.makeSQL(false);

    // Without a store nothing is retitled, and the SQL stays what it was.
    app.loadListLayouts(nullptr);
    EXPECT_EQ(row(StudyInfo::getColumnTable(), "PATIENT_ID")->title, studyTitle);
    EXPECT_EQ(byPatient.makeSQL(false), serverSql);

    // In a stand-alone application kind 0 gives the local store, so the sections written above are
    // the ones read. NO_SUCH_KEY matches no column and must not disturb its neighbours.
    app.loadListLayouts(app.getIniFile(0));
    EXPECT_EQ(row(StudyInfo::getColumnTable(), "PATIENT_ID")->title, "Karte No.");
    EXPECT_EQ(row(SeriesInfo::getColumnTable(), "SERIES_NUMBER")->title, "Ser.");
    EXPECT_EQ(row(PatientInfo::getColumnTable(), "PATIENT_ID")->title, "PID");
    // The label takes the STUDYLIST_EX title, while the SEARCHSTUDY_EX value replaces only the
    // expression used for the server.
    EXPECT_EQ(field.label, "Karte No.");
    EXPECT_EQ(byPatient.getDisplayText(), "Karte No. is 7");
    EXPECT_EQ(byPatient.makeSQL(false), "KarteInfo.Karte_No='7'") << "the search text addresses the server";
    EXPECT_EQ(byPatient.makeSQL(true), "Patient_ID='7'") << "the local column stays";

    // The tables belong to the process and not to the application object, so the changed entries
    // are put back by hand; otherwise later tests in the same run would see "Karte No.".
    StudyCondition::applyFieldOverrides({{"PATIENT_ID", before.label}},
                                        {{"PATIENT_ID", before.serverExpression}});
    StudyInfo::applyColumnTitles({{"PATIENT_ID", studyTitle}});
    applyListColumnTitles(SeriesInfo::getColumnTable(), {{"SERIES_NUMBER", seriesTitle}});
    PatientInfo::applyColumnTitles({{"PATIENT_ID", patientTitle}});
}

TEST(KyAppResources, OptionMenuLosesHiddenCommands) {
    AppHome home;
    using platform::desktop::Menu;
    struct Case {
        unsigned limit;
        bool removed;
        std::size_t left;
    };
    // Limit 100 hides both commands, and the emptied popup and the separator go with them, leaving
    // 0. Limit 1000 hides nothing, so the three entries stay and the result is false. Limit 201
    // hides only the popup's command; the popup disappears, and so does the separator that would
    // then end the menu, leaving 1.
    for (const Case& c : {Case{100, true, 0}, Case{1000, false, 3}, Case{201, true, 1}}) {
        HidingApp app(c.limit);
        Menu menu;
        menu.appendCommand(100, "a");
        menu.appendSeparator();
        menu.appendPopup("sub").appendCommand(201, "b");
        int context = 0;
        EXPECT_EQ(app.removeOptionMenu(&menu, &context), c.removed) << c.limit;
        EXPECT_EQ(menu.count(), c.left) << c.limit;
        EXPECT_EQ(app.seenContext, &context);
    }
    // A limit of 0 would hide every command, so the false result comes from the null menu alone.
    HidingApp app(0);
    EXPECT_FALSE(app.removeOptionMenu(nullptr, nullptr));
}

TEST(KyAppResources, ProductCodes) {
    struct Case {
        int kind;
        int edition;
        const char* code;
    };
    // For kind 1, editions 1, 2 and 4 share KyML, while 3 and 0 give KyMS. Kind 0 has its own code
    // even with edition 1.
    for (const Case& c : {Case{1, 1, "KyML"}, Case{1, 2, "KyML"}, Case{1, 4, "KyML"}, Case{1, 3, "KyMS"},
                          Case{1, 0, "KyMS"}, Case{0, 1, "KyMR"}}) {
        KyApp app(c.kind, c.edition);
        EXPECT_EQ(app.getProductCode(), c.code) << c.kind << "/" << c.edition;
    }
}

TEST(KyAppResources, ProductPluginGetsItsFiveArguments) {
    AppHome home;
    // The checks read the log, so it has to be switched on; level 0 lets DEBUG lines through too.
    kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\n");
    // The test plug-in records the arguments it receives in the file this variable names.
    kytest::ScopedEnv record("KY_PRODUCT_PLUGIN_LOG", home.file("plugin.log"));
    util::loadMessageTable("en");
    KyApp app(1, 3);
    ASSERT_TRUE(app.InitInstance());
    // No plug-in has been copied yet, so this call must log the failed load with its path and
    // return normally.
    app.showProductDialog();
    EXPECT_NE(home.logText().find("LoadLibrary Error : " + KyApp::getProductDialogPath()), std::string::npos);

    copyPlugin(home, KY_PRODUCT_PLUGIN);
    app.showProductDialog();
    // One argument stands on each line: the product version, the code KyMS for kind 1 and edition
    // 3, the language code and two zeros.
    EXPECT_EQ(kytest::readFile(home.file("plugin.log")),
              getModuleVersionInfo("").productVersion + "\nKyMS\n" + util::getLanguageCode() + "\n0\n0\n");
    EXPECT_NE(home.logText().find("LoadLibrary : " + KyApp::getProductDialogPath()), std::string::npos);

    copyPlugin(home, KY_NO_ENTRY_PLUGIN);
    app.showProductDialog();
    const std::string log = home.logText();
    // The position is asserted before it is used, because searching back from npos would scan the
    // whole log. The search runs backwards since the level word stands before the message text.
    const std::size_t at = log.find(util::getMessage(3086));
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(log.rfind("ERROR", at), std::string::npos);
}

TEST(KyAppResources, PluginThatOthersCouldReplaceIsRefused) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\n");
    kytest::ScopedEnv record("KY_PRODUCT_PLUGIN_LOG", home.file("plugin.log"));
    KyApp app(1, 1);
    ASSERT_TRUE(app.InitInstance());
    // The folder is open to all writers while the file itself is 0700, so a refusal here can only
    // come from the folder's mode.
    const std::string path = copyPlugin(home, KY_PRODUCT_PLUGIN, 0777);
    app.showProductDialog();
    // The plug-in writes this file when it is called, so its absence shows that the plug-in never
    // ran.
    EXPECT_FALSE(std::filesystem::exists(home.file("plugin.log"))) << "writable folder";
    ::chmod(home.file("GMP").c_str(), 0700);
    ::chmod(path.c_str(), 0722);
    // Now the folder is 0700 and the file 0722, which isolates the file's own write bits for group
    // and others.
    app.showProductDialog();
    EXPECT_FALSE(std::filesystem::exists(home.file("plugin.log"))) << "writable file";
    EXPECT_NE(home.logText().find("ERROR"), std::string::npos);
    ::chmod(path.c_str(), 0755);
    // Mode 0755 lets others read and execute but not write, and that is accepted. The same
    // application object refused twice before, so the check is made anew on each call.
    app.showProductDialog();
    EXPECT_TRUE(std::filesystem::exists(home.file("plugin.log")));
}
