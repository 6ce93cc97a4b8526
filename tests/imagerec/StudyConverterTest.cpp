// Study records from data sets: the columns the converter fills, compared with dcmdump's values,
// and the splits, fallbacks and reserved columns of the local settings.

#include <gtest/gtest.h>

#include "ImageRecFixtures.h"
#include "core/text/TextUtil.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "records/study/StudyInfo.h"
#include "support/DcmDump.h"
#include "support/TestSupport.h"

namespace {

// Finds one element's value in dcmdump's output, in the form the converter should store. An
// element that is absent yields an empty string, so the column compared with it has to be empty as
// well.
std::string dumped(const std::string& output, std::uint16_t group, std::uint16_t element) {
    // Depth 0 restricts the search to the top level. The same tag may occur inside a sequence
    // item, and its value there must not be taken for the study's.
    for (const dcmdump::Line& line : dcmdump::parse(output))
        if (line.depth == 0 && line.group == group && line.element == element) {
            std::string value = line.value;
            // dcmdump prints text values in square brackets: [DOE^JANE] becomes DOE^JANE. Values
            // printed without them pass through unchanged.
            if (value.size() >= 2 && value.front() == '[')
                value = value.substr(1, value.size() - 2);
            // DICOM pads values to an even length, so trailing blanks are not part of the text.
            return util::trimRight(value);
        }
    return {};
}

// dcmdump serves as an independent reader of the same file, so an error in this program's own
// parser can't hide by appearing on both sides of the comparison.
TEST(StudyConverterTest, ColumnsAgreeWithDcmdump) {
    const auto& corpus = imagerecfix::corpus();
    ASSERT_TRUE(corpus.made);
    const std::string output = dcmdump::run(corpus.path("ct"), {});
    const DicomFileRef file = imagerecfix::open(corpus.path("ct"));
    ASSERT_TRUE(file);
    StudyInfo study(kSourceDicomPeer);
    ImageDicomConvUtil::toStudyInfo(*file, study);
    // Each row pairs a column with the group and element it must come from. A column that copies a
    // single element can be covered by adding a row here.
    const struct {
        StudyColumn column;
        std::uint16_t group;
        std::uint16_t element;
    } cases[] = {
        {StudyColumn::PatientId, 0x0010, 0x0020},
        {StudyColumn::Sex, 0x0010, 0x0040},
        {StudyColumn::BirthDateReceived, 0x0010, 0x0030},
        {StudyColumn::AgeReceived, 0x0010, 0x1010},
        {StudyColumn::StudyIuid, 0x0020, 0x000D},
        {StudyColumn::StudyDateReceived, 0x0008, 0x0020},
        {StudyColumn::ModalityReceived, 0x0008, 0x0060},
        {StudyColumn::AccessionNo, 0x0008, 0x0050},
        {StudyColumn::StudyId, 0x0020, 0x0010},
        {StudyColumn::ReferringPhysician, 0x0008, 0x0090},
        {StudyColumn::Bui, 0x0018, 0x0015},
        {StudyColumn::DeviceName, 0x0008, 0x1090},
        {StudyColumn::HeightReceived, 0x0010, 0x1020},
        {StudyColumn::WeightReceived, 0x0010, 0x1030},
        {StudyColumn::InstitutionNameReceived, 0x0008, 0x0080},
        {StudyColumn::OtherId, 0x0010, 0x1000},
        {StudyColumn::PatientComment, 0x0010, 0x4000},
        {StudyColumn::StudyDescription, 0x0008, 0x1030},
        {StudyColumn::Manufacture, 0x0008, 0x0070},
        {StudyColumn::SoftwareVersion, 0x0018, 0x1020},
        {StudyColumn::StationName, 0x0008, 0x1010},
    };
    for (const auto& c : cases)
        EXPECT_EQ(study.getValue(c.column), dumped(output, c.group, c.element))
            << "(" << std::hex << c.group << "," << c.element << ")";
    EXPECT_EQ(study.getValue(StudyColumn::StudyTimeReceived), "093000");
    EXPECT_EQ(study.getValue(StudyColumn::Alphabet), "DOE^JANE");
    // One element with several values is split over numbered columns: the first performing
    // physician goes to column 1, the second to column 2.
    EXPECT_EQ(study.getValue(StudyColumn::PerformingPhysician1), "PERF^A");
    EXPECT_EQ(study.getValue(StudyColumn::PerformingPhysician2), "PERF^B");
    // Steps through the enumerators by number, from R1 at i = 0 to R7 at i = 6. This needs
    // ReadingPhysician1 and the six after it to stay consecutive in StudyColumn.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(
            study.getValue(static_cast<StudyColumn>(static_cast<int>(StudyColumn::ReadingPhysician1) + i)),
            "R" + std::to_string(i + 1));
}

