// The density of a point and the cardiothoracic ratio with its CSV line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include <fstream>
#include <memory>
#include <sstream>

#include "TestFormatter.h"
#include "TestImages.h"
#include "core/files/FileUtil.h"
#include "core/geometry/LineSegment.h"
#include "core/geometry/dPoint.h"
#include "core/settings/IniFileManager.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "image/Phantom.h"
#include "imagerec/ImageRecordDicom.h"
#include "measure/MeasureCRatio.h"
#include "measure/MeasureDensity.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureSettings.h"
#include "records/columns/StudyColumn.h"
#include "records/study/StudyInfo.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

using platform::gfx::Point;

namespace measure_density_c_ratio_test {

// Each pixel of the 64 x 48 image holds x + 100 * y. As x stays below 100, a density tells which
// pixel was read: 2040 is x 40, y 20.
std::unique_ptr<ImageInfo> ramp(double spacing, const std::string& modality = "CT") {
    auto image = measuretest::imageWithSpacing(spacing, spacing, modality);
    image->setPixelImage(
        kytest::makePhantom(64, 48, 1, 16, false, [](int x, int y, int) { return x + 100 * y; }));
    return image;
}

// The directions are filled in either way; withOrientation changes just the flag, so a test
// without orientation shows that the flag is respected.
void placeAt(ImageInfo& image, dPoint position, bool withOrientation) {
    ImageHeader& header = *image.getAttributeHeader();
    header.positionValid = true;
    header.position[0] = position.x;
    header.position[1] = position.y;
    header.position[2] = position.z;
    header.orientationValid = withOrientation;
    header.rowDirection[0] = 1;
    header.columnDirection[1] = 1;
}

// The derive calls come last because they work on the values set before them. Images get the study
// as a plain pointer, so a test keeps the returned object alive while it uses the image.
std::unique_ptr<StudyInfo> patient(const char* id, const char* alphabet, const char* date) {
    auto study = std::make_unique<StudyInfo>(0);
    study->setValue(StudyColumn::PatientId, id);
    study->setValue(StudyColumn::Alphabet, alphabet);
    study->setValue(StudyColumn::StudyDateReceived, date);
    study->setValue(StudyColumn::StudyTimeReceived, "101500");
    study->setValue(StudyColumn::HeightReceived, "170");
    study->setValue(StudyColumn::WeightReceived, "70");
    study->setValue(StudyColumn::Sex, "M");
    study->deriveDateTime();
    study->deriveBodyMeasures();
    return study;
}

TEST(MeasureDensity, PixelValueAndPatientPosition) {
    auto image = ramp(0.5);
    placeAt(*image, {-100, -100, 50}, true);
    MeasureDensity d;
    std::string out = "untouched";
    EXPECT_FALSE(d.getValueText(out, MeasureItem::MeanValue));
    ASSERT_TRUE(d.measure(*image, {40, 20}));
    // 40 + 100 * 20. The patient position is the header's position plus the pixel steps: -100 + 40
    // * 0.5 = -80 and -100 + 20 * 0.5 = -90, while z stays 50.
    EXPECT_DOUBLE_EQ(d.getDensity(), 2040);
    EXPECT_TRUE(d.hasPatientPosition());
    EXPECT_EQ(d.getPatientX(), -80);
    EXPECT_EQ(d.getPatientY(), -90);
    EXPECT_EQ(d.getPatientZ(), 50);
    EXPECT_EQ(d.getResultText(nullptr), "2040.00");
    EXPECT_EQ(d.getText(nullptr, nullptr), "2040.00");
    ASSERT_TRUE(d.getValueText(out, MeasureItem::MeanValue));
    EXPECT_EQ(out, "2040.00");
    EXPECT_FALSE(d.getValueText(out, MeasureItem::MaxValue));
    MeasureLabelFormatter f = measuretest::makeFormatter();
    f.displayMode = 1;
    EXPECT_EQ(d.getResultText(&f), "2040.0 HU X:40,Y:20 X:-80,Y:-90,Z:50");

    // Without Image Orientation: no patient position.
    placeAt(*image, {-100, -100, 50}, false);
    // The same object measures again, so the position of the first call must be cleared and not
    // left at -80; the density still comes, as 3 + 100 * 2.
    ASSERT_TRUE(d.measure(*image, {3, 2}));
    EXPECT_FALSE(d.hasPatientPosition());
    EXPECT_EQ(d.getPatientX(), 0);
    EXPECT_EQ(d.getPatientZ(), 0);
    EXPECT_DOUBLE_EQ(d.getDensity(), 203);

    // No pixels: false and invalid.
    EXPECT_FALSE(d.measure(*measuretest::imageWithSpacing(1, 1), {3, 2}));
    EXPECT_FALSE(d.isValid());
}

TEST(MeasureDensity, MembersOfAJoinedImage) {
    auto image = ramp(1);
    auto* member = new ImageInfo(nullptr, false, 0);
    member->setPixelImage(
        kytest::makePhantom(20, 48, 1, 16, false, [](int x, int, int) { return 7000 + x; }));
    member->setTileOffsets(4, 0);
    image->addFrame(member);
    image->setTileLayout(1);
    MeasureDensity d;
    // The first image covers x 0 to 63 and the member, 20 wide, x 64 to 83, shifted down by 4. So
    // (70, 10) becomes (70 - 64, 10 - 4) = (6, 6) with value 7006, (70, 1) falls above the
    // member's first row and (100, 10) lies right of its last column.
    ASSERT_TRUE(d.measure(*image, {70, 10}));
    EXPECT_EQ(d.getPoint(), (Point{6, 6})) << "in the member's own pixels";
    EXPECT_DOUBLE_EQ(d.getDensity(), 7006);
    ASSERT_TRUE(d.measure(*image, {5, 10}));
    EXPECT_DOUBLE_EQ(d.getDensity(), 1005);
    EXPECT_FALSE(d.measure(*image, {70, 1})) << "above the shifted member: on no image";
    EXPECT_FALSE(d.measure(*image, {100, 10})) << "beyond the last member";
    EXPECT_FALSE(d.isValid());
}

TEST(MeasureDensity, SuvUnitByTheDisplayMode) {
    const auto study = patient("P1", "A", "20240131");
    auto image = ramp(2, "PT");
    image->setOwner(study.get());
    measuretest::showSuv(*image);
    MeasureLabelFormatter f = measuretest::makeFormatter();
    f.pos = {true, false, false};
    f.displayMode = 2;
    MeasureSettings settings;
    settings.suvMode = 2;
    {
        // The settings count for the lifetime of this object, so the measurement and its texts
        // stay inside the block, which ends before the second set takes over.
        const ScopedMeasureSettings scoped(settings);
        MeasureDensity d;
        ASSERT_TRUE(d.measure(*image, {10, 0}));
        EXPECT_EQ(d.getSuvType(), 2);
        // BSA 1.8097 m² of 70 kg: factor 0.025853.
        EXPECT_NEAR(d.getDensity(), 10 * 1.8097 / 70, 1e-4);
        // Pixel 10 times 0.025853 is 0.2585, shown as 0.3. Display mode 2 keeps HU and puts the
        // SUV unit on a line of its own; mode 3 drops HU and the line break.
        EXPECT_EQ(d.getText(&f, image.get()), "0.3 HU\n(SUVbsa)");
        f.displayMode = 3;
        EXPECT_EQ(d.getText(&f, image.get()), "0.3(SUVbsa)");
        f.displayMode = 2;
    }
    settings.suvMode = 0;
    const ScopedMeasureSettings scoped(settings);
    MeasureDensity d;
    ASSERT_TRUE(d.measure(*image, {10, 0}));
    EXPECT_EQ(d.getSuvType(), 0);
    EXPECT_DOUBLE_EQ(d.getDensity(), 10);
    EXPECT_EQ(d.getText(&f, image.get()), "10.0 HU\n") << "no unit, the line break stays";
}

/// 120 across a vertical axis, then 300 (or nothing).
std::unique_ptr<MeasureCRatio> ratioOf(const ImageInfo& image, bool degenerate = false) {
    auto r = std::make_unique<MeasureCRatio>();
    // The axis lies at x 0, the first width runs from x 10 to 130 and the second from 0 to 300, so
    // the ratio is 100 * 120 / 300 = 40. The degenerate form gives the second segment equal ends:
    // its width is 0 and there is nothing to divide by.
    r->measure(image, LineSegment(0, 0, 0, 400), LineSegment(10, 50, 130, 50),
               degenerate ? LineSegment(5, 60, 5, 60) : LineSegment(0, 60, 300, 60), 1);
    return r;
}

TEST(MeasureCRatio, WidthsAndRatio) {
    auto image = measuretest::imageWithSpacing(0, 0, "CR");
    const auto owned = ratioOf(*image);
    const MeasureCRatio& r = *owned;
    // Angle is no value of this class: the text passed in must stay as it was.
    const struct {
        int kind;
        const char* text;
    } kinds[] = {{MeasureItem::Ratio, "40.00"},
                 {MeasureItem::FirstWidth, "120.00"},
                 {MeasureItem::SecondWidth, "300.00"},
                 {MeasureItem::Angle, "untouched"}};
    for (const auto& k : kinds) {
        std::string out = "untouched";
        r.getValueText(out, k.kind);
        EXPECT_EQ(out, k.text) << k.kind;
    }
    EXPECT_EQ(r.getResultText(nullptr), "40.00(H:120.00/B:300.00)");
    MeasureLabelFormatter f = measuretest::makeFormatter();
    f.displayMode = 1;
    EXPECT_EQ(r.getResultText(&f), "H:120.00 px/B:300.00 px/CTR:40.0 %");
    EXPECT_EQ(r.getItemText(&f, MeasureItem::FirstWidth), "120.00");
    EXPECT_EQ(r.getItemTextAlt(&f, MeasureItem::SecondWidth), " px");
    EXPECT_EQ(r.getItemTextAlt(nullptr, MeasureItem::SecondWidth), "");

    const auto degeneratePtr = ratioOf(*image, true);
    const MeasureCRatio& degenerate = *degeneratePtr;
    EXPECT_EQ(degenerate.getResultText(nullptr), "H:120.00");
    // Without a second width no single value is given out, not even the first width, although the
    // result text above still shows it.
    for (int kind : {MeasureItem::Ratio, MeasureItem::FirstWidth, MeasureItem::SecondWidth}) {
        std::string out = "untouched";
        EXPECT_FALSE(degenerate.getValueText(out, kind));
    }
}

TEST(MeasureCRatio, WritesItsCsvLineInsideTheFolder) {
    kytest::TempDir folder;
    const auto study = patient("P001", "YAMADA", "2024-01-31");
    auto image = measuretest::imageWithSpacing(0, 0, "CR");
    image->setOwner(study.get());
    image->setAttribute(ImageAttribute::OtherPatientIds, "X9");
    const auto owned = ratioOf(*image);
    const MeasureCRatio& r = *owned;
    IniFileManager settings;
    EXPECT_FALSE(r.exportCsv(*image, folder.path(), nullptr)) << "no settings";
    EXPECT_FALSE(ratioOf(*image, true)->exportCsv(*image, folder.path(), &settings)) << "no second width";

    // The default name and line.
    ASSERT_TRUE(r.exportCsv(*image, folder.path(), &settings));
    // Parses the file with Python's csv module, so the quoting is judged by an independent reader.
    // The path goes in through standard input and the fields come back joined by a bar.
    const auto read = [](const std::string& path) {
        const kytest::RunResult result = kytest::runPython("import csv, sys\n"
                                                           "for row in csv.reader(open(sys.stdin.read())):\n"
                                                           "    print('|'.join(row))\n",
                                                           path);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    };
    // By default the name is the study date plus the patient ID, and the line holds the other
    // patient ID, the Alphabet column and the ratio. The date was given as 2024-01-31 and loses
    // its dashes.
    EXPECT_EQ(read(folder.file("20240131P001.csv")), "X9|YAMADA|40.00\n");
    struct stat written {};
    ASSERT_EQ(::stat(folder.file("20240131P001.csv").c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 0777, 0600U) << "the line names the patient";

    // Templates; a value holding a comma or a quote is quoted; a hostile ID stays a file name.
    const auto hostile = patient("../x", "YAMADA, \"TARO\"", "20240131");
    image->setOwner(hostile.get());
    // Keywords inside the template are replaced by values. A slash from a value becomes an
    // underscore in the file name, so ../x gives .._x, while the line's contents keep the ID
    // unchanged.
    settings.setString("CRATIO", "FILENAME", "CR_STUDYDATE_PATIENTID.csv");
    settings.setString("CRATIO", "CONTENTS",
                       "PATIENTID,STUDYDATE,STUDYTIME,CRATIO,HEART,BREAST,OTHERID,ALPHABET");
    ASSERT_TRUE(r.exportCsv(*image, folder.path(), &settings));
    EXPECT_EQ(read(folder.file("CR_20240131_.._x.csv")),
              "../x|20240131|101500|40.00|120.00|300.00|X9|YAMADA, \"TARO\"\n");
    const auto slash = patient("a/b", "B", "20240131");
    image->setOwner(slash.get());
    ASSERT_TRUE(r.exportCsv(*image, folder.path(), &settings));
    EXPECT_TRUE(std::ifstream(folder.file("CR_20240131_a_b.csv")).good());

    // A template that climbs out is refused.
    settings.setString("CRATIO", "FILENAME", "../PATIENTID.csv");
    // Here the slash stands in the template itself, not in a value: such a name is not rewritten,
    // the export fails.
    EXPECT_FALSE(r.exportCsv(*image, folder.path(), &settings));
    settings.setString("CRATIO", "FILENAME", "CURRENTDATE.csv");
    ASSERT_TRUE(r.exportCsv(*image, folder.path(), &settings));

    // A model key needs the data set; the bare prefix never matches; a matching model picks its
    // folder.
    kytest::TempDir other;
    settings.setString("CRATIO", "FILENAME", "model.csv");
    // A key with no model after the prefix. It points at the other folder, so a wrong match would
    // move the file there and the check on folder below would fail.
    settings.setString("CRATIO", "PATH:MODELNAME:", other.path());
    EXPECT_FALSE(r.exportCsv(*image, folder.path(), &settings)) << "no data set to read the model from";
    auto* dicom = new SFDicomFile(dicomfix::dictionary());
    dicom->setString(tags::kManufacturerModelName.group, tags::kManufacturerModelName.element, "LO",
                     "Scanner 9");
    imagerec::setDicom(*image, dicom);
    ASSERT_TRUE(r.exportCsv(*image, folder.path(), &settings));
    EXPECT_TRUE(std::ifstream(folder.file("model.csv")).good()) << "the bare prefix matched nothing";
    settings.setString("CRATIO", "PATH:MODELNAME:Scanner 9", other.path() + "sub");
    ASSERT_TRUE(FileUtil::createFolder(other.path() + "sub"));
    // The key now names the scanner's model, so this file lands in sub although folder is passed
    // in.
    ASSERT_TRUE(r.exportCsv(*image, folder.path(), &settings));
    EXPECT_TRUE(std::ifstream(other.path() + "sub/model.csv").good());
    EXPECT_FALSE(std::ifstream(folder.file("model.csv.tmp")).good()) << "no temporary left behind";
    // A link planted under the old fixed temporary name is neither followed nor disturbed.
    kytest::writeFile(other.path() + "victim", "kept");
    // model.csv already exists in sub from the export before, so this one has to replace it.
    // Writing through the link would overwrite victim, whose text is compared afterwards.
    std::filesystem::create_symlink(other.path() + "victim", other.path() + "sub/model.csv.tmp");
    ASSERT_TRUE(r.exportCsv(*image, folder.path(), &settings));
    EXPECT_EQ(kytest::readFile(other.path() + "victim"), "kept");
}

} // namespace measure_density_c_ratio_test
