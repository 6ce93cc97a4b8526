// The shared login record between the programs of the family, read back by Python's struct
// from the block files and exchanged with a stand-in program.

#include "appbase/KyApp.h"
#include "appbase/LoginInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Block name that an application with an empty instance uses beside the record itself.
// writeAnonymousLite creates this second block, and isProcessGoingToExit reads the exit flag from
// it.
constexpr const char* kLiteHashL = "d20caec3b48a1eef164cb4ca81ba2587"; // md5("L")

/// A stand-alone light application with the given instance in its settings.
class SharedRecordTest : public testing::Test {
protected:
    // Runs before startApp because InitInstance needs the settings in place. A test that changes
    // instance has to call it again, since the file was already written with the empty name.
    void SetUp() override {
        kytest::writeFile(home.file("KyLocal.ini"), "[GENERAL]\nINSTANCE=" + instance + "\n");
    }
    std::unique_ptr<KyApp> startApp() {
        auto app = std::make_unique<KyApp>(1, 1);
        EXPECT_TRUE(app->InitInstance());
        return app;
    }
    std::string blockPath(const std::string& name) const { return runtime.path() + "ky/map/" + name; }
    /// Python's reading of a block: size, mode and the fields at their offsets.
    std::string describe(const std::string& name) const {
        // The fields are role at 0, texts at 4, 37 and 78, tick and rights at 208 and 212, segment
        // at 216, exit flag at 729 and report at 730. The tick varies from run to run, so it is
        // read but not printed. After the known fields are blanked, just bytes 207, 729 and 859
        // remain for the zeros check, so a raised exit flag also prints garbage.
        return kytest::runPython(R"(
import os, struct, sys
path = sys.argv[1] if len(sys.argv) > 1 else ")" +
                                 blockPath(name) + R"("
b = open(path, 'rb').read()
role, = struct.unpack_from('<i', b, 0)
tick, rights = struct.unpack_from('<II', b, 208)
def text(off, size):
    return b[off:off + size].split(b'\0')[0].decode('utf-8')
rest = bytearray(b)
for off, size in ((4, 33), (37, 41), (78, 129), (216, 513), (730, 129)):
    rest[off:off + size] = b'\0' * size
rest[0:4] = b'\0' * 4
rest[208:216] = b'\0' * 8
print(len(b), oct(os.stat(path).st_mode & 0o777), role, hex(rights), b[729],
      repr(text(4, 33)), repr(text(37, 41)), repr(text(78, 129)), repr(text(216, 513)), repr(text(730, 129)),
      'zeros' if not any(rest) else 'garbage', end='')
)")
            .out;
    }

    kytest::RuntimeDir runtime;
    // Declared before the two environment overrides because their initializers call home.path(),
    // and members are built in declaration order.
    kytest::TempDir home;
    kytest::ScopedEnv kyHome{"KY_HOME", home.path()};
    kytest::ScopedEnv data{"XDG_DATA_HOME", home.path()};
    std::string instance;
};

} // namespace

TEST_F(SharedRecordTest, PublishesAnAnonymousLightRecord) {
    auto app = startApp();
    LoginInfo* login = app->getLoginInfo();
    // These values must not reach the block. The anonymous write publishes empty texts and also
    // resets the login object, as the last two checks show.
    login->setUserID("someone");
    login->setPassword("secret");
    ASSERT_TRUE(login->writeAnonymousLite(nullptr, 0x30800));
    EXPECT_EQ(describe(LoginInfo::kLiteRecordName), "860 0o600 0 0x30800 0 '' '' '' '' '' zeros");
    // The second block carries no rights: 0x30800 goes into the record alone.
    EXPECT_EQ(describe(kLiteHashL), "860 0o600 0 0x0 0 '' '' '' '' '' zeros");
    EXPECT_EQ(login->role, 0);
    EXPECT_EQ(login->userId, "");
}

