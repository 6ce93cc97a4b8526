// The login record: Authorize texts, DICOM-save modes, the default user ID and the instance hash.

#include "appbase/LoginInfo.h"
#include "appbase/KyApp.h"
#include "core/messages/Language.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The role and rights are the values expected after the text has been parsed.
struct ParseCase {
    const char* text;
    std::int32_t role;
    std::uint32_t rights;
};

struct FormatCase {
    std::int32_t role;
    std::uint32_t rights;
    const char* text;
};

} // namespace

TEST(LoginInfoTest, ParsesAuthorizeTexts) {
    // Rights start at 0x30800, and nopreset, hideMenu and fixedBar each clear one of those bits,
    // so naming all three leaves 0. Other keys add bits: "image,unknown,dicom" gives 0x30800 |
    // 0x3, the unknown word being skipped. Role words must match exactly, so "Admin" and " admin"
    // fall back to role 1. Of two role words the later one wins: "general,student" gives 2.
    const ParseCase cases[] = {
        {"admin,image,info,nopreset", 4, 0x1 | 0x1f0 | 0x30000},
        {"Admin", 1, 0x30800},
        {" admin", 1, 0x30800},
        {"", 1, 0x30800},
        {",,", 1, 0x30800},
        {"general,student", 2, 0x30800},
        {"engineer,hideMenu,fixedBar,nopreset", 5, 0},
        {"guest,view_inspection,non_list_output,senddicom", 1, 0x30800 | 0x10000000 | 0x80000000 | 0x2000000},
        {"image,unknown,dicom", 1, 0x30800 | 0x3},
    };
    for (const ParseCase& c : cases) {
        // Values that no case expects show that both outputs are overwritten, even for an empty
        // text.
        std::int32_t role = -7;
        std::uint32_t rights = 0xdead;
        LoginInfo::parseAuthorize(c.text, role, rights);
        EXPECT_EQ(role, c.role) << c.text;
        EXPECT_EQ(rights, c.rights) << c.text;
    }
}

TEST(LoginInfoTest, AdministratorRoleNameFollowsTheLanguageSwitch) {
    // The name is looked up on each call, so a caller should not keep it across a language switch.
    util::setLanguage("ja");
    EXPECT_EQ(LoginInfo::administratorRoleName(), "\xE7\xAE\xA1\xE7\x90\x86\xE8\x80\x85"); // 管理者
    util::setLanguage("en");
    EXPECT_EQ(LoginInfo::administratorRoleName(), "Administrator");
}

