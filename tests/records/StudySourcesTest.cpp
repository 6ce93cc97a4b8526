#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "core/i18n/MultibyteCtrl.h"
#include "core/text/DateUtil.h"
#include "records/StudyInfo.h"
#include "records/StudySiteMaps.h"
#include "records/StudySourceNames.h"

namespace {

/// A site with one AE title and one institution mapped.
class TwoEntryMaps : public StudySiteMaps {
public:
    std::string mapAETitle(const std::string& ae) const override { return ae == "CT1" ? "Main CT" : ae; }
    std::string mapInstitutionName(const std::string& name) const override {
        return name == "HOSP" ? "City Hospital" : name;
    }
};

/// Source names answered from fixed texts, and body-part groups 1 "A" and 4 "C".
class InstalledNames : public ::testing::Test {
protected:
    void SetUp() override {
        util::setDateFormat(0);
        util::setAmPm(false);
        saved = StudySourceNames::instance();
        StudySourceNames& names = StudySourceNames::instance();
        names.localDbName = [](const LocalDB&) { return std::string("Local DB"); };
        names.peerName = [](const SCPInfo&) { return std::string("PACS1"); };
        names.dicomWebLabel = [](const DicomWeb&) { return std::string("QIDO label"); };
        names.requesterName = [](const ZubRequester&) { return std::string("Web Server"); };
        names.bodyPartGroupNames = [](const std::string& mask) {
            return mask == "5" ? std::string("C,A") : std::string();
        };
        StudySiteMaps::install(&maps);
    }
    void TearDown() override {
        StudySourceNames::instance() = saved;
        StudySiteMaps::install(nullptr);
    }

