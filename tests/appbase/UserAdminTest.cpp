// The users of the image server against the stand-in: the user list and rights file, user
// edits, password encryption and the users' settings segments, every request as it arrived.

#include "AppTestSupport.h"

#include "appbase/LoginInfo.h"
#include "appbase/UserAdmin.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniFileManager.h"
#include "core/system/SystemHelpers.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using kytest::AppHome;
using kytest::wire;

namespace {

/// Owns the records a user list hands out.
struct UserList {
    // getUserInfo fills this with raw pointers that the destructor deletes, so a UserList must not
    // be copied: both copies would delete the same records.
    std::vector<LoginInfo*> records;
    ~UserList() {
        for (LoginInfo* record : records)
            delete record;
    }
    // Returns nullptr for an unknown id, which tests use to check that a user is absent.
    const LoginInfo* find(const std::string& id) const {
        for (const LoginInfo* record : records)
            if (record->userId == id)
                return record;
        return nullptr;
    }
};

class UserAdminTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(server.dataFolder() + "profiles/DicomSave");
        // These flags are not part of the fixture and would outlive a test, so they are reset both
        // before and after each one.
        util::setCommonDBFlags(false, false);
        // The plain HTTP warning is given once only. Without this reset, the test that counts it
        // would depend on which tests ran before.
        resetPasswordWarningForTest();
        // Must be written before the application starts. Level 0 lets DEBUG lines through, which
        // the password test needs.
        kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\n");
        app = std::make_unique<KyApp>(0, 0);
        ASSERT_TRUE(app->InitInstance());
        requester = std::make_unique<ZubRequester>(app->getLogger());
        requester->setServerUrl(server.url(), "");
    }
    void TearDown() override { util::setCommonDBFlags(false, false); }

    // The name may hold subfolders, as in "DicomSave/def0.ini"; missing ones are created.
    void serve(const std::string& name, const std::string& text) {
        const std::string path = server.dataFolder() + "profiles/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        kytest::writeFile(path, text);
    }
    // Returns the raw text, comments included, which the "SECTION.key=value" form from
    // configParser does not show.
    std::string served(const std::string& name) const {
        return kytest::readFile(server.dataFolder() + "profiles/" + name);
    }
    // Four users, one of them "administrator", which a completed list leaves out and a bare list
    // keeps.
    void seedUsers() {
        server.seed("INSERT INTO UserInfo (User_ID, Password, User_Name) VALUES "
                    "('u1', 'pw1', 'User One'), ('stud', 'pw2', 'Student'), ('boss', 'pw3', 'Admin'),"
                    " ('administrator', 'pw4', 'Built-in')");
    }
    // The requests add up over the whole test and are not cleared by reading them, so an expected
    // list must name all of them from the start.
    std::vector<std::string> bodies() const { return kytest::requestBodies(server); }
    // Sets the fields directly, so the record does not count as modified until a setter such as
    // setPassword is called.
    static std::unique_ptr<LoginInfo> user(const std::string& id, std::int32_t role) {
        auto record = std::make_unique<LoginInfo>(nullptr, nullptr);
        record->userId = id;
        record->role = role;
        return record;
    }

    // Members are destroyed in reverse order: the requester, which was given the application's
    // logger, goes before the application, and the home folder goes last.
    AppHome home;
    kytest::ZubServerProcess server;
    std::unique_ptr<KyApp> app;
    std::unique_ptr<ZubRequester> requester;
};

} // namespace

// ---- user list and rights file ------------------------------------------------------------------