TEST_F(SharedRecordTest, ASiblingReadsThePublishedRecords) {
    auto app = startApp();
    LoginInfo* login = app->getLoginInfo();
    ASSERT_TRUE(login->writeAnonymousClient(nullptr, 0));
    ASSERT_TRUE(login->writeAnonymousLite(nullptr, 0x30303));
    kytest::TempDir dir;
    // The byte counts decide how much the sibling logs. 4 bytes cover just the role, and 216 bytes
    // end right after the rights at 212 to 215.
    kytest::StandIn sibling(dir,
                            R"({"readSharedMemory": [{"name": "KyClient_LoginUser_Information", "bytes": 4},
                                     {"name": "KyLite_LoginUser_Information", "bytes": 216}]})");
    // Both records stay published: role 0, and the light record's rights at offset 212.
    EXPECT_TRUE(sibling.waitForLog(
        {R"("name":"KyClient_LoginUser_Information")", R"("size":860)", R"("hex":"00000000")"}));
    // 0x30303 is stored little-endian as 03 03 03 00, and the closing quote in the pattern pins
    // those bytes to the end of the dump.
    EXPECT_TRUE(
        sibling.waitForLog({R"("name":"KyLite_LoginUser_Information")", R"("size":860)", "03030300\""}));
}

TEST_F(SharedRecordTest, KeepsThePasswordOutOfThePublishedRecord) {
    LoginInfo login(nullptr, nullptr);
    login.setUserID("u");
    login.setPassword("secret");
    login.setUserName("name");
    login.setSegment("WARD");
    login.setReport("rep");
    login.setRights(3, 0x1234);
    ASSERT_TRUE(login.writeSharedMem(nullptr, LoginInfo::kClientRecordName));
    EXPECT_EQ(describe(LoginInfo::kClientRecordName),
              "860 0o600 3 0x1234 0 'u' 'name' '' 'WARD' 'rep' zeros");
    // The raw file is searched as well, because describe stops each text at its first zero byte
    // and would miss a password left behind a terminator.
    EXPECT_FALSE(kytest::readFile(blockPath(LoginInfo::kClientRecordName)).find("secret") !=
                 std::string::npos);
}

TEST_F(SharedRecordTest, CutsLongTextsAtWholeCharacters) {
    LoginInfo login(nullptr, nullptr);
    // 32 characters are the longest user ID that still leaves room for the terminating zero in its
    // 33 bytes.
    login.setUserID(std::string(32, 'a').c_str());
    // 13 three-byte characters are 39 bytes; one more would not fit in 40.
    std::string name;
    for (int i = 0; i < 14; ++i) {
        name += "山";
    }
    login.setUserName(name.c_str());
    // The segment field has 513 bytes, so 600 characters are cut to 512 and a zero.
    login.setSegment(std::string(600, 's').c_str());
    // 127 bytes plus the two-byte letter make 129, one more than the 128 that fit before the zero.
    // The whole letter is dropped, so no half character is left at byte 128.
    login.setReport((std::string(127, 'r') + "é").c_str());
    ASSERT_TRUE(login.writeSharedMem(nullptr, LoginInfo::kClientRecordName));
    std::string expectedName;
    for (int i = 0; i < 13; ++i) {
        expectedName += "山";
    }
    // The role was never set here, and an untouched login publishes -1 with rights 0.
    EXPECT_EQ(describe(LoginInfo::kClientRecordName), "860 0o600 -1 0x0 0 '" + std::string(32, 'a') + "' '" +
                                                          expectedName + "' '' '" + std::string(512, 's') +
                                                          "' '" + std::string(127, 'r') + "' zeros");

    LoginInfo reader(nullptr, nullptr);
    ASSERT_TRUE(reader.openClientSharedMem());
    EXPECT_EQ(reader.userId, std::string(32, 'a'));
    EXPECT_EQ(reader.userName, expectedName);
    EXPECT_EQ(reader.segment.size(), 512u);
}