    StudySourceNames saved;
    TwoEntryMaps maps;
};

// The records only keep the links; any distinct address stands for a source here.
template <typename T> T* fakeLink(int& storage) {
    return reinterpret_cast<T*>(&storage);
}

TEST_F(InstalledNames, SourceSettersShowTheSourceNameInColumn40) {
    int a = 0;
    StudyInfo study(kSourceDicomWeb);
    study.setValue(40, "before");
    study.setRequester(nullptr);
    EXPECT_EQ(study.getValue(40), "before");
    study.setRequester(fakeLink<ZubRequester>(a));
    EXPECT_EQ(study.getValue(40), "Web Server");
    study.setDicomWeb(fakeLink<DicomWeb>(a));
    EXPECT_EQ(study.getValue(40), "QIDO label");
    study.setDicomWeb(nullptr);
    study.setSCPInfo(nullptr);
    EXPECT_EQ(study.getValue(40), "QIDO label");
    study.setSCPInfo(fakeLink<SCPInfo>(a));
    EXPECT_EQ(study.getValue(40), "PACS1");
    study.setLocalDB(fakeLink<LocalDB>(a));
    EXPECT_EQ(study.getValue(40), "Local DB");
    EXPECT_EQ(study.getLocalDB(), fakeLink<LocalDB>(a));
    study.setLocalDB(nullptr);
    EXPECT_EQ(study.getValue(40), "");
}

TEST(StudyPatientName, SplitsThePersonNameGroupsIntoTheNameColumns) {
    MultibyteCtrl ctrl("ISO_IR 192");
    StudyInfo study(kSourceMedia);
    study.setPatientName(ctrl, "Yamada^Taro=山田^太郎=やまだ^たろう");
    EXPECT_EQ(study.getValue(6), "Yamada^Taro");
    EXPECT_EQ(study.getValue(4), "山田^太郎");
    EXPECT_EQ(study.getValue(5), "やまだ^たろう");
}

struct DerivedCase {
    const char* name;
    int source;
    std::map<int, std::string> columns;
    std::map<int, std::string> expected;
    int judgement;
};

class DerivedColumns : public InstalledNames, public ::testing::WithParamInterface<DerivedCase> {};

TEST_P(DerivedColumns, FollowTheRawColumns) {
    const DerivedCase& c = GetParam();
    StudyInfo study(c.source);
    study.setReadJudgement(3);
    for (const auto& [column, text] : c.columns)
        study.setValue(column, text);
    study.buildDerivedValues();
    for (const auto& [column, text] : c.expected)
        EXPECT_EQ(study.getValue(column), text) << c.name << " column " << column;
    EXPECT_EQ(study.getReadJudgement(), c.judgement) << c.name;
}

const DerivedCase kDerivedCases[] = {
    {"server comment skips the description", kSourceImageServer, {{77, "Chest"}}, {{114, ""}}, 0},
    {"local comment takes the description", kSourceLocalDatabase, {{77, "Chest"}}, {{114, "Chest"}}, 0},
    {"comment 58 before 29", kSourceLocalDatabase, {{58, "one"}, {29, "two"}}, {{114, "one"}}, 0},
    {"comment 29 when 58 empty", kSourceImageServer, {{29, "two"}, {77, "x"}}, {{114, "two"}}, 0},
    {"birthday", kSourceMedia, {{9, "19700102"}}, {{115, "1970/01/02"}}, 0},
    {"judgement 0 empties",
     kSourceImageServer,
     {{67, "0"}, {68, "d"}, {69, "u"}},
     {{67, ""}, {68, ""}, {69, ""}},
     0},
    {"judgement 1", kSourceImageServer, {{67, "1"}, {68, "d"}}, {{67, "complete"}, {68, "d"}}, 1},
    {"judgement 2", kSourceImageServer, {{67, "2"}}, {{67, "reserve"}}, 2},
    {"judgement 3", kSourceImageServer, {{67, "3"}}, {{67, "problem"}}, 3},
    {"judgement 4", kSourceImageServer, {{67, "4"}}, {{67, "correct"}}, 4},
    {"judgement 5 empties",
     kSourceImageServer,
     {{67, "5"}, {68, "d"}, {69, "u"}},
     {{67, ""}, {68, ""}, {69, ""}},
     0},
    {"request status 1", kSourceImageServer, {{70, "1"}}, {{123, "normal"}}, 0},
    {"request status 3", kSourceImageServer, {{70, "3"}}, {{123, "emergency"}}, 0},
    {"request status other", kSourceImageServer, {{70, "4"}, {123, "old"}}, {{123, ""}}, 0},
    {"modalities of a server study follow column 120",
     kSourceImageServer,
     {{27, "CT"}, {140, "MR"}},
     {{120, "CT"}, {140, "CT"}},
     0},
    {"modalities of a DICOMweb study keep their own",
     kSourceDicomWeb,
     {{27, "CT"}, {140, "MR"}},
     {{120, "CT"}, {140, "MR"}},
     0},
    {"mapped AE title and institution",
     kSourceImageServer,
     {{39, "CT1"}, {33, "HOSP"}},
     {{124, "Main CT"}, {125, "City Hospital"}},
     0},
    {"AE titles are mapped case-sensitively",
     kSourceImageServer,
     {{39, "ct1"}, {33, "Other"}},
     {{124, "ct1"}, {125, "Other"}},
     0},
    {"physicians with gaps",
     kSourceImageServer,
     {{18, "A"}, {19, ""}, {20, "B"}, {24, "G"}, {26, "P"}},
     {{126, "A, B, G"}, {127, "P"}},
     0},
    {"exam ID from the study UID", kSourceImageServer, {{12, "1.2.3"}}, {{0, "1.2.3"}}, 0},
    {"exam ID kept", kSourceImageServer, {{0, "E1"}, {12, "1.2.3"}}, {{0, "E1"}}, 0},
    {"entry date", kSourceImageServer, {{45, "2020-02-03 10:11:12"}}, {{129, "2020/02/03 10:11:12"}}, 0},
    {"entry date that does not exist",
     kSourceImageServer,
     {{45, "2020-02-30 10:00:00"}, {129, "x"}},
     {{129, ""}},
     0},
    {"entry date of 10 characters is the zero date",
     kSourceImageServer,
     {{45, "2020-02-03"}},
     {{129, "1899/12/30 00:00:00"}},
     0},
    {"no entry date leaves column 129", kSourceImageServer, {{129, "kept"}}, {{129, "kept"}}, 0},
    {"SOP exists 0", kSourceImageServer, {{86, "0"}}, {{134, "No"}}, 0},
    {"SOP exists empty", kSourceImageServer, {}, {{134, "No"}}, 0},
    {"SOP exists 3", kSourceImageServer, {{86, "3"}}, {{134, "Yes"}}, 0},
    {"body-part groups", kSourceImageServer, {{87, "5"}}, {{135, "C,A"}}, 0},
};

INSTANTIATE_TEST_SUITE_P(Steps, DerivedColumns, ::testing::ValuesIn(kDerivedCases));

TEST(StudyReadJudge, SettingTheCurrentStateChangesNothing) {
    StudyInfo study(kSourceImageServer);
    EXPECT_TRUE(study.setReadJudge(4));
    EXPECT_EQ(study.getValue(67), "correct");
    study.setValue(67, "edited");
    EXPECT_FALSE(study.setReadJudge(4));
    EXPECT_EQ(study.getValue(67), "edited");
    study.setValue(68, "d");
    EXPECT_TRUE(study.setReadJudge(9));
    EXPECT_EQ(study.getReadJudgement(), 0);
    EXPECT_EQ(study.getValue(67), "");
    EXPECT_EQ(study.getValue(68), "");
}

TEST(StudyEntryDate, AnEmptyTextIsNowAndAnImpossibleOneIsInvalid) {
    StudyInfo study(kSourceImageServer);
    study.setEntryDate("");
    std::chrono::sys_seconds when{};
    ASSERT_TRUE(study.getEntryDateTime(when));
    EXPECT_NE(study.getValue(129), "");
    study.setEntryDate("2021-13-01 00:00:00");
    EXPECT_FALSE(study.getEntryDateTime(when));
    EXPECT_EQ(study.getValue(129), "");
    study.setEntryDate("2021/12/31T23:59:59");
    ASSERT_TRUE(study.getEntryDateTime(when));
    EXPECT_EQ(study.getValue(129), "2021/12/31 23:59:59");
}

} // namespace