TEST_F(UserAdminTest, CompletesTheUsersFromTheRightsAndDefaultFiles) {
    seedUsers();
    // Each section is one right and each key a user id. u1 appears in none of them and so must end
    // up as a guest with default rights.
    serve("KyAuthorize.ini", "[Authorize]\nstud=student\nboss=admin\n[SENDTO]\nboss=PACS\n[UseStudyComment]\n"
                             "boss=true\n");
    serve("DicomSave/def0.ini",
          "[DICOMSAVE]\nDEFAULT_MODE=5\nUSE_MODE_BUTTON=true\nSKIP_CALC_CAPACITY=false\n");
    serve("DicomSave/def1.ini", "[DICOMSAVE]\nDEFAULT_MODE=7\n");
    serve("DicomSave/def3.ini", "[DICOMSAVE]\nDEFAULT_MODE=9\n"); // def2.ini is missing
    UserList list;
    ASSERT_TRUE(getUserInfo(requester.get(), list.records, false));
    // Four rows were seeded; "administrator" is dropped.
    ASSERT_EQ(list.records.size(), 3u);
    EXPECT_EQ(list.find("administrator"), nullptr);

    const LoginInfo& guest = *list.find("u1");
    EXPECT_EQ(guest.password, "pw1");
    EXPECT_EQ(guest.userName, "User One");
    EXPECT_EQ(guest.role, kRoleGuest);
    EXPECT_EQ(guest.rights, 0x30800u);
    EXPECT_EQ(guest.dicomSaveMode, 0);
    EXPECT_EQ(guest.sendTo, "");
    EXPECT_EQ(guest.report, "");
    EXPECT_TRUE(guest.useAntAutoSave);
    EXPECT_TRUE(guest.useSearch);
    EXPECT_FALSE(guest.useConfig || guest.useAnnotationSave || guest.useShutterSave ||
                 guest.enableExcludeSpecifiedStudies || guest.useStudyComment);
    EXPECT_FALSE(guest.modified);
    // The index is the number in the file name. def2.ini is missing, so its mode falls back to 2.
    EXPECT_EQ(guest.dicomSaveDefaultMode, (std::array<int, 4>{5, 7, 2, 9}));
    // Only def0.ini has the key. The others fall back to 0 here, and to 1 for the skip setting
    // below, where def0.ini says false.
    EXPECT_EQ(guest.dicomSaveUseModeButton, (std::array<int, 4>{1, 0, 0, 0}));
    EXPECT_EQ(guest.dicomSaveSkipCalcCapacity, (std::array<int, 4>{0, 1, 1, 1}));

    const LoginInfo& student = *list.find("stud");
    EXPECT_EQ(student.role, kRoleStudent);
    EXPECT_FALSE(student.useSearch);
    EXPECT_FALSE(student.useConfig);
    const LoginInfo& admin = *list.find("boss");
    EXPECT_EQ(admin.role, kRoleAdmin);
    EXPECT_TRUE(admin.useSearch);
    EXPECT_TRUE(admin.useConfig);
    EXPECT_TRUE(admin.useStudyComment);
    EXPECT_EQ(admin.sendTo, "PACS");

    // The order counts: the users, the four default files, then the rights file. The missing
    // def2.ini is still asked for and does not stop the ones after it.
    EXPECT_EQ(bodies(), (std::vector<std::string>{
                            wire("MfcISAPICommand=getUserInfo&USER=\r\n"),
                            wire("MfcISAPICommand=getProfile&TYPE=DicomSave&NAME=def0.ini\r\n"),
                            wire("MfcISAPICommand=getProfile&TYPE=DicomSave&NAME=def1.ini\r\n"),
                            wire("MfcISAPICommand=getProfile&TYPE=DicomSave&NAME=def2.ini\r\n"),
                            wire("MfcISAPICommand=getProfile&TYPE=DicomSave&NAME=def3.ini\r\n"),
                            wire("MfcISAPICommand=getProfile&NAME=KyAuthorize.ini\r\n"),
                        }));
}

// With the last argument true, only the user query is sent: roles stay unset, records are marked
// modified and no file is read. A null requester makes the call fail.
TEST_F(UserAdminTest, AListOnlyKeepsTheBareRecordsAndTheAdministrator) {
    seedUsers();
    UserList list;
    ASSERT_TRUE(getUserInfo(requester.get(), list.records, true));
    ASSERT_EQ(list.records.size(), 4u);
    EXPECT_NE(list.find("administrator"), nullptr);
    EXPECT_TRUE(list.find("u1")->modified);
    EXPECT_EQ(list.find("u1")->role, kRoleUnset);
    EXPECT_EQ(bodies().size(), 1u);
    EXPECT_FALSE(getUserInfo(nullptr, list.records, true));
}