TEST(StudyConverterTest, FallbacksAndColumnsLeftAlone) {
    // Without a dictionary the element types can't be looked up, so each setString() call names
    // its own.
    SFDicomFile file(nullptr);
    // Modalities in Study is set and Modality (0008,0060) is not, so the modality column has to
    // fall back to this element and keep both values joined.
    file.setString(0x0008, 0x0061, "CS", "CT\\MR");
    file.setString(0x0008, 0x1050, "PN", "A");
    file.setString(0x0008, 0x0030, "TM", "101010.5");
    StudyInfo study(kSourceRegistered);
    // Filled beforehand to tell a column left alone from one that was overwritten. With the single
    // name "A" there is no second physician, and the converter must not clear that column.
    study.setValue(StudyColumn::PerformingPhysician2, "kept");
    study.setValue(StudyColumn::SeriesCount, "kept");
    ImageDicomConvUtil::toStudyInfo(file, study);
    EXPECT_EQ(study.getValue(StudyColumn::ModalityReceived), "CT\\MR");
    EXPECT_EQ(study.getValue(StudyColumn::PerformingPhysician1), "A");
    EXPECT_EQ(study.getValue(StudyColumn::PerformingPhysician2), "kept");
    EXPECT_EQ(study.getValue(StudyColumn::StudyTimeReceived), "101010.5");
    EXPECT_EQ(study.getValue(StudyColumn::SeriesCount), "kept"); // only C-FIND answers carry it
}

TEST(StudyConverterTest, ReservedColumnsFollowTheLocalSettings) {
    kytest::TempDir home;
    // Points the settings at the temporary folder. It has to be in place before toStudyInfo()
    // runs, because the conversion looks up the reserved columns there.
    kytest::ScopedEnv env("KY_HOME", home.path());
    // Five forms of the setting: a group without an element, a proper pair, a group that is no hex
    // number, an entry with no value, and a pair followed by a superfluous third part.
    kytest::writeFile(home.file("KyCommon.ini"), "[LOCALDB]\r\nRESERVE1=0010\r\nRESERVE2=0008,0080\r\n"
                                                 "RESERVE3=zz,0080\r\nRESERVE4=\r\nRESERVE5=0008,1010,9\r\n");
    SFDicomFile file(nullptr);
    // The trailing blanks show that reserved columns are trimmed: "Hospital" is expected.
    file.setString(0x0008, 0x0080, "LO", "Hospital  ");
    file.setString(0x0008, 0x1010, "SH", "ST1");
    // The element that zz,0080 leads to once its group is read as 0.
    file.setString(0x0000, 0x0080, "LO", "");
    StudyInfo study(kSourceRegistered);
    // All five start from the same text, so a setting that names no element can be recognised by
    // its column still holding it.
    for (StudyColumn c : {StudyColumn::Reserve1, StudyColumn::Reserve2, StudyColumn::Reserve3,
                          StudyColumn::Reserve4, StudyColumn::Reserve5})
        study.setValue(c, "old");
    ImageDicomConvUtil::toStudyInfo(file, study);
    EXPECT_EQ(study.getValue(StudyColumn::Reserve1), "old"); // one part names no element
    EXPECT_EQ(study.getValue(StudyColumn::Reserve2), "Hospital");
    EXPECT_EQ(study.getValue(StudyColumn::Reserve3), ""); // group zz reads as 0
    EXPECT_EQ(study.getValue(StudyColumn::Reserve4), "old");
    // The third part, 9, makes no difference: the first two select (0008,1010).
    EXPECT_EQ(study.getValue(StudyColumn::Reserve5), "ST1");

    // Names a folder that was not created, so there are no settings to find. The column keeps its
    // text although the file holds (0008,0080), which also shows that the settings of the first
    // conversion are not carried over to the next.
    kytest::ScopedEnv nowhere("KY_HOME", home.file("missing/"));
    StudyInfo other(kSourceRegistered);
    other.setValue(StudyColumn::Reserve2, "old");
    ImageDicomConvUtil::toStudyInfo(file, other);
    EXPECT_EQ(other.getValue(StudyColumn::Reserve2), "old");
}

} // namespace
