// The peer list, the client's own DICOM settings, the search condition and the image server's
// DICOM settings query.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "net/DicomNetSettings.h"
#include "net/GetZubInformation.h"
#include "net/QueryCondition.h"
#include "net/SCPInfoList.h"
#include "server/ZubRequester.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace {

/// A logger into a fresh folder and everything it wrote.
struct TestLog {
    // Declared before the logger because members are built in this order: the logger's constructor
    // needs the folder's path. Destruction runs the other way, so the logger goes first.
    kytest::TempDir dir;
    LogWriter log{0, dir.path().c_str(), "net", 30};
    // Joins the contents of every file in the folder without filtering by name, so a test can
    // search for a warning without knowing how the logger names its files.
    std::string text() const {
        std::string all;
        for (const std::string& name : kytest::namesIn(dir.path()))
            all += kytest::readFile(dir.file(name));
        return all;
    }
};

// Each inner vector must hold section, key and value in that order; the three indexes are not
// checked.
void fill(IniFileManager& ini, const std::vector<std::vector<std::string>>& values) {
    for (const auto& v : values)
        ini.setString(v[0], v[1], v[2]);
}

// Twelve keys yield four peers. A name starting with "!" switches an entry off, FINDSCP SCP4 is
// not reached because SCP3 is absent, and the five-field DIMSE_SCP SCP1 is dropped without ending
// the section. The peers come out as FINDSCP, then STORESCP, then DIMSE_SCP.
TEST(SCPInfoListTest, ReadsTheThreeSectionsInOrder) {
    IniFileManager ini;
    fill(ini,
         {
             {"FINDSCP", "SCP1", "!off/OFF/10.0.0.1/104"},
             {"FINDSCP", "SCP2", "Find/FINDAE/10.0.0.2/104/study/image/30000"},
             {"FINDSCP", "SCP2_CHARSET", "ISO_IR 192"},
             {"FINDSCP", "SCP4", "never/NEVER/10.0.0.4/104"},
             {"STORESCP", "SCP1", "Store/STOREAE/10.0.0.3/11112"},
             {"DICOM", "ZeroPadding", "8"},
             {"DICOM", "RemoveJapaneese", "true"},
             {"DIMSE_SCP", "SCP1", "five/A/10.0.0.5/1/2"},
             {"DIMSE_SCP", "SCP2", "Short/SHORT/10.0.0.6/104/60000/almighty"},
             {"DIMSE_SCP", "SCP3",
              "Long/LONG/10.0.0.7/104/5000/60000/600000/90000/query/series/image/10/removeJpn/patientIDName"},
             {"DIMSE_SCP", "SCP3_HOSPITAL_USE", "true"},
             {"DIMSE_SCP", "SCP3_HOSPITAL", "North"},
         });
    SCPInfoList list;
    ASSERT_TRUE(list.load(ini));
    ASSERT_EQ(list.size(), 4u);
    const SCPInfo& find = *list.at(0);
    EXPECT_EQ(find.aeTitle, "FINDAE");
    EXPECT_TRUE(find.query);
    EXPECT_FALSE(find.store);
    EXPECT_EQ(find.modalityKeyMode, 1);
    EXPECT_EQ(find.queryLevel, 2);
    // The entry's single time-out, 30000, covers connect, find and store. Move is not taken from
    // it and stays at 3600000.
    EXPECT_EQ(find.connectTimeout, 30000);
    EXPECT_EQ(find.findTimeout, 30000);
    EXPECT_EQ(find.storeTimeout, 30000);
    EXPECT_EQ(find.moveTimeout, 3600000);
    EXPECT_EQ(find.characterSet, "ISO_IR 192");
    const SCPInfo& store = *list.at(1);
    EXPECT_TRUE(store.store);
    EXPECT_FALSE(store.query);
    EXPECT_EQ(store.port, 11112);
    // The store entry has no fields for these two; they come from the DICOM section's ZeroPadding
    // and RemoveJapaneese keys, whose spelling must match the settings file.
    EXPECT_EQ(store.patientIdLength, 8);
    EXPECT_TRUE(store.removeJapanese);
    // STORESCP has no SCP1_CHARSET key, so the default applies. The key set for FINDSCP SCP2 does
    // not carry over.
    EXPECT_EQ(store.characterSet, SCPInfo::kDefaultCharacterSet);
    const SCPInfo& shortEntry = *list.at(2);
    EXPECT_TRUE(shortEntry.query && shortEntry.store);
    // In the short form, the one time-out of 60000 goes to find, store and move, while connect
    // keeps 20000. The role "almighty" turns on both query and store.
    EXPECT_EQ(shortEntry.connectTimeout, 20000);
    EXPECT_EQ(shortEntry.findTimeout, 60000);
    EXPECT_EQ(shortEntry.storeTimeout, 60000);
    EXPECT_EQ(shortEntry.moveTimeout, 60000);
    const SCPInfo& longEntry = *list.at(3);
    // The long form lists connect, find, move, store. Move comes before store, so
    // 5000/60000/600000/90000 gives 600000 for move and 90000 for store.
    EXPECT_EQ(longEntry.connectTimeout, 5000);
    EXPECT_EQ(longEntry.findTimeout, 60000);
    EXPECT_EQ(longEntry.moveTimeout, 600000);
    EXPECT_EQ(longEntry.storeTimeout, 90000);
    EXPECT_TRUE(longEntry.query);
    EXPECT_FALSE(longEntry.store);
    // "series" maps to key mode 0, where "study" in the FINDSCP entry gave 1; "image" gives query
    // level 2 in both.
    EXPECT_EQ(longEntry.modalityKeyMode, 0);
    EXPECT_EQ(longEntry.queryLevel, 2);
    EXPECT_EQ(longEntry.patientIdLength, 10);
    EXPECT_TRUE(longEntry.removeJapanese && longEntry.patientKeys && longEntry.hospitalUse);
    EXPECT_EQ(longEntry.hospital, "North");
    // FINDAE, SHORT and LONG can query; STOREAE only stores, so it is left out.
    EXPECT_EQ(list.searchPeers().size(), 3u);
}