// The reply's columns are read by position, so both sides must agree on which comes first. If only
// one side puts the name first, the password "pw1" lands in userName.
TEST_F(UserAdminTest, ColumnOrderFollowsTheCommonDatabaseMode) {
    seedUsers();
    struct Case {
        bool serverNameFirst;
        bool clientNameFirst;
        std::string name;
    };
    const Case cases[] = {
        {true, true, "User One"}, {false, false, "User One"}, {true, false, "pw1"}, {false, true, "pw1"}};
    for (const Case& c : cases) {
        // The same server handles all four cases, so it has to pick up the rewritten options with
        // each request. REPORTLOGIN=true is what makes it send the password first.
        kytest::writeFile(server.dataFolder() + "options.ini", c.serverNameFirst
                                                                   ? "USE_COMMONDB=true\n"
                                                                   : "USE_COMMONDB=true\nREPORTLOGIN=true\n");
        util::setCommonDBFlags(true, c.clientNameFirst);
        UserList list;
        ASSERT_TRUE(getUserInfo(requester.get(), list.records, true));
        // Prints both flags on a failure, so "10" means that only the server puts the name first.
        EXPECT_EQ(list.find("u1")->userName, c.name) << c.serverNameFirst << c.clientNameFirst;
    }
}

TEST_F(UserAdminTest, WithoutTheRightsFileTheListStaysBare) {
    seedUsers();
    UserList list;
    // With the server stopped even the first request, the user query, fails, so the call returns
    // false and adds no records.
    server.stop();
    EXPECT_FALSE(getUserInfo(requester.get(), list.records, false));
    EXPECT_TRUE(list.records.empty());
}

TEST_F(UserAdminTest, SavingTheRightsKeepsOtherSections) {
    // "gone" is a user no longer in the list. Its entries sit both in sections that are rebuilt
    // and in sections that must survive.
    serve("KyAuthorize.ini",
          "[Authorize]\ngone=admin\n[DicomSave]\ngone=mode3\n[SENDTO]\ngone=X\n[Custom]\nk=v\n");
    auto record = user("it's", kRoleStudent);
    record->rights = 0x1;
    record->dicomSaveMode = 0;
    record->useConfig = false;
    UserList empty;
    // An empty list still rewrites the file: Authorize and DicomSave lose their old entries, while
    // SENDTO and Custom stay as they were.
    ASSERT_TRUE(saveUserAuthorize(requester.get(), empty.records));
    EXPECT_EQ(kytest::configParser(server.dataFolder() + "profiles/KyAuthorize.ini"),
              "SENDTO.gone=X\nCustom.k=v\n");

    std::vector<LoginInfo*> list{record.get()};
    ASSERT_TRUE(saveUserAuthorize(requester.get(), list));
    const std::string saved = kytest::configParser(server.dataFolder() + "profiles/KyAuthorize.ini");
    // The quote in the id is written to the key unchanged; the doubling used for SQL does not
    // apply to this file.
    EXPECT_NE(saved.find("Authorize.it's=" + LoginInfo::formatAuthorize(kRoleStudent, 0x1) + "\n"),
              std::string::npos);
    // Mode 0 is stored as the word "choice", not as a number.
    EXPECT_NE(saved.find("DicomSave.it's=choice\n"), std::string::npos);
    EXPECT_NE(saved.find("SENDTO.gone=X\n"), std::string::npos);
    EXPECT_NE(saved.find("Custom.k=v\n"), std::string::npos);
    EXPECT_NE(saved.find("UseConfig.it's=false\n"), std::string::npos);
    // The test never sets this right, so "true" is the record's own default being written out.
    EXPECT_NE(saved.find("UseAntAutoSave.it's=true\n"), std::string::npos);
    EXPECT_EQ(saved.find("gone=admin"), std::string::npos);
    EXPECT_FALSE(saveUserAuthorize(nullptr, list));
}

TEST_F(UserAdminTest, WritesTheDicomSaveDefaults) {
    // An existing file with a comment and a foreign key shows that the upload changes the file
    // rather than replacing it.
    serve("DicomSave/def0.ini", "; kept\n[DICOMSAVE]\nOTHER=1\n");
    auto record = user("u1", kRoleAdmin);
    record->dicomSaveDefaultMode = {4, 3, 2, 1};
    record->dicomSaveUseModeButton = {1, 0, 1, 0};
    record->dicomSaveSkipCalcCapacity = {0, 1, 0, 1};
    ASSERT_TRUE(record->putDicomSaveSettings(app->getLogger(), requester.get()));
    // Index 0 of each array goes to def0.ini: mode 4, 1 written as true and 0 as false. New keys
    // follow the existing one.
    EXPECT_EQ(kytest::configParser(server.dataFolder() + "profiles/DicomSave/def0.ini"),
              "DICOMSAVE.OTHER=1\nDICOMSAVE.DEFAULT_MODE=4\nDICOMSAVE.USE_MODE_BUTTON=true\n"
              "DICOMSAVE.SKIP_CALC_CAPACITY=false\n");
    EXPECT_NE(served("DicomSave/def0.ini").find("; kept"), std::string::npos);
    // def3.ini did not exist before, so saving must also create it, here with mode 1 from index 3.
    EXPECT_NE(served("DicomSave/def3.ini").find("DEFAULT_MODE=1"), std::string::npos);
}

