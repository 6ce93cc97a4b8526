/*
 * Tests the columns a study fills in from other data: the name of its source, the parts of a
 * patient name, the display texts derived from raw columns, the reading judgement and the entry
 * date. Source names and site mappings come from process-wide hooks, so a fixture installs fixed
 * answers and puts the old ones back. The derived cases follow one path: set raw columns, build
 * the derived values, compare the result. The date cases depend on the global date format, which
 * must be set before a date is stored.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "core/i18n/MultibyteCtrl.h"
#include "core/text/DateUtil.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudySiteMaps.h"
#include "records/study/StudySourceNames.h"
#include "support/TestSupport.h"

namespace {

/// A site with one AE title and one institution mapped.
class TwoEntryMaps : public StudySiteMaps {
public:
    // An unmapped title is returned as the same view that came in, so the result lives no longer
    // than the caller's text. Mapped names are literals and stay valid.
    std::string_view mapAETitle(std::string_view ae) const override { return ae == "CT1" ? "Main CT" : ae; }
    std::string_view mapInstitutionName(std::string_view name) const override {
        return name == "HOSP" ? "City Hospital" : name;
    }
};

/// Source names answered from fixed texts, and body-part groups 1 "A" and 4 "C".
class InstalledNames : public ::testing::Test {
protected:
    void SetUp() override {
        // The date format and the 12-hour setting are global, and the expected texts of the cases
        // are written for format 0 with 24 hours.
        util::setDateFormat(0);
        util::setAmPm(false);
        // The copy has to be taken before the assignments below, which overwrite the shared
        // instance in place.
        saved = StudySourceNames::instance();
        StudySourceNames& names = StudySourceNames::instance();
        names.localDbName = [](const LocalDB&) { return std::string("Local DB"); };
        names.peerName = [](const SCPInfo&) { return std::string("PACS1"); };
        names.dicomWebLabel = [](const DicomWeb&) { return std::string("QIDO label"); };
        names.requesterName = [](const ZubRequester&) { return std::string("Web Server"); };
        // The mask is a sum of group bits: 5 is 4 + 1, which stands for the groups C and A. Other
        // masks give an empty text.
        names.bodyPartGroupNames = [](const std::string& mask) {
            return mask == "5" ? std::string("C,A") : std::string();
        };
        // Installs a pointer to a member of this fixture. TearDown must remove it before the
        // fixture is destroyed, or later tests would reach a dead object.
        StudySiteMaps::install(&maps);
    }
    void TearDown() override {
        StudySourceNames::instance() = saved;
        StudySiteMaps::install(nullptr);
    }

    // Held by value. A reference would follow the replaced hooks and leave nothing to restore.
    StudySourceNames saved;
    TwoEntryMaps maps;
};

// The records only keep the links; any distinct address stands for a source here.
template <typename T> T* fakeLink(int& storage) {
    // The result may be stored and compared but never dereferenced, since no object of type T
    // lives there. That works because the installed name hooks ignore their arguments.
    return reinterpret_cast<T*>(&storage);
}

TEST_F(InstalledNames, SourceSettersShowTheSourceNameInColumn40) {
    int a = 0;
    StudyInfo study(kSourceDicomWeb);
    study.setValue(StudyColumn::ServerName, "before");
    // A null requester leaves the column as it is; a real one replaces its text with the
    // requester's name.
    study.setRequester(nullptr);
    EXPECT_EQ(study.getValue(StudyColumn::ServerName), "before");
    study.setRequester(fakeLink<ZubRequester>(a));
    EXPECT_EQ(study.getValue(StudyColumn::ServerName), "Web Server");
    study.setDicomWeb(fakeLink<DicomWeb>(a));
    EXPECT_EQ(study.getValue(StudyColumn::ServerName), "QIDO label");
    // Removing these links does not take the shown name away, so "QIDO label" remains until
    // another source is set.
    study.setDicomWeb(nullptr);
    study.setSCPInfo(nullptr);
    EXPECT_EQ(study.getValue(StudyColumn::ServerName), "QIDO label");
    study.setSCPInfo(fakeLink<SCPInfo>(a));
    EXPECT_EQ(study.getValue(StudyColumn::ServerName), "PACS1");
    study.setLocalDB(fakeLink<LocalDB>(a));
    EXPECT_EQ(study.getValue(StudyColumn::ServerName), "Local DB");
    EXPECT_EQ(study.getLocalDB(), fakeLink<LocalDB>(a));
    // The local database differs from the other sources: setting it to null empties the column.
    study.setLocalDB(nullptr);
    EXPECT_EQ(study.getValue(StudyColumn::ServerName), "");
}

TEST(StudyPatientName, SplitsThePersonNameGroupsIntoTheNameColumns) {
    MultibyteCtrl ctrl("ISO_IR 192");
    StudyInfo study(kSourceMedia);
    // The equals signs separate the groups in the order alphabetic, ideographic, phonetic. They go
    // to the columns Alphabet, Name and Kana in that order, so the second group and not the first
    // becomes the main name. ISO_IR 192 means UTF-8, so the literals must be stored in that
    // encoding.
    study.setPatientName(ctrl, "Yamada^Taro=山田^太郎=やまだ^たろう");
    EXPECT_EQ(study.getValue(StudyColumn::Alphabet), "Yamada^Taro");
    EXPECT_EQ(study.getValue(StudyColumn::Name), "山田^太郎");
    EXPECT_EQ(study.getValue(StudyColumn::Kana), "やまだ^たろう");
}

// The maps are ordered by column, so the columns are set in enumerator order whatever order a case
// lists them in. Columns that a case leaves out stay empty.
struct DerivedCase {
    const char* name;
    int source;
    std::map<StudyColumn, std::string> columns;
    std::map<StudyColumn, std::string> expected;
    int judgement;
};

// Deriving from the fixture makes its SetUp and TearDown run around each case, so the hooks and
// date format are the same for all of them.
class DerivedColumns : public InstalledNames, public ::testing::WithParamInterface<DerivedCase> {};

TEST_P(DerivedColumns, FollowTheRawColumns) {
    const DerivedCase& c = GetParam();
    StudyInfo study(c.source);
    // Starts from a judgement other than 0, so that cases without a judgement prove that it is
    // reset. The case for 3 begins at its own result and still expects the text to be written.
    study.setReadJudgement(3);
    for (const auto& [column, text] : c.columns)
        study.setValue(column, text);
    study.buildDerivedValues();
    for (const auto& [column, text] : c.expected)
        EXPECT_EQ(study.getValue(column), text) << c.name << " column " << columnIndex(column);
    EXPECT_EQ(study.getReadJudgement(), c.judgement) << c.name;
}

// The comment is chosen in order: column 58, then 29, then the study description, which is skipped
// for an image-server study but used for a local one. Judgements 1 to 4 become words; 0 and 5 also
// empty the description and user. For the entry date an empty text leaves the old value, an
// impossible date such as February 30 empties it, and a text of 10 characters without a time gives
// 1899/12/30. Physician names skip gaps: A, empty, B and G become "A, B, G".
const DerivedCase kDerivedCases[] = {
    {"server comment skips the description",
     kSourceImageServer,
     {{StudyColumn::StudyDescription, "Chest"}},
     {{StudyColumn::Comment1, ""}},
     0},
    {"local comment takes the description",
     kSourceLocalDatabase,
     {{StudyColumn::StudyDescription, "Chest"}},
     {{StudyColumn::Comment1, "Chest"}},
     0},
    {"comment 58 before 29",
     kSourceLocalDatabase,
     {{StudyColumn::ExtendedComment, "one"}, {StudyColumn::CommentText, "two"}},
     {{StudyColumn::Comment1, "one"}},
     0},
    {"comment 29 when 58 empty",
     kSourceImageServer,
     {{StudyColumn::CommentText, "two"}, {StudyColumn::StudyDescription, "x"}},
     {{StudyColumn::Comment1, "two"}},
     0},
    {"birthday",
     kSourceMedia,
     {{StudyColumn::BirthDateReceived, "19700102"}},
     {{StudyColumn::Birthday, "1970/01/02"}},
     0},
    {"judgement 0 empties",
     kSourceImageServer,
     {{StudyColumn::ReadJudge, "0"}, {StudyColumn::ReadDescription, "d"}, {StudyColumn::ReadUser, "u"}},
     {{StudyColumn::ReadJudge, ""}, {StudyColumn::ReadDescription, ""}, {StudyColumn::ReadUser, ""}},
     0},
    {"judgement 1",
     kSourceImageServer,
     {{StudyColumn::ReadJudge, "1"}, {StudyColumn::ReadDescription, "d"}},
     {{StudyColumn::ReadJudge, "complete"}, {StudyColumn::ReadDescription, "d"}},
     1},
    {"judgement 2",
     kSourceImageServer,
     {{StudyColumn::ReadJudge, "2"}},
     {{StudyColumn::ReadJudge, "reserve"}},
     2},
    {"judgement 3",
     kSourceImageServer,
     {{StudyColumn::ReadJudge, "3"}},
     {{StudyColumn::ReadJudge, "problem"}},
     3},
    {"judgement 4",
     kSourceImageServer,
     {{StudyColumn::ReadJudge, "4"}},
     {{StudyColumn::ReadJudge, "correct"}},
     4},
    {"judgement 5 empties",
     kSourceImageServer,
     {{StudyColumn::ReadJudge, "5"}, {StudyColumn::ReadDescription, "d"}, {StudyColumn::ReadUser, "u"}},
     {{StudyColumn::ReadJudge, ""}, {StudyColumn::ReadDescription, ""}, {StudyColumn::ReadUser, ""}},
     0},
    {"request status 1",
     kSourceImageServer,
     {{StudyColumn::RequestStatusCode, "1"}},
     {{StudyColumn::RequestStatus, "normal"}},
     0},
    {"request status 3",
     kSourceImageServer,
     {{StudyColumn::RequestStatusCode, "3"}},
     {{StudyColumn::RequestStatus, "emergency"}},
     0},
    {"request status other",
     kSourceImageServer,
     {{StudyColumn::RequestStatusCode, "4"}, {StudyColumn::RequestStatus, "old"}},
     {{StudyColumn::RequestStatus, ""}},
     0},
    {"modalities of a server study follow column 120",
     kSourceImageServer,
     {{StudyColumn::ModalityReceived, "CT"}, {StudyColumn::ModalitiesInStudy, "MR"}},
     {{StudyColumn::Modality, "CT"}, {StudyColumn::ModalitiesInStudy, "CT"}},
     0},
    {"modalities of a DICOMweb study keep their own",
     kSourceDicomWeb,
     {{StudyColumn::ModalityReceived, "CT"}, {StudyColumn::ModalitiesInStudy, "MR"}},
     {{StudyColumn::Modality, "CT"}, {StudyColumn::ModalitiesInStudy, "MR"}},
     0},
    {"mapped AE title and institution",
     kSourceImageServer,
     {{StudyColumn::AeTitleReceived, "CT1"}, {StudyColumn::InstitutionNameReceived, "HOSP"}},
     {{StudyColumn::AeTitle, "Main CT"}, {StudyColumn::InstitutionName, "City Hospital"}},
     0},
    {"AE titles are mapped case-sensitively",
     kSourceImageServer,
     {{StudyColumn::AeTitleReceived, "ct1"}, {StudyColumn::InstitutionNameReceived, "Other"}},
     {{StudyColumn::AeTitle, "ct1"}, {StudyColumn::InstitutionName, "Other"}},
     0},
    {"physicians with gaps",
     kSourceImageServer,
     {{StudyColumn::ReadingPhysician1, "A"},
      {StudyColumn::ReadingPhysician2, ""},
      {StudyColumn::ReadingPhysician3, "B"},
      {StudyColumn::ReadingPhysician7, "G"},
      {StudyColumn::PerformingPhysician2, "P"}},
     {{StudyColumn::ReadingPhysician, "A, B, G"}, {StudyColumn::PerformingPhysician, "P"}},
     0},
    {"exam ID from the study UID",
     kSourceImageServer,
     {{StudyColumn::StudyIuid, "1.2.3"}},
     {{StudyColumn::ExamId, "1.2.3"}},
     0},
    {"exam ID kept",
     kSourceImageServer,
     {{StudyColumn::ExamId, "E1"}, {StudyColumn::StudyIuid, "1.2.3"}},
     {{StudyColumn::ExamId, "E1"}},
     0},
    {"entry date",
     kSourceImageServer,
     {{StudyColumn::EntryDateText, "2020-02-03 10:11:12"}},
     {{StudyColumn::Entry, "2020/02/03 10:11:12"}},
     0},
    {"entry date that does not exist",
     kSourceImageServer,
     {{StudyColumn::EntryDateText, "2020-02-30 10:00:00"}, {StudyColumn::Entry, "x"}},
     {{StudyColumn::Entry, ""}},
     0},
    {"entry date of 10 characters is the zero date",
     kSourceImageServer,
     {{StudyColumn::EntryDateText, "2020-02-03"}},
     {{StudyColumn::Entry, "1899/12/30 00:00:00"}},
     0},
    {"no entry date leaves column 129",
     kSourceImageServer,
     {{StudyColumn::Entry, "kept"}},
     {{StudyColumn::Entry, "kept"}},
     0},
    {"SOP exists 0",
     kSourceImageServer,
     {{StudyColumn::SopExistsCode, "0"}},
     {{StudyColumn::SopExistsStatus, "No"}},
     0},
    {"SOP exists empty", kSourceImageServer, {}, {{StudyColumn::SopExistsStatus, "No"}}, 0},
    {"SOP exists 3",
     kSourceImageServer,
     {{StudyColumn::SopExistsCode, "3"}},
     {{StudyColumn::SopExistsStatus, "Yes"}},
     0},
    {"body-part groups",
     kSourceImageServer,
     {{StudyColumn::BodyPartGroupMask, "5"}},
     {{StudyColumn::BodyPartGroup, "C,A"}},
     0},
};

// GoogleTest allows no spaces or hyphens in the name of a case, so the descriptive names pass
// through caseName. The resulting names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Steps, DerivedColumns, ::testing::ValuesIn(kDerivedCases),
                         [](const auto& info) { return kytest::caseName(info.param.name); });

TEST(StudyReadJudge, SettingTheCurrentStateChangesNothing) {
    StudyInfo study(kSourceImageServer);
    EXPECT_TRUE(study.setReadJudge(4));
    EXPECT_EQ(study.getValue(StudyColumn::ReadJudge), "correct");
    study.setValue(StudyColumn::ReadJudge, "edited");
    // The state is already 4, so the call returns false and must not overwrite the edited text.
    // The return value tells a caller whether anything changed.
    EXPECT_FALSE(study.setReadJudge(4));
    EXPECT_EQ(study.getValue(StudyColumn::ReadJudge), "edited");
    study.setValue(StudyColumn::ReadDescription, "d");
    // A number outside the known judgements is treated as none: the state goes to 0, and both the
    // judgement text and the description are emptied.
    EXPECT_TRUE(study.setReadJudge(9));
    EXPECT_EQ(study.getReadJudgement(), 0);
    EXPECT_EQ(study.getValue(StudyColumn::ReadJudge), "");
    EXPECT_EQ(study.getValue(StudyColumn::ReadDescription), "");
}

// The entry column of texts read by position: plain digits shown as they are, other fields as
// the numbers they begin with, in the display form of the moment.
TEST(StudyEntryDate, ShowsTheFieldsItRead) {
    struct Case {
        const char* text;
        int dateKind;
        bool twelveHour;
        bool valid;
        const char* shown;
    };
    // Fields sit at fixed positions, and each is read up to its first non-digit. In "2021-12-31
    // 1:00:000" the hour field holds "1:" and gives 1, the minute field "0:" gives 0, and the
    // seconds are "00". Text after the 19th character is ignored. The calendar is checked too:
    // 2020 has a February 29 but 1900 has not, hour 24 is refused, and year 100 is the earliest
    // accepted.
    const Case cases[] = {
        {"2020-02-29 23:59:59", 0, false, true, "2020/02/29 23:59:59"},
        {"2019-02-29 10:00:00", 0, false, false, ""},
        {"1900-02-29 10:00:00", 0, false, false, ""},
        {"2021-12-31 24:00:00", 0, false, false, ""},
        {"0100-01-01 00:00:00", 0, false, true, "0100/01/01 00:00:00"},
        {"0099-12-31 00:00:00", 0, false, false, ""},
        {"2021-1x-05 10:00:00", 0, false, true, "2021/01/05 10:00:00"},
        {"2021-12-31 23:59:5x and more", 0, false, true, "2021/12/31 23:59:05"},
        // A byte just below '0', just past '9' and past ASCII in a place of a digit.
        {"2021-12-3/ 10:00:00", 0, false, true, "2021/12/03 10:00:00"},
        {"2021-12-31 1:00:000", 0, false, true, "2021/12/31 01:00:00"},
        {"2021-12-31 10:59:0\xFF", 0, false, true, "2021/12/31 10:59:00"},
        {"2021-12-31 23:59:59", 1, false, true, "2021.12.31 23:59:59"},
        {"2021-12-31 23:59:59", 2, true, true,
         "2021\xE5\xB9\xB4"
         "12\xE6\x9C\x88"
         "31\xE6\x97\xA5 11:59:59PM"},
        {"2021-01-05 09:08:07", 3, true, true, "Jan. 05 2021 09:08:07AM"},
    };
    for (const Case& c : cases) {
        // Both settings must precede setEntryDate, because the column text is formatted when the
        // date is set and not when it is read.
        util::setDateFormat(c.dateKind);
        util::setAmPm(c.twelveHour);
        StudyInfo study(kSourceImageServer);
        // Filling the column first shows that an invalid date actively empties it and does not
        // just leave it unset.
        study.setValue(StudyColumn::Entry, "before");
        study.setEntryDate(c.text);
        std::chrono::sys_seconds when{};
        EXPECT_EQ(study.getEntryDateTime(when), c.valid) << c.text;
        EXPECT_EQ(study.getValue(StudyColumn::Entry), c.shown) << c.text;
    }
    // No fixture resets these globals here, and the next test expects its date in format 0 with 24
    // hours.
    util::setDateFormat(0);
    util::setAmPm(false);
}

TEST(StudyEntryDate, AnEmptyTextIsNowAndAnImpossibleOneIsInvalid) {
    StudyInfo study(kSourceImageServer);
    // Called directly, an empty text means the current time. This differs from building the
    // derived values, where an empty entry date leaves the column alone.
    study.setEntryDate("");
    std::chrono::sys_seconds when{};
    ASSERT_TRUE(study.getEntryDateTime(when));
    EXPECT_NE(study.getValue(StudyColumn::Entry), "");
    study.setEntryDate("2021-13-01 00:00:00");
    EXPECT_FALSE(study.getEntryDateTime(when));
    EXPECT_EQ(study.getValue(StudyColumn::Entry), "");
    // Slashes and a "T" in the places of the separators are accepted, since the fields are taken
    // by position and the characters between them are not examined.
    study.setEntryDate("2021/12/31T23:59:59");
    ASSERT_TRUE(study.getEntryDateTime(when));
    EXPECT_EQ(study.getValue(StudyColumn::Entry), "2021/12/31 23:59:59");
}

} // namespace