TEST(LoginInfoTest, FormatsAuthorizeTexts) {
    // The inverse keys are written for bits that are missing: rights 0 give all three, while
    // 0x30800 gives none. Roles 0, 6 and -1 have no word, so the text then holds rights only. Bit
    // 0x4 has no key and leaves no trace.
    const FormatCase cases[] = {
        {4, 0x30800, "admin"},
        {0, 0, "nopreset,hideMenu,fixedBar"},
        {1, 0x30801, "guest,image"},
        {6, 0x30800, ""},
        {3, 0x30800 | 0x4, "general"},
        {2, 0x30800 | 0x1f0, "student,wwwl,resrs,offset,spacing,edit"},
        // "senddicom" follows the inverse keys and "view_inspection" comes last.
        {5, 0x2000000 | 0x10000000 | 0x8000000 | 0x30800,
         "engineer,priority_local_ini,senddicom,view_inspection"},
        {-1, 0x30800 | 0x20000000 | 0x40000000 | 0x80000000, "off_senddicom,on_senddicom,non_list_output"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(LoginInfo::formatAuthorize(c.role, c.rights), c.text) << c.role << " " << c.rights;
    }
}

TEST(LoginInfoTest, AuthorizeTextsReadBackWithoutTheKeylessBit) {
    // The full mask comes back as 0xfffffffb, which shows that every bit except 0x4 has a key in
    // both directions.
    const std::uint32_t masks[] = {0xffffffff, 0x4, 0x30804, 0x12345678, 0};
    for (std::uint32_t mask : masks) {
        for (std::int32_t role = 1; role <= 5; ++role) {
            std::int32_t readRole = 0;
            std::uint32_t readRights = 0;
            LoginInfo::parseAuthorize(LoginInfo::formatAuthorize(role, mask), readRole, readRights);
            EXPECT_EQ(readRole, role);
            EXPECT_EQ(readRights, mask & ~0x4u) << std::hex << mask;
        }
    }
    std::int32_t role = 0;
    std::uint32_t rights = 0;
    // Role 6 with the default rights is written as an empty text, which reads back as role 1, so
    // an unknown role does not survive the round trip.
    LoginInfo::parseAuthorize(LoginInfo::formatAuthorize(6, 0x30800), role, rights);
    EXPECT_EQ(role, 1);
}

TEST(LoginInfoTest, ConvertsDicomSaveModes) {
    // The number is one above the mode in the text, so 16 gives "mode15"; 0 and 17 are the two
    // words, and numbers outside 0 to 17 give an empty text.
    const std::pair<int, const char*> modes[] = {
        {0, "choice"}, {1, "mode0"}, {16, "mode15"}, {17, "advanced"}, {18, ""}, {-1, ""}, {7, "mode6"}};
    for (const auto& [number, text] : modes) {
        EXPECT_EQ(LoginInfo::formatDicomSaveMode(number), text) << number;
    }
    // Only the exact spellings are read. "mode16", "Mode1" and "mode01" all fall back to 0, the
    // same value as "choice".
    const std::pair<const char*, int> texts[] = {{"choice", 0},  {"", 0},       {"mode0", 1},
                                                 {"mode15", 16}, {"mode16", 0}, {"advanced", 17},
                                                 {"Mode1", 0},   {"mode01", 0}};
    for (const auto& [text, number] : texts) {
        EXPECT_EQ(LoginInfo::parseDicomSaveMode(text), number) << text;
    }
}

TEST(LoginInfoTest, StartsEmptyAndTracksChangesOfPasswordAndName) {
    LoginInfo login(nullptr, nullptr);
    EXPECT_EQ(login.role, -1);
    EXPECT_TRUE(login.useSearch);
    EXPECT_TRUE(login.useConfig);
    EXPECT_TRUE(login.useAntAutoSave);
    EXPECT_TRUE(login.instanceHash.empty());
    // The argument decides whether an empty user ID is replaced by "dlluser" or returned as it is.
    EXPECT_EQ(login.getUserID(true), "dlluser");
    EXPECT_EQ(login.getUserID(false), "");

    login.setUserID("u1");
    login.setRights(3, 0x1);
    login.setSegment("WARD");
    login.setReport(nullptr);
    // User ID, rights, segment and report leave the flag alone; only the password and the name set
    // it below.
    EXPECT_FALSE(login.modified);
    EXPECT_EQ(login.getUserID(true), "u1");
    login.setPassword("pw");
    EXPECT_TRUE(login.modified);
    // The flag is cleared so that the next check can be credited to the name alone. A null name is
    // stored as an empty one.
    login.setModified(false);
    login.setUserName(nullptr);
    EXPECT_TRUE(login.modified);
    EXPECT_EQ(login.userName, "");

    login.setDicomSaveDefaultMode(3, 9);
    // There are four modes, 0 to 3, so indexes 4 and -1 must be ignored without writing outside
    // the arrays.
    login.setDicomSaveDefaultMode(4, 9);
    login.setDicomSaveUseModeButton(-1, 1);
    EXPECT_EQ(login.dicomSaveDefaultMode[3], 9);
    EXPECT_EQ(login.dicomSaveUseModeButton, (std::array<int, 4>{}));
}

TEST(LoginInfoTest, HashesTheInstanceNameWhenMade) {
    kytest::TempDir home;
    kytest::ScopedEnv kyHome("KY_HOME", home.path());
    kytest::ScopedEnv data("XDG_DATA_HOME", home.path());
    kytest::writeFile(home.file("KyLocal.ini"), "[GENERAL]\nINSTANCE=WARD2\n");

    KyApp app(1, 1);
    // Before InitInstance there is no instance name to hash. The digest is taken once, in the
    // constructor, so this record stays without one even after the start.
    LoginInfo early(&app, nullptr);
    EXPECT_TRUE(early.instanceHash.empty());
    ASSERT_TRUE(app.InitInstance());
    LoginInfo late(&app, nullptr);
    LoginInfo again(&app, nullptr);
    // Python computes the digest independently; its input is the INSTANCE value with the edition
    // letter, "WARD2L".
    const kytest::RunResult python =
        kytest::runPython("import hashlib;print(hashlib.md5(b'WARD2L').hexdigest(), end='')");
    EXPECT_EQ(late.instanceHash, python.out);
    EXPECT_EQ(late.instanceHash, "4047623a42ef1e352e6da8e2a04ed764");
    EXPECT_EQ(again.instanceHash, late.instanceHash);
    EXPECT_TRUE(early.instanceHash.empty());
}
