/*
 * Checks how still image profiles are read from INI text and how one is chosen for a series. Text
 * goes through settingsFrom into StillImageProfileSet::load, and selectProfile then gives the
 * first profile that fits a series built by hand, or else the default. The series has to hang
 * under a study first, which also carries the AE title and institution the rules look at. The last
 * test needs no store and calls the two KeyData matching forms directly.
 */
#include <gtest/gtest.h>

#include "ProfilesTestSupport.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StillImageProfile.h"
#include "records/study/StudyInfo.h"
#include "support/TestSupport.h"

namespace {

using FOR_SUBSERIES_STILLIMAGE::KeyData;
using FOR_SUBSERIES_STILLIMAGE::selectProfile;

// Order matters, as the first match wins: rule 4 limits nothing but takes any modality, so it
// stands last and catches what rules 1 to 3 refuse. Rule 3 compares whole texts through
// EXACT_SUBKEY, rule 1 looks for contained text.
const char* const kProfiles = "[PROFILE_STILLIMAGE]\nTOTAL=4\n"
                              "[PROFILE_STILLIMAGE:DEFAULT]\nENABLE_SUBSERIES=true\nSUBSERIES_KEY=1\n"
                              "[PROFILE_STILLIMAGE:1]\nMODALITY=CT|MR\nENABLE_SUBSERIES=true\n"
                              "SERIES_DESCRIPTION=HEAD\nNOSUBSERIES_DIFFRANGE_IMAGEPOSITION=0.5\n"
                              "[PROFILE_STILLIMAGE:2]\nMODALITY=*\nSECONDARY=true\nSUBSERIES_KEY=3\n"
                              "[PROFILE_STILLIMAGE:3]\nMODALITY=*\nBODY_PART=CHEST\nEXACT_SUBKEY=true\n"
                              "INSTITUTION=City\nAETITLE=CT1|CT2\nSUBSERIES_KEY=x\n"
                              "[PROFILE_STILLIMAGE:4]\nMODALITY=*\nDONT_SUBSERIES_DIFFANGLE_ACCID=0.2\n";

struct SelectCase {
    const char* name;
    const char* modality;
    const char* bodyPart;
    const char* description;
    const char* aeTitle;
    const char* institution;
    bool secondaryImage;
    const char* section;
};

class StillImageSelection : public ::testing::TestWithParam<SelectCase> {};

TEST_P(StillImageSelection, TakesTheFirstMatchingRule) {
    const SelectCase& c = GetParam();
    StillImageProfileSet set;
    set.load(*kytest::settingsFrom(kProfiles));
    StudyInfo study(kSourceImageServer);
    study.setValue(StudyColumn::AeTitleReceived, c.aeTitle);
    study.setValue(StudyColumn::InstitutionName, c.institution);
    auto* series = new SeriesInfo(&study, false);
    study.addChild(series);
    series->setValue(SeriesColumn::ModalityReceived, c.modality);
    series->setValue(SeriesColumn::Bui, c.bodyPart);
    series->setValue(SeriesColumn::SeriesDescription, c.description);
    auto* image = new ImageInfo(&study, false, 0);
    // Nothing else marks the series as secondary, so the state has to come from the image: class
    // ending in 1.7 is Secondary Capture Image Storage, the one ending in 1.2 is CT Image Storage.
    image->setAttribute(ImageAttribute::SopClassUid,
                        c.secondaryImage ? "1.2.840.10008.5.1.4.1.1.7" : "1.2.840.10008.5.1.4.1.1.2");
    series->addImage(image);
    const auto* profile = selectProfile(set, *series);
    ASSERT_NE(profile, nullptr) << c.name;
    EXPECT_EQ(profile->getSectionName(), c.section) << c.name;
}

// The US rows aim at rule 3. CHEST with CT2 and City fits all its keys, CHEST_PA only contains
// CHEST, and AE title CT equals neither CT1 nor CT2, so the last two fall to rule 4. In the
// secondary row modality and description fit rule 1, yet that rule does not take a secondary
// series.
const SelectCase kSelectCases[] = {
    {"CT head", "CT", "", "HEAD CT", "", "", false, "PROFILE_STILLIMAGE:1"},
    {"containing form of the modality", "XMRX", "", "HEAD", "", "", false, "PROFILE_STILLIMAGE:1"},
    {"description missing", "CT", "", "BODY", "", "", false, "PROFILE_STILLIMAGE:4"},
    {"secondary rule for a secondary series", "CT", "", "HEAD", "", "", true, "PROFILE_STILLIMAGE:2"},
    {"exact body part", "US", "CHEST", "", "CT2", "City", false, "PROFILE_STILLIMAGE:3"},
    {"exact body part rejects CHEST_PA", "US", "CHEST_PA", "", "CT2", "City", false, "PROFILE_STILLIMAGE:4"},
    {"exact AE alternative", "US", "CHEST", "", "CT", "City", false, "PROFILE_STILLIMAGE:4"},
};

INSTANTIATE_TEST_SUITE_P(Rules, StillImageSelection, ::testing::ValuesIn(kSelectCases),
                         [](const auto& info) { return kytest::caseName(info.param.name); });

TEST(StillImageProfiles, ReadEveryKeyAndFallBackToTheDefault) {
    StillImageProfileSet set;
    set.load(*kytest::settingsFrom(kProfiles));
    ASSERT_EQ(set.getProfiles().size(), 4u);
    const auto& first = *set.getProfiles()[0];
    EXPECT_TRUE(first.m_enable);
    EXPECT_DOUBLE_EQ(first.m_positionRange, 0.5);
    // Section 1 does not set DONT_SUBSERIES_DIFFANGLE_ACCID, so 0.1 is what a profile holds
    // without the key.
    EXPECT_DOUBLE_EQ(first.m_angleAccuracy, 0.1);
    EXPECT_EQ(set.getProfiles()[2]->m_subseriesKey, 0); // "x" is no number
    EXPECT_DOUBLE_EQ(set.getProfiles()[3]->m_angleAccuracy, 0.2);
    EXPECT_EQ(set.getDefault().m_subseriesKey, 1);

    // A series without a study takes none; with no profile matching, the default.
    SeriesInfo orphan(nullptr, false);
    EXPECT_EQ(selectProfile(set, orphan), nullptr);
    StillImageProfileSet empty;
    StudyInfo study(kSourceImageServer);
    auto* series = new SeriesInfo(&study, false);
    study.addChild(series);
    // Compares addresses, not contents: the result points into the set, so the set must outlive
    // it.
    EXPECT_EQ(selectProfile(empty, *series), &empty.getDefault());
}

TEST(StillImageProfiles, ASecondLoadKeepsTheDefaultAsFirstRead) {
    StillImageProfileSet set;
    set.load(*kytest::settingsFrom(kProfiles));
    // The list is replaced, from four profiles to one, while the default stays at key 1 although
    // this text says 2.
    set.load(
        *kytest::settingsFrom("[PROFILE_STILLIMAGE]\nTOTAL=1\n[PROFILE_STILLIMAGE:DEFAULT]\nSUBSERIES_KEY=2\n"
                              "[PROFILE_STILLIMAGE:1]\nMODALITY=US\n"));
    EXPECT_EQ(set.getDefault().m_subseriesKey, 1);
    ASSERT_EQ(set.getProfiles().size(), 1u);
    EXPECT_EQ(set.getProfiles()[0]->getKeyData()->keys[0], "US");
}

TEST(StillImageProfiles, ATotalBeyondTheSectionsGivesOneEmptyProfileThatTakesEverySeries) {
    StillImageProfileSet set;
    // Reading ends at the first absent section instead of running up to TOTAL: section 1 gives one
    // profile, absent section 2 gives an empty one, and nothing more is built.
    set.load(*kytest::settingsFrom("[PROFILE_STILLIMAGE]\nTOTAL=2000000000\n"
                                   "[PROFILE_STILLIMAGE:1]\nMODALITY=CT\nENABLE_SUBSERIES=true\n"));
    ASSERT_EQ(set.getProfiles().size(), 2u);
    const auto& missing = *set.getProfiles()[1];
    EXPECT_FALSE(missing.m_enable);
    StudyInfo study(kSourceImageServer);
    auto* series = new SeriesInfo(&study, false);
    study.addChild(series);
    series->setValue(SeriesColumn::ModalityReceived, "MR");
    EXPECT_EQ(selectProfile(set, *series), &missing);
}

TEST(StillImageKeyData, MatchingFormsOfTheRules) {
    KeyData rule;
    rule.keys[0] = "CT|MR";
    KeyData data;
    data.keys[0] = "MR";
    EXPECT_TRUE(KeyData::matchesContaining(rule, data));
    EXPECT_TRUE(KeyData::matchesExactly(rule, data));
    // MRX contains the alternative MR but equals neither CT nor MR, which is where the two forms
    // part.
    data.keys[0] = "MRX";
    EXPECT_TRUE(KeyData::matchesContaining(rule, data));
    EXPECT_FALSE(KeyData::matchesExactly(rule, data));
    rule.keys[0] = "CT|";
    data.keys[0] = "US";
    EXPECT_TRUE(KeyData::matchesContaining(rule, data)); // an empty alternative occurs in any text
    EXPECT_FALSE(KeyData::matchesExactly(rule, data));
    rule.keys[0] = "*";
    rule.keys[1] = "CHEST";
    data.keys[1] = "CHEST_PA";
    EXPECT_TRUE(KeyData::matchesContaining(rule, data));
    EXPECT_FALSE(KeyData::matchesExactly(rule, data));
    rule.keys[1] = "*"; // only the modality rule takes "*" for any
    EXPECT_FALSE(KeyData::matchesExactly(rule, data));
}

} // namespace