// Five of the eight entries are dropped: port 70000, port 0, a host name in place of an IP
// address, and AE titles holding a backslash or a control character. Loading still succeeds, and
// the numbering runs on past each dropped entry.
TEST(SCPInfoListTest, EntriesThatCanNeverWorkAreSkippedWithAWarning) {
    IniFileManager ini;
    fill(ini, {
                  {"FINDSCP", "SCP1", "port/AE/10.0.0.1/70000"},
                  {"FINDSCP", "SCP2", "zero/AE/10.0.0.1/0"},
                  {"FINDSCP", "SCP3", "name/AE/pacs.example/104"},
                  {"FINDSCP", "SCP4", "slash/A\\B/10.0.0.1/104"},
                  {"FINDSCP", "SCP5", "control/A\tB/10.0.0.1/104"},
                  {"FINDSCP", "SCP6", "empty AE//10.0.0.1/104"},
                  {"FINDSCP", "SCP7", "long/ABCDEFGHIJKLMNOPQRSTU/10.0.0.1/104/series/series/-5"},
                  {"FINDSCP", "SCP8", "bad time-out/AE/10.0.0.1/104/series/series/abc"},
              });
    TestLog log;
    SCPInfoList list;
    ASSERT_TRUE(list.load(ini, &log.log));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.at(0)->aeTitle, "") << "an empty AE title stays; the search refuses it";
    // The 21 letters A to U are cut to the 16 that DICOM allows in an AE title. The entry is kept,
    // and the log gets a warning about the title.
    EXPECT_EQ(list.at(1)->aeTitle, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(list.at(1)->findTimeout, 600000) << "a time-out that is not positive keeps the default";
    EXPECT_EQ(list.at(2)->connectTimeout, 600000);
    const std::string text = log.text();
    for (const char* key : {"FINDSCP SCP1", "FINDSCP SCP2", "FINDSCP SCP3", "FINDSCP SCP4", "FINDSCP SCP5"})
        EXPECT_NE(text.find(std::string("DICOM peer ") + key + " skipped"), std::string::npos) << key;
    EXPECT_NE(text.find("FINDSCP SCP7: AE title"), std::string::npos);
}