TEST_F(SharedRecordTest, ReadsAnAnonymousClientRecordBack) {
    LoginInfo writer(nullptr, nullptr);
    ASSERT_TRUE(writer.writeAnonymousClient(nullptr, 0));
    LoginInfo reader(nullptr, nullptr);
    // Set beforehand to show that reading a record also resets settings the block does not hold:
    // both are back at their defaults below.
    reader.setSendTo("x");
    reader.setDicomSaveMode(5);
    ASSERT_TRUE(reader.openClientSharedMem());
    EXPECT_EQ(reader.role, 0);
    EXPECT_EQ(reader.rights, 0u);
    EXPECT_EQ(reader.userId, "");
    // The tick makes the round trip through the block, which ties the record read to this very
    // write.
    EXPECT_EQ(reader.writeTick, writer.writeTick);
    EXPECT_FALSE(reader.useSearch);
    EXPECT_FALSE(reader.useConfig);
    EXPECT_TRUE(reader.useAntAutoSave);
    EXPECT_EQ(reader.sendTo, "");
    EXPECT_EQ(reader.dicomSaveMode, 0);
    // A name without a block makes the open fail instead of yielding an empty record.
    EXPECT_FALSE(LoginInfo(nullptr, nullptr).openSharedMem("nobody publishes this"));
}

TEST_F(SharedRecordTest, ReadsASiblingRecordWithAUserAndAPassword) {
    // A sibling writes user "dr", name "Yamada", password "pw", role 4, rights 0x31 and segment "S".
    std::string bytes(860, '\0');
    // Replaces as many bytes as the text has, so the block keeps its 860 bytes and the untouched
    // ones stay zero.
    auto put = [&](std::size_t offset, const std::string& text) { bytes.replace(offset, text.size(), text); };
    // The explicit length is needed: built from the literal alone, the string would end at its
    // first zero byte and hold one byte instead of four.
    put(0, std::string("\x04\0\0\0", 4));
    put(4, "dr");
    put(37, "Yamada");
    put(78, "pw");
    put(212, std::string("\x31\0\0\0", 4));
    put(216, "S");
    kytest::TempDir dir;
    kytest::StandIn sibling(
        dir, R"({"sharedMemory": [{"name": "KyClient_LoginUser_Information", "size": 860, "hex": ")" +
                 kytest::toHex(bytes) + R"("}]})");
    LoginInfo reader(nullptr, nullptr);
    ASSERT_TRUE(reader.openClientSharedMem());
    EXPECT_EQ(reader.role, 4);
    EXPECT_EQ(reader.userId, "dr");
    EXPECT_EQ(reader.userName, "Yamada");
    // A password in a sibling's record is read, although writeSharedMem leaves that field empty in
    // its own.
    EXPECT_EQ(reader.password, "pw");
    EXPECT_EQ(reader.rights, 0x31u);
    EXPECT_EQ(reader.getSegment(), "S");
}

TEST_F(SharedRecordTest, ReadsShortAndUnterminatedBlocksWithinTheirFields) {
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t size;
        std::string userId, userName, segment, report;
        std::int32_t role;
        std::uint32_t rights;
    };
    const std::string full(860, 'x');
    // Without a terminator a text ends at its field's full width, such as 33 bytes for the user
    // ID. In the 50-byte block the user name starts at 37, which leaves 13 bytes. In the 2-byte
    // block the missing high bytes of the role count as zero, giving 0x7a7a.
    const Case cases[] = {
        {"no zero byte anywhere", full, 860, std::string(33, 'x'), std::string(41, 'x'),
         std::string(513, 'x'), std::string(129, 'x'), 0x78787878, 0x78787878},
        {"block ends inside the user name", std::string(50, 'y'), 50, std::string(33, 'y'),
         std::string(13, 'y'), "", "", 0x79797979, 0},
        {"block of 2 bytes", "zz", 2, "", "", "", "", 0x7a7a, 0},
    };
    for (const Case& c : cases) {
        kytest::TempDir dir;
        kytest::StandIn sibling(
            dir, R"({"sharedMemory": [{"name": "KyClient_LoginUser_Information", "size": )" +
                     std::to_string(c.size) + R"(, "hex": ")" + kytest::toHex(c.bytes) + R"("}]})");
        LoginInfo reader(nullptr, nullptr);
        ASSERT_TRUE(reader.openClientSharedMem()) << c.what;
        EXPECT_EQ(reader.userId, c.userId) << c.what;
        EXPECT_EQ(reader.userName, c.userName) << c.what;
        EXPECT_EQ(reader.segment, c.segment) << c.what;
        EXPECT_EQ(reader.report, c.report) << c.what;
        EXPECT_EQ(reader.role, c.role) << c.what;
        EXPECT_EQ(reader.rights, c.rights) << c.what;
        // The exit flag lies past a short block: the publisher counts as running.
        EXPECT_EQ(LoginInfo(nullptr, nullptr).isClientGoingToExit(), c.size > 729 && c.bytes[729] != 0)
            << c.what;
        // Raising the flag must fail when byte 729 lies outside the block. For the full block
        // either result is accepted.
        EXPECT_FALSE(LoginInfo(nullptr, nullptr).setClientExit() && c.size <= 729) << c.what;
    }
}