// ---- user edits ---------------------------------------------------------------------------------

TEST_F(UserAdminTest, SavesAndDeletesUsersWithQuotesDoubledThenEncoded) {
    auto record = user("o'neil", kRoleGeneral);
    // An unmodified record counts as success.
    EXPECT_TRUE(record->editUserInfo(app->getLogger(), requester.get(), "boss"));
    EXPECT_TRUE(bodies().empty()); // not modified: nothing sent
    record->setUserName("Ann O'Neil & co");
    record->setPassword("p&ss'w");
    // Now that the setters have marked the record as modified, a null requester is a failure.
    EXPECT_FALSE(record->editUserInfo(app->getLogger(), nullptr, "boss"));
    ASSERT_TRUE(record->editUserInfo(app->getLogger(), requester.get(), "boss"));
    // A successful save does not clear the flag. The edit in common database mode below relies on
    // this; otherwise it would send nothing.
    EXPECT_TRUE(record->modified);
    util::setCommonDBFlags(true, false);
    ASSERT_TRUE(record->editUserInfo(app->getLogger(), requester.get(), "b'oss"));
    ASSERT_TRUE(deleteUserInfo(app->getLogger(), requester.get(), "o'neil", "b'oss"));
    util::setCommonDBFlags(false, false);
    ASSERT_TRUE(deleteUserInfo(app->getLogger(), requester.get(), "o'neil", "boss"));
    // Quotes are doubled before encoding: o'neil becomes o''neil, then o%27%27neil. The other way
    // round, there would be no quote left to double. Common mode uses another command and other
    // SQL files, puts the password before the name and adds the editor's id, which plain mode does
    // not send.
    EXPECT_EQ(bodies(),
              (std::vector<std::string>{
                  wire("MfcISAPICommand=sqlminus&file=userInfoEdit.sql&id=o%27%27neil"
                       "&name=Ann+O%27%27Neil+%26+co&pass=p%26ss%27%27w\r\n"),
                  wire("MfcISAPICommand=sqlminus_common&file=userInfoEditCommon.sql&id=o%27%27neil"
                       "&pass=p%26ss%27%27w&name=Ann+O%27%27Neil+%26+co&createid=b%27%27oss"
                       "&updateid=b%27%27oss\r\n"),
                  wire("MfcISAPICommand=sqlminus_common&file=userInfoDeleteCommon.sql&id=o%27%27neil"
                       "&updateid=b%27%27oss\r\n"),
                  wire("MfcISAPICommand=sqlminus&file=userInfoDelete.sql&id=o%27%27neil\r\n"),
              }));
}

// Checks the round trip: the doubled quotes must collapse to one in the database, or the lookup by
// "o'neil" would find nothing. The null logger shows that logging is optional for these calls.
TEST_F(UserAdminTest, TheServerStoresTheValuesTheQuotesMeant) {
    auto record = user("o'neil", kRoleGeneral);
    record->setUserName("Ann O'Neil");
    record->setPassword("x");
    ASSERT_TRUE(record->editUserInfo(nullptr, requester.get(), "boss"));
    UserList list;
    ASSERT_TRUE(getUserInfo(requester.get(), list.records, true));
    ASSERT_NE(list.find("o'neil"), nullptr);
    EXPECT_EQ(list.find("o'neil")->userName, "Ann O'Neil");
    ASSERT_TRUE(deleteUserInfo(nullptr, requester.get(), "o'neil", "boss"));
    // A new list is used so that records from the first query cannot hide the result. No users
    // were seeded, so deleting the only one must leave it empty.
    UserList after;
    ASSERT_TRUE(getUserInfo(requester.get(), after.records, true));
    EXPECT_TRUE(after.records.empty());
}

