/*
 * Covers patient records from their raw columns to derived names, masking, sorting and merging,
 * plus the date column of the FAT record. Patients are filled by column number first and derived
 * afterwards, since columns 11 and 12 are worked out from the name columns. Merging compares ids
 * without leading zeros and moves unmatched patients across, which leaves the matched ones for the
 * test to free. The message table and date format are set globally, so tests that depend on them
 * set them first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/messages/Messages.h"
#include "core/text/DateUtil.h"
#include "records/rows/FatInfo.h"
#include "records/study/PatientInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

namespace {

// Hands back a raw pointer that the caller must own or put in a list. buildDerivedValues runs last
// because it reads the four columns set before it.
PatientInfo* patient(const std::string& id, const std::string& name, const std::string& kana,
                     const std::string& alphabet) {
    auto* p = new PatientInfo;
    p->setValue(0, id);
    p->setValue(1, name);
    p->setValue(2, kana);
    p->setValue(3, alphabet);
    p->buildDerivedValues();
    return p;
}

TEST(PatientInfoTest, DerivedNamesFromTheFirstNameThatIsThere) {
    struct Case {
        const char* name;
        const char* kana;
        const char* alphabet;
        const char* display;
        const char* second;
    };
    // The first filled text of name, kana and alphabet becomes the display name, the next filled
    // one after it becomes the second name, and a caret turns into a space. With no name,
    // "ヤマダ^タロウ" is shown as "ヤマダ タロウ" and "Yamada" moves to second place.
    const Case cases[] = {
        {"山田^太郎", "", "", "山田 太郎", ""},
        {"山田", "", "Yamada", "山田", "Yamada"},
        {"山田", "ヤマダ", "Yamada", "山田", "ヤマダ"},
        {"", "ヤマダ^タロウ", "Yamada", "ヤマダ タロウ", "Yamada"},
        {"", "", "Yamada^Taro", "Yamada Taro", ""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PatientInfo> p(patient("1", c.name, c.kana, c.alphabet));
        EXPECT_EQ(p->getValue(11), c.display) << c.name << c.kana;
        EXPECT_EQ(p->getValue(12), c.second) << c.name << c.kana;
    }
}

TEST(PatientInfoTest, MaskingByLevel) {
    util::loadMessageTable("en");
    std::unique_ptr<PatientInfo> p(patient("P1", "N", "K", "A"));
    // Overwrites the derived columns too, so that each of the 25 columns holds a text of its own.
    for (int column = 0; column < 25; ++column)
        p->setValue(column, "v" + std::to_string(column));
    const int level1[] = {0, 1, 2, 3, 5, 11, 12, 13, 24};
    const int level2[] = {16, 17, 18};
    for (int column = 0; column < 25; ++column) {
        const bool first = std::find(std::begin(level1), std::end(level1), column) != std::end(level1);
        const bool second = std::find(std::begin(level2), std::end(level2), column) != std::end(level2);
        EXPECT_FALSE(p->isMasked(column, 0)) << column;
        EXPECT_EQ(p->isMasked(column, 1), first) << column;
        // Levels add up: level 2 hides its own three columns as well as the nine of level 1.
        EXPECT_EQ(p->isMasked(column, 2), first || second) << column;
    }
    EXPECT_EQ(p->getValue(0, 1), "***");
    EXPECT_EQ(p->getValue(4, 1), "v4"); // sex stays visible
}

TEST(PatientInfoTest, NameSortPutsPatientsWithoutNamesLast) {
    std::unique_ptr<PatientInfo> a(patient("1", "", "A", "")), b(patient("2", "", "", "B")),
        none(patient("3", "X", "", ""));
    // The patient called "X" has neither kana nor alphabet and counts as nameless for this sort,
    // so it stays last in both directions.
    for (bool descending : {false, true}) {
        EXPECT_LT(a->compare(*none, PatientInfo::kCompareNameKey, 11, descending), 0);
        EXPECT_GT(none->compare(*b, PatientInfo::kCompareNameKey, 11, descending), 0);
    }
    EXPECT_LT(a->compare(*b, PatientInfo::kCompareNameKey, 11, false), 0);
    EXPECT_GT(a->compare(*b, PatientInfo::kCompareNameKey, 11, true), 0);
    EXPECT_EQ(none->compare(*none, PatientInfo::kCompareNameKey, 11, false), 0);
}

StudyInfoList* studiesOf(const std::string& patientId, std::initializer_list<const char*> uids) {
    auto* list = new StudyInfoList(true);
    for (const char* uid : uids) {
        auto* study = new StudyInfo(kSourceImageServer);
        study->setValue(StudyColumn::PatientId, patientId);
        study->setValue(StudyColumn::StudyIuid, uid);
        study->setValue(StudyColumn::Sex, "F");
        list->push_back(study);
    }
    return list;
}

TEST(PatientInfoTest, MergeFoldsIdsWithLeadingZeros) {
    PatientInfoList mine(true), other(false);
    mine.push_back(patient("00123", "", "", ""));
    mine.push_back(patient("", "", "", ""));
    std::unique_ptr<StudyInfoList> studies(studiesOf("123", {"1.1", "1.2"}));
    other.push_back(patient("123", "", "", ""));
    other.back()->addStudies(studies.get());
    other.push_back(patient("000", "", "", ""));
    other.push_back(patient("9", "", "", ""));
    // "00123" and "123" meet once zeros are stripped, and "000" strips to an empty text, so it
    // meets the patient without an id. "9" has no partner and moves over, giving 2 + 1 = 3.
    mine.mergePatients(other);
    ASSERT_EQ(mine.size(), 3u);
    EXPECT_EQ(mine[2]->getValue(0), "9");
    EXPECT_EQ(mine[0]->getStudies().size(), 2u);
    EXPECT_EQ(mine[0]->getValue(7), "2");
    EXPECT_EQ(mine[0]->getValue(0), "123"); // it had no studies: the first study filled it
    ASSERT_EQ(other.size(), 2u);            // the matched ones stay there
    EXPECT_EQ(other[0]->getValue(0), "123");
    EXPECT_EQ(other[1]->getValue(0), "000");
    // This list was built with false and does not free its entries, so the two left in it are
    // deleted by hand.
    delete other[0];
    delete other[1];
    EXPECT_EQ(stripLeadingZeros("000"), "");
    EXPECT_EQ(stripLeadingZeros("0102"), "102");
}

TEST(PatientInfoTest, AddStudiesFillsFromTheFirstStudyOnlyWhenEmpty) {
    std::unique_ptr<PatientInfo> p(patient("P1", "Server", "", ""));
    std::unique_ptr<StudyInfoList> first(studiesOf("S1", {"1.1"})), second(studiesOf("S2", {"1.2", "1.1"}));
    // A null list is accepted and leaves the columns as they were.
    p->addStudies(nullptr);
    EXPECT_EQ(p->getValue(0), "P1");
    p->addStudies(first.get());
    EXPECT_EQ(p->getValue(0), "S1"); // no studies yet: the study fills the columns
    EXPECT_EQ(p->getValue(4), "F");
    // The marker would be overwritten if a later batch of studies filled the columns again.
    p->setValue(0, "KEEP");
    p->addStudies(second.get());
    EXPECT_EQ(p->getValue(0), "KEEP");
    EXPECT_EQ(p->getValue(7), "2"); // 1.1 merged into the one already there
}

TEST(PatientInfoTest, ColumnTableRowsAndTitles) {
    util::loadMessageTable("en");
    const ListColumn* table = PatientInfo::getColumnTable();
    int rows = 0;
    // The table has no stored length; a row with a null key ends it.
    while (table[rows].key)
        ++rows;
    EXPECT_EQ(rows, 15);
    EXPECT_STREQ(table[1].key, "NAME");
    EXPECT_EQ(table[1].column, 11);
    EXPECT_EQ(table[0].title, "Patient ID");
    PatientInfo::applyColumnTitles({{"PATIENT_ID", "ID"}});
    // The pointer fetched earlier shows the new title, so the titles are changed in the shared
    // table itself and stay changed for later callers.
    EXPECT_EQ(table[0].title, "ID");
}

TEST(FatInfoTest, DateColumnToDisplayFormAndBack) {
    util::setDateFormat(0);
    FatInfo fat;
    EXPECT_EQ(fat.getKind(), kRecordFat);
    fat.setValue(0, "20240131");
    fat.buildDerivedValues();
    EXPECT_NE(fat.getValue(0), "20240131");
    // Checking the way back keeps the test free of the exact display layout.
    EXPECT_EQ(util::parseDisplayDateTime(fat.getValue(0).str()), "20240131");
    FatInfo odd;
    // A text that is not a full eight-digit date is left untouched.
    odd.setValue(0, "2024");
    odd.buildDerivedValues();
    EXPECT_EQ(odd.getValue(0), "2024");
}

} // namespace
