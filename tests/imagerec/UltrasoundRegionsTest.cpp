// The calibrated regions of echo images read from files made by xml2dcm, checked against
// dcmdump, and the pairing of the left-ventricle phases of two images of one series.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ImageRecFixtures.h"
#include "core/text/Numbers.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/ImageRecordUltrasound.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "support/DcmDump.h"
#include "support/TestAnnotationSets.h"
#include "support/TestSupport.h"
#include "support/UltrasoundRegionXml.h"

namespace {

const kytest::UltrasoundRegionText kRegions[] = {
    {10, 20, 300, 400, 1, 3, 3, "0.02", "0.03"},  // a 2-D region in cm
    {0, 0, 50, 60, 1, 3, 3, "0", "-0.03"},        // delta X 0: spacing x takes delta Y
    {0, 410, 639, 479, 3, 4, 7, "0.004", "-1.5"}, // a Doppler strip: seconds and cm/s
    {5, 5, 6, 6, 0, 0, 0, "9", "9"},              // no units: not listed
};

/// An echo image of series 1.2.840.5 (number 3) with the regions above.
std::string echoXml(const std::string& sop) {
    std::string regions;
    for (const auto& r : kRegions)
        regions += kytest::ultrasoundRegionXml(r);
    return kytest::ultrasoundImageXml({sop, "1.2.840.4", "1.2.840.5", "3", 4, 4, "AAECAwQFBgcICQoLDA0ODw=="},
                                      regions);
}

struct EchoFiles {
    kytest::TempDir dir;
    bool made = true;
    std::string path(int n) const { return dir.file("echo" + std::to_string(n) + ".dcm"); }
    EchoFiles() {
        for (int n : {1, 2}) {
            const std::string xml = dir.file("echo" + std::to_string(n) + ".xml");
            kytest::writeFile(xml, echoXml("1.2.840.5." + std::to_string(n)));
            made = made && kytest::run({"xml2dcm", "+Fu", xml, path(n)}).exitCode == 0;
        }
    }
};

const EchoFiles& echoFiles() {
    static const EchoFiles files;
    return files;
}

/// An echo record of the study with file n attached, in the study's series 1.2.840.5.
ImageInfo* addEcho(StudyInfo& study, SeriesInfo& series, int n) {
    const DicomFileRef file = imagerecfix::open(echoFiles().path(n));
    if (!file)
        return nullptr;
    auto* image = new ImageInfo(&study, false, 0);
    ImageDicomConvUtil::toImageInfo(*file, nullptr, *image, true);
    imagerec::setDicom(*image, file.get());
    series.addImage(image);
    return image;
}

SeriesInfo& addSeries(StudyInfo& study) {
    auto* series = new SeriesInfo(&study, false);
    series->setValue(0, "1.2.840.5");
    series->setValue(1, "3");
    study.addChild(series);
    return *series;
}

TEST(UltrasoundRegionsTest, ScalesOfEachUnitAgreeWithDcmdump) {
    ASSERT_TRUE(echoFiles().made);
    StudyInfo study(kSourceRegistered);
    SeriesInfo& series = addSeries(study);
    ImageInfo* image = addEcho(study, series, 1);
    ASSERT_NE(image, nullptr);
    imagerec::readUltrasoundRegions(*image);
    const auto& regions = image->getUltrasoundRegions();
    ASSERT_EQ(regions.size(), 3u);
    const struct {
        double spacingX, spacingY, seconds, velocity;
    } expected[] = {{0.02, 0.03, 0, 0}, {0.03, 0.03, 0, 0}, {0, 0, 0.004, 1.5}};
    for (std::size_t i = 0; i < regions.size(); ++i) {
        EXPECT_DOUBLE_EQ(regions[i].spacingX, expected[i].spacingX) << i;
        EXPECT_DOUBLE_EQ(regions[i].spacingY, expected[i].spacingY) << i;
        EXPECT_DOUBLE_EQ(regions[i].secondsPerPixel, expected[i].seconds) << i;
        EXPECT_DOUBLE_EQ(regions[i].velocityPerPixel, expected[i].velocity) << i;
    }
    // The corners, formats and deltas as dcmdump prints them, item by item (the unit-less item
    // last, which we leave out).
    const auto dump = dcmdump::parse(dcmdump::run(echoFiles().path(1), {}));
    std::vector<std::vector<double>> items;
    for (const auto& line : dump) {
        if (line.group != 0x0018 || line.element < 0x6012 || line.element > 0x602E)
            continue;
        if (line.element == 0x6012)
            items.emplace_back();
        if (!items.empty())
            items.back().push_back(util::readLeadingNumber<double>(line.value));
    }
    ASSERT_EQ(items.size(), 4u);
    for (std::size_t i = 0; i < regions.size(); ++i) {
        // dcmdump order: format, x0, y0, x1, y1, units x, units y, delta x, delta y.
        const auto& v = items[i];
        ASSERT_EQ(v.size(), 9u);
        EXPECT_EQ(regions[i].spatialFormat, v[0]);
        EXPECT_EQ(regions[i].x0, v[1]);
        EXPECT_EQ(regions[i].y0, v[2]);
        EXPECT_EQ(regions[i].x1, v[3]);
        EXPECT_EQ(regions[i].y1, v[4]);
        if (v[5] == 3) {
            EXPECT_DOUBLE_EQ(regions[i].spacingY, std::fabs(v[8]));
        }
        if (v[6] == 7) {
            EXPECT_DOUBLE_EQ(regions[i].velocityPerPixel, std::fabs(v[8]));
        }
    }
    EXPECT_EQ(items[3][5], 0);
    EXPECT_EQ(items[3][6], 0);

    imagerec::readUltrasoundRegions(*image); // a second read replaces the list
    EXPECT_EQ(image->getUltrasoundRegions().size(), 3u);
    ImageInfo copy(&study, false, 0);
    copy.copy(*image, true);
    ASSERT_EQ(copy.getUltrasoundRegions().size(), 3u);
    EXPECT_DOUBLE_EQ(copy.getUltrasoundRegions()[2].velocityPerPixel, 1.5);
    ImageInfo bare(&study, false, 0);
    imagerec::readUltrasoundRegions(bare);
    EXPECT_TRUE(bare.getUltrasoundRegions().empty());
}

TEST(UltrasoundRegionsTest, BuildingThePixelImageReadsTheRegions) {
    ASSERT_TRUE(echoFiles().made);
    StudyInfo study(kSourceRegistered);
    SeriesInfo& series = addSeries(study);
    ImageInfo* image = addEcho(study, series, 2);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(imagerec::loadImage(*image, nullptr, nullptr, 0)) << image->getLastError();
    ASSERT_NE(image->getPixelImage(), nullptr);
    EXPECT_EQ(image->getUltrasoundRegions().size(), 3u);
}

class QlvPairingTest : public ::testing::Test {
protected:
    kytest::TestAnnotationSet& set(ImageInfo* image) {
        return dynamic_cast<kytest::TestAnnotationSet&>(*image->getAnnotation(true));
    }
    kytest::ScopedTestAnnotationSets factory;
};

TEST_F(QlvPairingTest, TwoPhasesOfOneSeriesPairUp) {
    ASSERT_TRUE(echoFiles().made);
    StudyInfo study(kSourceImageServer);
    SeriesInfo& series = addSeries(study);
    ImageInfo* systole = addEcho(study, series, 1);
    ImageInfo* diastole = addEcho(study, series, 2);
    ASSERT_TRUE(systole && diastole);
    auto& es = set(systole).add("qlv_es");
    es.volume = 40;
    auto& ed = set(diastole).add("qlv_ed");
    ed.volume = 100;
    set(diastole).add("line");

    imagerec::readUltrasoundRegions(*systole);
    EXPECT_EQ(es.preparedFor, systole);
    EXPECT_EQ(es.imageUid, "1.2.840.5.1");
    auto* esEntry = dynamic_cast<kytest::TestAnnotationObject*>(series.getPhaseAnnotation("qlv_es"));
    ASSERT_NE(esEntry, nullptr);
    EXPECT_NE(esEntry, &es); // the series keeps its own copy
    EXPECT_TRUE(esEntry->seriesCopy);
    EXPECT_EQ(esEntry->measuredOn, systole);
    EXPECT_FALSE(systole->isQlvPaired());
    EXPECT_EQ(es.resultTextClears, 1);

    imagerec::readUltrasoundRegions(*diastole);
    // The systole entry was measured with the diastole's volume as its partner, then let go of it.
    EXPECT_EQ(esEntry->measuredOn, systole);
    EXPECT_EQ(esEntry->measuredPairVolume, 100);
    EXPECT_EQ(esEntry->pairVolume, 0);
    EXPECT_EQ(es.resultTextClears, 2); // the partner image's outline is relabelled
    EXPECT_TRUE(diastole->isQlvPaired());
    EXPECT_EQ(ed.resultTextClears, 1);
    auto* edEntry = dynamic_cast<kytest::TestAnnotationObject*>(series.getPhaseAnnotation("qlv_ed"));
    ASSERT_NE(edEntry, nullptr);
    EXPECT_EQ(edEntry->imageUid, "1.2.840.5.2");
    EXPECT_EQ(series.getPhaseAnnotation("line"), nullptr);
}

TEST_F(QlvPairingTest, LocalAndQueriedStudiesReadRegionsButLeaveThePhasesAlone) {
    for (int source : {kSourceLocalDatabase, kSourceDicomPeer, kSourceRegistered}) {
        StudyInfo study(source);
        SeriesInfo& series = addSeries(study);
        ImageInfo* image = addEcho(study, series, 1);
        ASSERT_NE(image, nullptr);
        auto& es = set(image).add("qlv_es");
        imagerec::readUltrasoundRegions(*image);
        EXPECT_EQ(image->getUltrasoundRegions().size(), 3u) << source;
        EXPECT_EQ(series.getPhaseAnnotation("qlv_es"), nullptr) << source;
        EXPECT_EQ(es.preparedFor, nullptr) << source;
    }
}

TEST_F(QlvPairingTest, PointsGoToTheLinkedImageOrToTheSeriesEntry) {
    StudyInfo study(kSourceImageServer);
    SeriesInfo& series = addSeries(study);
    ImageInfo* image = addEcho(study, series, 1);
    ASSERT_NE(image, nullptr);
    auto& shown = set(image).add("qlv_ed");
    imagerec::updateSeriesQlv(*image, &shown);
    auto* entry = dynamic_cast<kytest::TestAnnotationObject*>(series.getPhaseAnnotation("qlv_ed"));
    ASSERT_NE(entry, nullptr);

    kytest::TestAnnotationObject linked("qlv_ed");
    linked.linkToImage("1.2.840.5.1", 0);
    imagerec::setQlvPoint(*image, &linked, 3, 4, 0.5);
    EXPECT_EQ(shown.pointX, 3);
    EXPECT_EQ(shown.pointValue, 0.5);
    EXPECT_EQ(entry->pointX, 0);

    kytest::TestAnnotationObject unlinked("qlv_ed");
    imagerec::setQlvPoint(*image, &unlinked, 7, 8, 1.5);
    EXPECT_EQ(entry->pointX, 7);
    EXPECT_EQ(entry->pointY, 8);
    EXPECT_EQ(shown.pointX, 3);
}

} // namespace