TEST_F(UserAdminTest, EditFailuresAreLoggedAndReported) {
    auto record = user("u1", kRoleGeneral);
    // Marks the record as modified. Without this the edit would succeed without a request and
    // never notice the stopped server.
    record->setPassword("x");
    server.stop();
    EXPECT_FALSE(record->editUserInfo(app->getLogger(), requester.get(), "boss"));
    EXPECT_FALSE(deleteUserInfo(app->getLogger(), requester.get(), "u1", "boss"));
    const std::string log = home.logText();
    EXPECT_NE(log.find("failed to update user information\r\n"), std::string::npos);
    EXPECT_NE(log.find("failed to delete user information\r\n"), std::string::npos);
}

TEST_F(UserAdminTest, EncryptsOnlyForTolvarn) {
    std::string result = "unchanged";
    // The type is compared with case: "tolvarn" is not a match, so the password is copied to the
    // result as it is and no request is sent.
    ASSERT_TRUE(getEncryptedPassword(app->getLogger(), requester.get(), "s@cret pw", "tolvarn", result));
    EXPECT_EQ(result, "s@cret pw");
    EXPECT_TRUE(bodies().empty());
    ASSERT_TRUE(getEncryptedPassword(app->getLogger(), requester.get(), "s@cret pw", "TOLVARN", result));
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(result.rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(result.find("s@cret"), std::string::npos);
    // One body in all, since the first call sent nothing. The space is sent as "+", while "@"
    // stays unencoded.
    EXPECT_EQ(bodies(),
              std::vector<std::string>{
                  wire("MfcISAPICommand=getEncryption&PASSWD=s@cret+pw&CONTEXT=PLAIN&TYPE=TOLVARN\r\n")});
    result = "kept";
    // An empty password is refused for this type even while the server is running.
    EXPECT_FALSE(getEncryptedPassword(app->getLogger(), requester.get(), "", "TOLVARN", result));
    server.stop();
    result = "kept";
    EXPECT_FALSE(getEncryptedPassword(app->getLogger(), requester.get(), "x", "TOLVARN", result));
    // When the request fails, the caller's old value must stay untouched.
    EXPECT_EQ(result, "kept");
    EXPECT_NE(home.logText().find("getEncryption error["), std::string::npos);
}

TEST_F(UserAdminTest, PasswordsNeverReachTheLogAndPlainHttpIsWarnedOnce) {
    auto record = user("u1", kRoleGeneral);
    record->setPassword("Sup3rSecretPw");
    ASSERT_TRUE(record->editUserInfo(app->getLogger(), requester.get(), "boss"));
    std::string result;
    ASSERT_TRUE(getEncryptedPassword(app->getLogger(), requester.get(), "Sup3rSecretPw", "TOLVARN", result));
    const std::string log = home.logText();
    // Without this check the next one would prove little: a log with no DEBUG lines would not hold
    // the password either.
    EXPECT_NE(log.find("PARAMETER : file=userInfoEdit.sql"), std::string::npos); // DEBUG lines are written
    EXPECT_EQ(log.find("Sup3rSecretPw"), std::string::npos);
    std::size_t warnings = 0;
    // Two requests above carried a password over plain HTTP, yet the warning must appear once. The
    // search goes on one character after each hit.
    for (std::size_t at = log.find("over plain HTTP"); at != std::string::npos;
         at = log.find("over plain HTTP", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u);
}

// ---- settings segments --------------------------------------------------------------------------

TEST_F(UserAdminTest, RecordsWithoutAUserGetNoSettings) {
    // Neither role stands for a real user, so the call gives nullptr before any request is sent.
    for (const std::int32_t role : {kRoleUnset, kRoleAnonymous}) {
        auto record = user("u1", role);
        EXPECT_EQ(record->getUserSettings(nullptr, requester.get(), "FindUser", "S1", ""), nullptr);
    }
    EXPECT_EQ(user("u1", kRoleGuest)->getUserSettings(nullptr, nullptr, "FindUser", "S1", ""), nullptr);
    EXPECT_TRUE(bodies().empty());
}

TEST_F(UserAdminTest, AGuestReadsButNeverUploads) {
    serve("FindUser/S1/KyUserDefault.ini", "[A]\nK=default\n");
    auto guest = user("g1", kRoleGuest);
    auto store = guest->getUserSettings(nullptr, requester.get(), "FindUser", "S1", "");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->getString("A", "K", ""), "default");
    EXPECT_FALSE(guest->putUserSettings(nullptr, requester.get(), store.get(), "FindUser", "S1", ""));
    // A guest asks for its own g1.ini and names the default file as the fallback, which is what
    // arrives here. No third request follows, so the upload was refused on the client.
    EXPECT_EQ(bodies(), (std::vector<std::string>{
                            wire("MfcISAPICommand=getProfile&TYPE=FindUser&SEGMENT=S1&NAME=g1.ini"
                                 "&DEF=KyUserDefault.ini\r\n"),
                            wire("MfcISAPICommand=getProfile&NAME=FindUserAll.ini\r\n"),
                        }));
}

// This role works on the shared default file itself, so its request names that file directly and
// has no DEF fallback.
TEST_F(UserAdminTest, RoleSixReadsAndWritesTheDefaultFile) {
    serve("FindUser/S1/KyUserDefault.ini", "[A]\nK=default\n");
    auto record = user("eng", kRoleDefaultFile);
    auto store = record->getUserSettings(nullptr, requester.get(), "FindUser", "S1", "");
    ASSERT_NE(store, nullptr);
    store->setString("A", "K", "changed");
    ASSERT_TRUE(record->putUserSettings(nullptr, requester.get(), store.get(), "FindUser", "S1", ""));
    EXPECT_EQ(kytest::configParser(server.dataFolder() + "profiles/FindUser/S1/KyUserDefault.ini"),
              "A.K=changed\n");
    const std::vector<std::string> sent = bodies();
    // The three are the default file, FindUserAll.ini and the upload.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0],
              wire("MfcISAPICommand=getProfile&TYPE=FindUser&SEGMENT=S1&NAME=KyUserDefault.ini\r\n"));
    // Only the start is compared, because the file's contents follow after "&data=".
    EXPECT_EQ(
        sent[2].rfind("MfcISAPICommand=putProfile&TYPE=FindUser&SEGMENT=S1&NAME=KyUserDefault.ini&last=1"
                      "&data=",
                      0),
        0u);
}

