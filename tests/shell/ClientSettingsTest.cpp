// The application's settings services: the user settings, the layout reset, the boot-path
// record and the help addresses (the hidden menu commands are the command table's).

#include <gtest/gtest.h>

#include <cstring>

#include "appbase/LoginInfo.h"
#include "core/desktop/CBitmapEx.h"
#include "core/settings/IniFile.h"
#include "dicom/Uids.h"
#include "platform/desktop/Desktop.h"
#include "platform/os/SharedMemory.h"
#include "shell/KyClientApp.h"
#include "support/TestSupport.h"

namespace {

// Gives each test its own temporary folder as both KY_HOME and XDG_DATA_HOME, so no test sees
// settings another one left. m_dir must stay declared before the two variables: members are
// initialised in declaration order, and both take its path.
class ClientSettingsTest : public testing::Test {
protected:
    ClientSettingsTest() : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {}

    std::unique_ptr<KyClientApp> makeApp(const std::string& local, const std::string& common = "") {
        // The settings are written before InitInstance so that the application starts with them in
        // place. The qualified call runs KyApp's own start-up, whatever KyClientApp may override.
        kytest::writeFile(m_dir.path() + "/KyLocal.ini", local);
        auto app = std::make_unique<KyClientApp>();
        EXPECT_TRUE(app->KyApp::InitInstance());
        (void)common;
        return app;
    }
    std::string file(const std::string& name) const { return m_dir.path() + "/" + name; }

    kytest::TempDir m_dir;
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::RuntimeDir m_runtime;
};

class FixedDisplay : public platform::desktop::Display {
public:
    std::vector<platform::gfx::RECT> monitors() const override { return {{0, 0, 1920, 1040}}; }
    int dpi() const override { return 96; }
};

} // namespace

TEST_F(ClientSettingsTest, FirstStartSeedsTheUserFileWithTheNonEmptyLocalSearchValues) {
    // DAY2 is empty and OTHER has a value but is not a key the seeding takes, so of the four only
    // FINDALL and DAY1 may reach the user file.
    auto app = makeApp("[SEARCH]\nFINDALL=true\nDAY1=7\nDAY2=\nOTHER=x\n");
    app->loadUserIni();
    ASSERT_NE(app->getUserIni(), nullptr);
    // A second parser reads the file from disk, so the check does not rest on IniFile reading back
    // its own writes. Setting optionxform to str keeps the case of the keys, which configparser
    // would otherwise lower.
    const auto read = kytest::runPython("import configparser\n"
                                        "c=configparser.RawConfigParser(strict=False)\nc.optionxform=str\n"
                                        "c.read('" +
                                        file("KyClient_User.ini") +
                                        "')\n"
                                        "print(sorted(c['SEARCH'].items()))\n");
    EXPECT_EQ(read.out, "[('DAY1', '7'), ('FINDALL', 'true')]\n") << read.err;

    // A second start finds them and seeds nothing more.
    kytest::writeFile(file("KyLocal.ini"), "[SEARCH]\nFINDALL=false\nDAY2=3\n");
    // DAY2 has a value this time and FINDALL a different one. The user file keeps its "true" and
    // gains no DAY2, so seeding does not fill in missing keys one by one.
    auto again = makeApp("[SEARCH]\nFINDALL=false\nDAY2=3\n");
    again->loadUserIni();
    EXPECT_EQ(again->getUserIni()->getString("SEARCH", "FINDALL", ""), "true");
    EXPECT_FALSE(again->getUserIni()->hasKey("SEARCH", "DAY2"));
}