TEST(UltrasoundRegionsTest, EchoCalibrationTakesTheScalesOfTheMeasurementKind) {
    ASSERT_TRUE(echoFiles().made);
    StudyInfo study(kSourceRegistered);
    SeriesInfo& series = addSeries(study);
    ImageInfo* image = addEcho(study, series, 1);
    ASSERT_NE(image, nullptr);
    imagerec::readUltrasoundRegions(*image);
    const struct {
        int x, y;
        const char* kind;
        double dx, dy;
        bool valid;
    } cases[] = {
        {100, 100, "I", 0.02, 0.03, true},   {100, 100, "J", 0, 0, false},
        {100, 450, "J", 0.004, 0.004, true}, {100, 450, "K", 1.5, 1.5, true},
        {100, 450, "L", 0.004, 1.5, true},   {100, 450, "O", 0.004, 1.5, true},
        {100, 450, "P", 0.004, 1.5, true},   {100, 100, "M", 0.02, 0.03, true},
        {100, 100, "Q", 0.02, 0.03, true},   {100, 450, "N", 0, 0, false},
        {100, 100, "Z", 0, 0, false},        {640, 0, "I", 0, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(image->doEchoCalibration(c.x, c.y, c.kind, nullptr), c.valid) << c.kind << " " << c.y;
        EXPECT_DOUBLE_EQ(image->getAltPixelSpacingX(false), c.dx) << c.kind << " " << c.y;
        EXPECT_DOUBLE_EQ(image->getAltPixelSpacingY(false), c.dy) << c.kind << " " << c.y;
    }
    EXPECT_EQ(image->getRegionSpatialFormat({100, 450}), 3);
    EXPECT_EQ(image->getRegionSpatialFormat({700, 450}), 0);
    ImageInfo bare(nullptr, false, 0);
    EXPECT_FALSE(bare.doEchoCalibration(1, 1, "I", nullptr));
}