// "mente" acts as a version number. The all-users file has 3 and the user's file 2, so its values
// are laid over the user's: K becomes "all", MINE survives and the store takes over 3.
TEST_F(UserAdminTest, ANewerAllFileIsLaidOverOnce) {
    serve("FindUser/S1/u1.ini", "[file]\nmente=2\n[A]\nK=user\nMINE=1\n");
    serve("FindUserAll.ini", "[file]\nmente=3\n[A]\nK=all\n");
    auto record = user("u1", kRoleGeneral);
    auto store = record->getUserSettings(nullptr, requester.get(), "FindUser", "S1", "");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->getString("A", "K", ""), "all");
    EXPECT_EQ(store->getString("A", "MINE", ""), "1");
    EXPECT_EQ(store->getInt("file", "mente", 0), 3);
    store->setString("A", "K", "user again");
    // The upload stores mente=3 with the user's new value. On the next read 3 is not newer than 3,
    // so "user again" is kept; without the stored number the all-users file would win each time.
    ASSERT_TRUE(record->putUserSettings(nullptr, requester.get(), store.get(), "FindUser", "S1", ""));
    auto second = record->getUserSettings(nullptr, requester.get(), "FindUser", "S1", "");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getString("A", "K", ""), "user again");
}

TEST_F(UserAdminTest, SettingsFailuresAreLogged) {
    auto record = user("u1", kRoleGeneral);
    IniFileManager store;
    store.setNoSaveOnDestroy();
    store.setString("A", "K", "v");
    // Both directions must now fail: reading gives nullptr, uploading gives false, and each logs a
    // line naming the user.
    server.stop();
    EXPECT_EQ(record->getUserSettings(app->getLogger(), requester.get(), "FindUser", "S1", ""), nullptr);
    EXPECT_FALSE(record->putUserSettings(app->getLogger(), requester.get(), &store, "FindUser", "S1", ""));
    const std::string log = home.logText();
    EXPECT_NE(log.find("failed to get user information (user=u1)\r\n"), std::string::npos);
    EXPECT_NE(log.find("failed to upload user information (user=u1)\r\n"), std::string::npos);
}