// Five fields are refused and the AE title stays empty; the sixth, the role, completes the
// shortest accepted form. "store" sets that role alone.
TEST(SCPInfoListTest, ParseNeedsSixFields) {
    SCPInfo peer;
    EXPECT_FALSE(peer.parse("a/B/10.0.0.1/104/5000"));
    EXPECT_EQ(peer.aeTitle, "");
    EXPECT_TRUE(peer.parse("a/B/10.0.0.1/104/5000/store"));
    EXPECT_TRUE(peer.store);
    EXPECT_FALSE(peer.query);
}

// Accepted values are 0 and 4096 to 1048576, both ends included. Anything else, such as 4095,
// 1048577, -1 or "16k", falls back to 16384 with a warning. A missing key gives the same 16384
// silently.
TEST(DicomNetSettingsTest, OwnAETitleMaximumPduAndDump) {
    const struct {
        const char* maxPdu;
        std::uint32_t expected;
        bool warned;
    } cases[] = {{nullptr, 16384, false},     {"0", 0, false},       {"4096", 4096, false},
                 {"1048576", 1048576, false}, {"4095", 16384, true}, {"1048577", 16384, true},
                 {"-1", 16384, true},         {"16k", 16384, true}};
    for (const auto& c : cases) {
        TestLog log;
        IniFileManager ini;
        ini.setString("DICOM", "AE_TITLE", "KYCLIENT");
        ini.setString("DICOM", "DUMP_PDU", "true");
        // A null leaves the key out altogether, which differs from storing an empty value.
        if (c.maxPdu)
            ini.setString("DICOM", "MAX_PDU", c.maxPdu);
        const DicomNetSettings settings = DicomNetSettings::load(ini, &log.log);
        EXPECT_EQ(settings.maxPduLength, c.expected) << (c.maxPdu ? c.maxPdu : "(none)");
        // Checks both directions: a refused value must be logged, and an accepted or missing one
        // must not be.
        EXPECT_EQ(log.text().find("MAX_PDU") != std::string::npos, c.warned);
        EXPECT_EQ(settings.aeTitle, "KYCLIENT");
        EXPECT_TRUE(settings.dumpPdu);
    }
    const DicomNetSettings none = DicomNetSettings::load(IniFileManager(), nullptr);
    EXPECT_EQ(none.aeTitle, "");
    EXPECT_FALSE(none.dumpPdu);
}

// Equal ends collapse to a single date, and an unset end leaves its side of the hyphen open. An
// invalid start with no end gives an empty text, not a lone hyphen.
TEST(QueryConditionTest, DateRangeTexts) {
    const struct {
        ConditionDate from;
        ConditionDate to;
        const char* text;
    } cases[] = {
        {ConditionDate::of(2024, 4, 1), ConditionDate::of(2024, 4, 1), "20240401"},
        {ConditionDate::of(2024, 4, 1), ConditionDate::of(2024, 4, 30), "20240401-20240430"},
        {ConditionDate::of(2024, 4, 1), ConditionDate{}, "20240401-"},
        {ConditionDate{}, ConditionDate::of(2024, 4, 30), "-20240430"},
        {ConditionDate{ConditionDate::Invalid, {}}, ConditionDate{}, ""},
    };
    for (const auto& c : cases) {
        QueryCondition condition;
        condition.studyDateFrom = c.from;
        condition.studyDateTo = c.to;
        EXPECT_EQ(condition.dateRangeText(), c.text);
    }
}