TEST_F(SharedRecordTest, CountsAMissingOrDeadPublisherAsExiting) {
    auto app = startApp();
    EXPECT_TRUE(LoginInfo(app.get(), nullptr).isProcessGoingToExit());
    EXPECT_TRUE(LoginInfo(nullptr, nullptr).isProcessGoingToExit());
    // There is no block whose flag could be raised, so the call reports failure.
    EXPECT_FALSE(LoginInfo(nullptr, nullptr).setLiteExit());

    kytest::TempDir dir;
    auto publisher =
        std::make_unique<kytest::StandIn>(dir, std::string(R"({"sharedMemory": [{"name": ")") + kLiteHashL +
                                                   R"(", "size": 860, "hex": "00"}]})");
    // The block exists, its flag is down and its publisher is alive, so the publisher counts as
    // running.
    EXPECT_FALSE(LoginInfo(app.get(), nullptr).isProcessGoingToExit());
    // Nobody raises the flag here: the end of the publishing process alone turns the answer.
    publisher->kill();
    EXPECT_TRUE(LoginInfo(app.get(), nullptr).isProcessGoingToExit());
}

TEST_F(SharedRecordTest, RaisesTheExitFlagOfItsOwnInstanceOnly) {
    instance = "WARD2";
    // Writes the settings again with the new instance name, which startApp then picks up.
    SetUp();
    auto app = startApp();
    ASSERT_TRUE(app->getLoginInfo()->writeAnonymousClient(nullptr, 0));
    // A second instance of another name publishes under the same record name.
    kytest::TempDir dir;
    kytest::StandIn other(dir, std::string(R"({"sharedMemory": [{"name": ")") + kLiteHashL +
                                   R"(", "size": 860, "hex": "00"}]})");

    // A second login object of the same application finds the same block, so the flag can be
    // raised without the object that published it.
    LoginInfo temporary(app.get(), nullptr);
    EXPECT_FALSE(temporary.isClientGoingToExit());
    EXPECT_TRUE(temporary.setClientExit());
    EXPECT_TRUE(LoginInfo(app.get(), nullptr).isClientGoingToExit());
    // The first 20 characters end after the empty user ID. The rest is left out because a raised
    // flag at byte 729 makes describe end in garbage.
    EXPECT_EQ(describe("4047623a42ef1e352e6da8e2a04ed764").substr(0, 20), "860 0o600 0 0x0 1 ''");
    // The record itself and the other instance's flag stay down.
    EXPECT_EQ(describe(LoginInfo::kClientRecordName).substr(0, 20), "860 0o600 0 0x0 0 ''");
    EXPECT_EQ(describe(kLiteHashL).substr(0, 18), "860 0o600 0 0x0 0 ");
    EXPECT_TRUE(LoginInfo(nullptr, nullptr).openClientSharedMem());
    // Without an application the flag is read from the record itself, where it is still down.
    EXPECT_FALSE(LoginInfo(nullptr, nullptr).isClientGoingToExit());
}