TEST_F(ClientSettingsTest, LayoutResetMovesOnlyTheKeysThatExist) {
    auto previousDisplay = std::make_shared<FixedDisplay>();
    platform::desktop::setDisplay(previousDisplay);
    auto app = makeApp("");
    app->loadPrevIni("KyClient", false);
    IniFile* previous = app->getIniFile(2);
    ASSERT_NE(previous, nullptr);
    // WNDSTATE and TARGETLIST:RECT stay unset here, so the checks at the end can tell a key that
    // was moved from one the reset created.
    previous->setString("KyClient", "RECT", "500,500,900,900");
    previous->setString("PALETTE", "QUERYFROM:RECT", "1,2,3,4");
    EXPECT_TRUE(app->saveWindowState());
    EXPECT_EQ(previous->getString("KyClient", "RECT", ""), "500,500,900,900") << "the reset flag is clear";
    app->setSaveStateOnExit(true);
    EXPECT_TRUE(app->saveWindowState());
    EXPECT_EQ(previous->getString("KyClient", "RECT", ""), "30,30,975,535");
    EXPECT_EQ(previous->getString("PALETTE", "QUERYFROM:RECT", ""), "0,0,0,0");
    EXPECT_FALSE(previous->hasKey("KyClient", "WNDSTATE"));
    EXPECT_FALSE(previous->hasKey("PALETTE", "TARGETLIST:RECT"));
    platform::desktop::setDisplay(nullptr);
}

TEST_F(ClientSettingsTest, BootPathRecordHoldsThePathAndTheTick) {
    auto app = makeApp("");
    ASSERT_TRUE(app->publishBootPath(nullptr));
    auto record = platform::SharedMemory::open(app->getMutexName("Boot_KyClient"), false);
    ASSERT_NE(record, nullptr);
    // The path field takes bytes 0 to 263 and the 32-bit tick bytes 264 to 267, which makes 268.
    ASSERT_GE(record->size(), 268u);
    const char* bytes = reinterpret_cast<const char*>(record->data());
    // The count stops at 261, so a path without a terminator gives exactly 261 and fails the next
    // check instead of running on into the tick.
    const std::size_t length = strnlen(bytes, 261);
    EXPECT_LT(length, 261u);
    EXPECT_NE(std::string(bytes, length).find("test_shell"), std::string::npos);
    for (std::size_t i = length; i < 264; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    std::uint32_t tick = 0;
    std::memcpy(&tick, bytes + 264, sizeof tick);
    EXPECT_NE(tick, 0u);
}

TEST_F(ClientSettingsTest, DomainOfTheServerReplacesTheFirstPlaceholder) {
    const struct {
        const char* address;
        const char* server;
        const char* expected;
    } cases[] = {
        {"http://<DOMAIN>/manual", "http://host/zub/isapi.dll", "http://http://host/zub/manual"},
        {"<DOMAIN>/a/<DOMAIN>", "http://h/x", "http://h/a/<DOMAIN>"},
        {"http://fixed/manual", "http://h/x", "http://fixed/manual"},
        {"<DOMAIN>/m", "nohost", "/m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KyClientApp::replaceDomain(c.address, c.server), c.expected) << c.address;
    }
}

TEST_F(ClientSettingsTest, SopClassPicturesAreSharedByKind) {
    auto app = makeApp("");
    EXPECT_EQ(app->getSopClassBitmap(uids::kRTPlanStorage), nullptr) << "no dictionary yet";
    ASSERT_TRUE(app->loadTagDic(132));
    EXPECT_EQ(app->getSopClassBitmap(uids::kCTImageStorage), nullptr);
    // Pointers are compared, not pictures: the three RT classes must return one shared object, and
    // a repeated request for raw data the same one again.
    CBitmapEx* rt = app->getSopClassBitmap(uids::kRTPlanStorage);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(app->getSopClassBitmap(uids::kRTImageStorage), rt);
    EXPECT_EQ(app->getSopClassBitmap(uids::kRTDoseStorage), rt);
    CBitmapEx* raw = app->getSopClassBitmap(uids::kRawDataStorage);
    ASSERT_NE(raw, nullptr);
    EXPECT_NE(raw, rt);
    EXPECT_EQ(app->getSopClassBitmap(uids::kRawDataStorage), raw);
    EXPECT_EQ(app->getSopClassBitmap("1.2.3.4.5"), nullptr);
}