TEST(QueryConditionTest, WritesEveryKeyAndTheConceptSequence) {
    SFDicomFile identifier(dicomfix::dictionary());
    identifier.setString(0x0008, 0x0005, "CS", "ISO_IR 192");
    // Present but empty beforehand, so the later check shows that the condition overwrites an
    // existing modality key.
    identifier.setString(0x0008, 0x0060, "CS", "");
    QueryCondition condition;
    condition.patientName = "山田^太郎";
    condition.modality = "CT";
    condition.useConceptCode = true;
    condition.conceptCodeValue = "113000";
    condition.conceptCodeMeaning = "Of Interest";
    QueryCondition copy;
    copy = condition;
    // Self-assignment must leave the values intact; the checks below read them through this copy.
    copy = copy;
    copy.setIdentifier(identifier);
    copy.setIdentifier(identifier);
    EXPECT_EQ(identifier.getTrimmedString(0x0008, 0x0060), "CT");
    // One modality fills both Modality (0008,0060) and Modalities in Study (0008,0061).
    EXPECT_EQ(identifier.getTrimmedString(0x0008, 0x0061), "CT");
    EXPECT_NE(identifier.getElement(0x0008, 0x0020), nullptr) << "empty keys are written too";
    EXPECT_EQ(identifier.getTrimmedString(0x0010, 0x0010), "山田^太郎");
    SFElementSQ* sequence = identifier.getSequence(0x0040, 0xA043);
    ASSERT_NE(sequence, nullptr);
    // Plain keys are overwritten on a second call, but the concept sequence is appended to, so
    // reusing an identifier makes it grow.
    ASSERT_EQ(sequence->getItems()->size(), 2u) << "applied twice: two items";
    // The test never sets a coding scheme; "DCM" is supplied when the item is written.
    EXPECT_EQ((*sequence->getItems())[0]->getTrimmedString(0x0008, 0x0102), "DCM");
}

TEST(GetZubInformationTest, AsksTheImageServerForItsDicomService) {
    util::loadMessageTable("en");
    kytest::ZubServerProcess server;
    ZubRequester requester(nullptr);
    requester.setServerUrl(server.url(), "");
    const struct {
        const char* file; ///< null: no file
        bool ok;
        const char* ae;
        const char* ip;
        int port;
    } cases[] = {
        {"[Config]\r\nPort=11112\r\n", true, "ZUBSERVER", "127.0.0.1", 11112},
        {"[Config]\r\nAE=ZUB\r\nIP=10.1.2.3\r\nPort=104\r\n", true, "ZUB", "10.1.2.3", 104},
        {"[Other]\r\nX=1\r\n", true, "ZUBSERVER", "127.0.0.1", 5000},
        {nullptr, false, "", "", 0},
    };
    for (const auto& c : cases) {
        const std::string path = server.dataFolder() + "ZubServerSetting.ini";
        // Clears the previous case's file; otherwise the null case would still find one.
        std::remove(path.c_str());
        if (c.file)
            kytest::writeFile(path, c.file);
        // A new object for each case, so the empty fields expected after a failure cannot be
        // confused with values from an earlier success.
        GetZubInformation info;
        TestLog log;
        EXPECT_EQ(info.request(&requester, &log.log), c.ok) << (c.file ? c.file : "(none)");
        EXPECT_EQ(info.aeTitle, c.ae);
        EXPECT_EQ(info.ipAddress, c.ip);
        EXPECT_EQ(info.port, c.port);
        EXPECT_EQ(log.text().find("names this workstation"), std::string::npos) << "the server is local";
    }
    // Without a requester the call must return false; the logger argument is optional.
    GetZubInformation none;
    EXPECT_FALSE(none.request(nullptr));
}

} // namespace
