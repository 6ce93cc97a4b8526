// Saving image records as DICOM files: the elements taken from the record and its study, the
// geometry as shown, the icon check, the shutter and the stored pixel data of a compressed file.
// Saved files are written with SFDicomFile::save and read back by DCMTK's dcmdump.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "ImageRecFixtures.h"
#include "core/system/SyncDataBuffer.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "dicom/UIDCreator.h"
#include "image/ImageShutter.h"
#include "image/ZubImage.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/ImageSource.h"
#include "platform/gfx/WinTypes.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "support/DicomFixtures.h"
#include "support/TestAnnotationSets.h"
#include "support/TestSupport.h"

namespace {

using imagerecfix::dumpCleanly;
using imagerecfix::without;

/// An 8-bit 16 × 8 CT with a gradient, made by dump2dcm from the corpus' CT header (explicit
/// little endian), and the same compressed by dcmcjpeg as JPEG baseline (compression kind 1).
struct GradientFiles {
    kytest::TempDir dir;
    std::string plain;
    std::string jpeg;
};

const GradientFiles& gradientFiles() {
    static const GradientFiles* files = [] {
        auto* made = new GradientFiles();
        const kytest::TempDir& dir = made->dir;
        std::string pixels;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                pixels.push_back(static_cast<char>(x * 16 + y * 4));
        kytest::writeFile(dir.file("pixels.raw"), pixels);
        const std::string dump =
            without(imagerecfix::ctDump(),
                    {"(0028,0010)", "(0028,0011)", "(0028,0100)", "(0028,0101)", "(0028,0102)", "(0028,1050)",
                     "(0028,1051)", "(0028,1052)", "(0028,1053)"}) +
            "(0028,0010) US 8\n(0028,0011) US 16\n(0028,0100) US 8\n(0028,0101) US 8\n(0028,0102) US 7\n"
            "(0028,1050) DS [128]\n(0028,1051) DS [256]\n(7fe0,0010) OB =" +
            dir.file("pixels.raw") + "\n";
        if (dicomfix::makeFromDump(dir, dump, "plain.dcm"))
            made->plain = dir.file("plain.dcm");
        if (kytest::run({"dcmcjpeg", "+eb", dir.file("plain.dcm"), dir.file("jpeg.dcm")}).exitCode == 0)
            made->jpeg = dir.file("jpeg.dcm");
        return made;
    }();
    return *files;
}

const std::string& jpegFixture() {
    return gradientFiles().jpeg;
}

/// A study of a source kind and one image record of it.
struct Record {
    StudyInfo study;
    ImageInfo image;
    explicit Record(int sourceKind) : study(sourceKind), image(&study, false, 0) {}
    /// Attaches the file and decodes its pixels through the image source, as an export does.
    bool load(const std::string& path) {
        image.setDicomPath(path);
        try {
            ImageSource::current()->loadImage({.image = image, .dictionary = *dicomfix::dictionary()});
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        return image.getPixelImage() != nullptr;
    }
    /// Attaches a corpus header without pixels.
    bool attach(const std::string& name) {
        const DicomFileRef file = imagerecfix::open(imagerecfix::corpus().path(name));
        if (!file)
            return false;
        imagerec::setDicom(image, file.get());
        return true;
    }
};

bool save(SFDicomFile& target, Record& record, int endian = 1, bool writeShutter = false) {
    return ImageDicomConvUtil::save(nullptr, &target, endian, &record.image, false, false, writeShutter,
                                    false);
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    const std::string text = kytest::readFile(path);
    return {text.begin(), text.end()};
}

} // namespace

TEST(ImageSaveTest, WritesTheRecordAndStudyValuesOfAnImageWithoutFile) {
    Record record(2);
    StudyInfo& s = record.study;
    s.setValue(StudyColumn::PatientId, "PID7");
    s.setValue(StudyColumn::Alphabet, "DOE JOHN");
    s.setValue(StudyColumn::Sex, "M");
    s.setValue(StudyColumn::BirthDateReceived, "1970/01/02");
    s.setValue(StudyColumn::StudyDateReceived, "2024-03-04");
    s.setValue(StudyColumn::StudyTimeReceived, "10:30:15");
    s.setValue(StudyColumn::AccessionNo, "ACC9");
    s.setValue(StudyColumn::StudyIuid, "1.2.3.4");
    s.setValue(StudyColumn::HeightReceived, "1.65");
    s.setValue(StudyColumn::WeightPreferred, "70");
    s.setValue(StudyColumn::WeightReceived, "71");
    s.setValue(StudyColumn::RequestingPhysician, "DR WHO");
    s.setValue(StudyColumn::InstitutionNameReceived, "General");
    ImageInfo& image = record.image;
    image.setAttribute(ImageAttribute::SopClassUid, "1.2.840.10008.5.1.4.1.1.7");
    image.setAttribute(ImageAttribute::SopInstanceUid, "1.2.3.4.5");
    image.setAttribute(ImageAttribute::SeriesInstanceUid, "1.2.3.4.6");
    image.setAttribute(ImageAttribute::SeriesNumber, "2");
    image.setAttribute(ImageAttribute::InstanceNumber, "11");
    image.setAttribute(ImageAttribute::Modality, "OT");
    image.setAttribute(ImageAttribute::ImageTime, "10:30");
    if (theUIDCreator().getImplementationClassUID().empty())
        theUIDCreator().init("20000", "000", UIDCreator::kProductCode);

    SFDicomFile target(dicomfix::dictionary());
    ASSERT_TRUE(save(target, record));
    const struct {
        std::uint16_t group, element;
        const char* value;
    } expected[] = {
        {0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.7"},
        {0x0018, 0x1016, "WYN"},
        {0x0008, 0x0018, "1.2.3.4.5"},
        {0x0020, 0x000D, "1.2.3.4"},
        {0x0020, 0x000E, "1.2.3.4.6"},
        {0x0020, 0x0011, "2"},
        {0x0020, 0x0013, "11"},
        {0x0010, 0x0020, "PID7"},
        {0x0010, 0x0010, "DOE^JOHN"},
        {0x0010, 0x0040, "M"},
        {0x0010, 0x0030, "19700102"},
        {0x0008, 0x0020, "20240304"},
        {0x0008, 0x0030, "103015.0"},
        {0x0008, 0x0033, "1030"},
        {0x0008, 0x0050, "ACC9"},
        {0x0010, 0x1020, "1.65"}, // the received size when the preferred one is empty
        {0x0010, 0x1030, "70"},
        {0x0032, 0x1032, "DR^WHO"},
        {0x0008, 0x0080, "General"},
        {0x0008, 0x0060, "OT"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(target.getTrimmedString(e.group, e.element), e.value)
            << std::hex << e.group << "," << e.element;
    // Optional values the study does not hold are left out; required ones are there, empty.
    EXPECT_EQ(target.getElement(0x0010, 0x4000), nullptr);
    EXPECT_EQ(target.getElement(0x0010, 0x1010), nullptr);
    ASSERT_NE(target.getElement(0x0020, 0x0010), nullptr);
    EXPECT_EQ(target.getString(0x0020, 0x0010), "");
    EXPECT_EQ(target.getImplementationClassUID(), theUIDCreator().getImplementationClassUID());
    EXPECT_EQ(target.getTransferSyntaxUID(), "1.2.840.10008.1.2.1");

    kytest::TempDir dir;
    ASSERT_TRUE(target.save(dir.file("out.dcm"), false));
    const std::string dump = dumpCleanly(dir.file("out.dcm"));
    EXPECT_NE(dump.find("(0002,0012) UI [" + theUIDCreator().getImplementationClassUID()), std::string::npos);
}

TEST(ImageSaveTest, PatientCommentsFollowTheSwitch) {
    ASSERT_TRUE(imagerecfix::corpus().made);
    for (bool write : {true, false}) {
        Record record(2);
        ASSERT_TRUE(record.attach("ct"));
        record.study.setValue(StudyColumn::PatientComment, "from the study");
        ImageDicomConvUtil::setWritePatientComments(write);
        SFDicomFile target(dicomfix::dictionary());
        EXPECT_TRUE(save(target, record));
        ImageDicomConvUtil::setWritePatientComments(true);
        // Switched off, the image file's own value stays.
        EXPECT_EQ(target.getTrimmedString(0x0010, 0x4000), write ? "from the study" : "patient comment");
        // The file's identity is kept.
        EXPECT_EQ(target.getElement(0x0018, 0x1016), nullptr);
        EXPECT_EQ(target.getTrimmedString(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.2");
    }
}

TEST(ImageSaveTest, ShuttersAreWrittenAndReadBack) {
    ASSERT_TRUE(imagerecfix::corpus().made);
    const struct {
        const char* fixture;
        std::vector<std::pair<std::uint16_t, std::string>> written;
    } cases[] = {
        {"shutter_rect",
         {{0x1600, "RECTANGULAR"}, {0x1602, "10"}, {0x1604, "200"}, {0x1606, "20"}, {0x1608, "300"}}},
        {"shutter_circle", {{0x1600, "CIRCULAR"}, {0x1610, "200\\300"}, {0x1612, "150"}}},
        // Vertices (x, y) (20, 10), (40, 30), (60, 50) are written row first.
        {"shutter_poly", {{0x1600, "POLYGONAL"}, {0x1620, "10\\20\\30\\40\\50\\60"}}},
    };
    const std::uint16_t shutterElements[] = {0x1600, 0x1602, 0x1604, 0x1606, 0x1608, 0x1610, 0x1612, 0x1620};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        for (bool writeShutter : {true, false}) {
            Record record(2);
            ASSERT_TRUE(record.attach(c.fixture));
            ASSERT_NE(record.image.getDisplayShutter(), nullptr);
            // The record holds the shutter; the file the target starts from no longer does.
            for (std::uint16_t element : shutterElements)
                record.image.getDicom()->removeElement(0x0018, element);
            SFDicomFile target(dicomfix::dictionary());
            ASSERT_TRUE(save(target, record, 1, writeShutter));
            if (!writeShutter) {
                EXPECT_EQ(target.getElement(0x0018, 0x1600), nullptr);
                continue;
            }
            for (const auto& [element, text] : c.written)
                EXPECT_EQ(target.getTrimmedString(0x0018, element), text);
            auto readBack = ImageShutter::createFromDataSet(target);
            ASSERT_NE(readBack, nullptr);
            EXPECT_STREQ(readBack->getShapeName(), record.image.getDisplayShutter()->getShapeName());
        }
    }
}

TEST(ImageSaveTest, CompressedTargetGetsTheStoredPixelDataUnchanged) {
    const std::string& source = jpegFixture();
    ASSERT_FALSE(source.empty());
    Record record(2);
    ASSERT_TRUE(record.load(source));
    SFDicomFile target(dicomfix::dictionary());
    ASSERT_TRUE(save(target, record, 1));
    EXPECT_EQ(target.getTransferSyntaxUID(), "1.2.840.10008.1.2.4.50");
    kytest::TempDir dir;
    ASSERT_TRUE(target.save(dir.file("saved.dcm"), false));
    dumpCleanly(dir.file("saved.dcm"));

    // dcmdump +W writes each fragment to a file of its own, the Basic Offset Table first: the
    // writer rebuilds that table (empty for one frame), the fragments after it must be equal.
    auto fragments = [&](const std::string& file, const std::string& folder) {
        std::filesystem::create_directory(dir.file(folder));
        dumpCleanly(file, {"+W", dir.file(folder)});
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file(folder)))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        std::vector<std::vector<std::uint8_t>> bytes;
        for (std::size_t i = 1; i < names.size(); ++i)
            bytes.push_back(fileBytes(names[i]));
        return bytes;
    };
    const auto stored = fragments(source, "stored");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(fragments(dir.file("saved.dcm"), "saved"), stored);
}

TEST(ImageSaveTest, CompressedTargetFailsWithoutItsStoredFile) {
    Record record(2);
    ASSERT_TRUE(record.load(jpegFixture()));
    kytest::TempDir dir;
    record.image.setDicomPath(dir.file("gone.dcm"));
    SFDicomFile target(dicomfix::dictionary());
    EXPECT_FALSE(save(target, record, 1));
}

TEST(ImageSaveTest, CompressedFileWithoutDecodedPixelsKeepsItsTransferSyntax) {
    // Switching to an uncompressed syntax would label the JPEG fragments as raw pixels.
    Record record(2);
    const DicomFileRef file = imagerecfix::open(jpegFixture());
    ASSERT_TRUE(file);
    imagerec::setDicom(record.image, file.get());
    ASSERT_EQ(record.image.getPixelImage(), nullptr);
    SFDicomFile target(dicomfix::dictionary());
    ASSERT_TRUE(save(target, record, 0));
    EXPECT_EQ(target.getTransferSyntaxUID(), "1.2.840.10008.1.2.4.50");
    kytest::TempDir dir;
    ASSERT_TRUE(target.save(dir.file("saved.dcm"), false));
    dumpCleanly(dir.file("saved.dcm"));
    // dcmj2pnm is dcm2pnm with DCMTK's JPEG decoders.
    const kytest::RunResult r = kytest::run({"dcmj2pnm", dir.file("saved.dcm"), dir.file("out.pgm")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(ImageSaveTest, PetValuesOfTheStudyWhateverTheLocale) {
    kytest::ScopedLocale german("de_DE.UTF-8");
    Record record(2);
    ASSERT_TRUE(record.load(jpegFixture()));
    record.image.getDicom()->setString(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.128");
    StudyInfo& s = record.study;
    s.setValue(StudyColumn::DecayCorrection, "START");
    s.setValue(StudyColumn::Measure61, "101500");
    s.setValue(StudyColumn::RadiopharmaceuticalStartTime, "093000");
    s.setValue(StudyColumn::RadionuclideTotalDose, "185");
    s.setValue(StudyColumn::RadionuclideHalfLife, "6586.2");
    SFDicomFile target(dicomfix::dictionary());
    ASSERT_TRUE(save(target, record, 1));
    EXPECT_EQ(target.getTrimmedString(0x0054, 0x1102), "START");
    EXPECT_EQ(target.getTrimmedString(0x0008, 0x0032), "101500");
    ASSERT_NE(target.getSequence(0x0054, 0x0016), nullptr);
    EXPECT_EQ(target.getSequence(0x0054, 0x0016)->getItemCount(), 1);
    const SFElementSet* item = target.getSequenceItem(0x0054, 0x0016, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getTrimmedString(0x0018, 0x1072), "093000");
    EXPECT_EQ(item->getTrimmedString(0x0018, 0x1074), "1.85e+08");
    EXPECT_EQ(item->getTrimmedString(0x0018, 0x1075), "6586.2");
    // The slice values are written from numbers too.
    EXPECT_EQ(target.getTrimmedString(0x0020, 0x1041), "42.5");
    kytest::TempDir dir;
    ASSERT_TRUE(target.save(dir.file("pet.dcm"), false));
    dumpCleanly(dir.file("pet.dcm"));
}

TEST(ImageSaveTest, RegisteredImageGetsItsGeometryAsShown) {
    if (theUIDCreator().getImplementationClassUID().empty())
        theUIDCreator().init("20000", "000", UIDCreator::kProductCode);
    Record record(4);
    ASSERT_TRUE(record.load(jpegFixture()));
    record.study.setValue(StudyColumn::StudyIuid, "1.2.3.9");
    const std::string instance = theUIDCreator().createInstanceUID(UIDCreator::currentLocalTime());
    const std::string series = theUIDCreator().createSeriesUID(UIDCreator::currentLocalTime());
    record.image.setSopInstanceUIDOverride(instance);
    record.image.setSeriesUIDOverride(series.c_str());
    record.image.setRotation(180, false);
    SFDicomFile target(dicomfix::dictionary());
    ASSERT_TRUE(save(target, record, 1));
    EXPECT_EQ(target.getTrimmedString(0x0008, 0x0018), instance);
    EXPECT_EQ(target.getTrimmedString(0x0020, 0x000E), series);
    EXPECT_EQ(target.getTrimmedString(0x0020, 0x000D), "1.2.3.9");
    // 16 × 8 pixels of 0.25 mm across and 0.5 mm down from (-125.5, -130, 42): the shown first
    // pixel is the stored last one, and both directions turn round.
    EXPECT_EQ(target.getTrimmedString(0x0020, 0x0032), "-121.75\\-126.5\\42");
    EXPECT_EQ(target.getTrimmedString(0x0020, 0x0037), "-1\\0\\0\\0\\-1\\0");
    // "L\P" turned by half a turn.
    EXPECT_EQ(target.getTrimmedString(0x0020, 0x0020), "R\\A");
    // The turned geometry goes with turned pixels: the JPEG data of the file cannot carry it,
    // so the decoded pixels are written as shown, uncompressed.
    EXPECT_EQ(target.getTransferSyntaxUID(), "1.2.840.10008.1.2.1");
    EXPECT_EQ(target.getTrimmedString(0x0028, 0x2110), "01") << "once lossy, always marked so";
    util::SyncDataBuffer turned;
    ASSERT_TRUE(
        record.image.getPixelImage()->extractRotated(turned, false, 180, false, platform::gfx::RECT{}));
    const SFElementBase* pixels = target.getElement(0x7FE0, 0x0010);
    ASSERT_NE(pixels, nullptr);
    ASSERT_NE(pixels->getValue(0), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels->getValue(0)),
                          static_cast<std::size_t>(pixels->getLength(0))),
              std::string(reinterpret_cast<const char*>(turned.getData()),
                          static_cast<std::size_t>(turned.getCount())));
    kytest::TempDir dir;
    ASSERT_TRUE(target.save(dir.file("turned.dcm"), false));
    dumpCleanly(dir.file("turned.dcm"));
}

TEST(ImageSaveTest, OrientationLettersAgreeWithTheDirectionsAtEveryTurn) {
    if (theUIDCreator().getImplementationClassUID().empty())
        theUIDCreator().init("20000", "000", UIDCreator::kProductCode);
    // The letter of the body axis a direction runs along most.
    auto letter = [](double x, double y, double z) {
        const double ax = std::abs(x), ay = std::abs(y), az = std::abs(z);
        if (ax >= ay && ax >= az)
            return x > 0 ? "L" : "R";
        if (ay >= az)
            return y > 0 ? "P" : "A";
        return z > 0 ? "H" : "F";
    };
    for (const int rotation : {0, 90, 180, 270}) {
        for (const bool mirror : {false, true}) {
            SCOPED_TRACE(std::to_string(rotation) + (mirror ? " mirrored" : ""));
            Record record(4);
            ASSERT_TRUE(record.load(gradientFiles().plain));
            record.study.setValue(StudyColumn::StudyIuid, "1.2.3.9");
            record.image.setSopInstanceUIDOverride(
                theUIDCreator().createInstanceUID(UIDCreator::currentLocalTime()));
            record.image.setRotation(rotation, mirror);
            SFDicomFile target(dicomfix::dictionary());
            ASSERT_TRUE(save(target, record, 1));
            double d[6] = {};
            splitDoubles(target.getTrimmedString(0x0020, 0x0037), "\\", d, 6);
            EXPECT_EQ(target.getTrimmedString(0x0020, 0x0020),
                      std::string(letter(d[0], d[1], d[2])) + "\\" + letter(d[3], d[4], d[5]));
        }
    }
}

namespace {

/// The samples of a binary PGM.
std::string pgmSamples(const std::string& pgm, int& width, int& height) {
    std::istringstream in(pgm);
    std::string magic;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    std::string samples(static_cast<std::size_t>(width) * height, '\0');
    in.read(samples.data(), static_cast<std::streamsize>(samples.size()));
    return magic == "P5" && in ? samples : std::string();
}

} // namespace

TEST(ImageSaveTest, RegisteredImageTurnedAQuarterIsWrittenAsShownWithItsAnnotations) {
    kytest::ScopedTestAnnotationSets annotationSets;
    if (theUIDCreator().getImplementationClassUID().empty())
        theUIDCreator().init("20000", "000", UIDCreator::kProductCode);
    Record record(4);
    ASSERT_FALSE(gradientFiles().plain.empty());
    ASSERT_TRUE(record.load(gradientFiles().plain));
    record.study.setValue(StudyColumn::StudyIuid, "1.2.3.9");
    record.image.setSopInstanceUIDOverride(theUIDCreator().createInstanceUID(UIDCreator::currentLocalTime()));
    record.image.setSeriesUIDOverride(
        theUIDCreator().createSeriesUID(UIDCreator::currentLocalTime()).c_str());
    ASSERT_NE(record.image.getAnnotation(true), nullptr); // draws a diagonal line and a label
    // A shutter over stored columns 2 to 5 and rows 1 to 3.
    SFDicomFile& own = *record.image.getDicom();
    own.setString(0x0018, 0x1600, "CS", "RECTANGULAR");
    own.setString(0x0018, 0x1602, "IS", "2");
    own.setString(0x0018, 0x1604, "IS", "5");
    own.setString(0x0018, 0x1606, "IS", "1");
    own.setString(0x0018, 0x1608, "IS", "3");
    imagerec::readDicomAttributes(record.image, &own, false);
    ASSERT_NE(record.image.getDisplayShutter(), nullptr);
    record.image.setRotation(90, false);
    util::SyncDataBuffer turned;
    ASSERT_TRUE(
        record.image.getPixelImage()->extractRotated(turned, false, 90, false, platform::gfx::RECT{}));
    const std::string unpainted(reinterpret_cast<const char*>(turned.getData()),
                                static_cast<std::size_t>(turned.getCount()));

    SFDicomFile target(dicomfix::dictionary());
    ASSERT_TRUE(save(target, record, 1, true));
    kytest::TempDir dir;
    ASSERT_TRUE(target.save(dir.file("turned.dcm"), false));
    const std::string dump = dumpCleanly(dir.file("turned.dcm"));
    // The shutter turns with the pixels: stored column x, row y is shown at column 7 - y, row x.
    EXPECT_EQ(target.getTrimmedString(0x0018, 0x1602), "4");
    EXPECT_EQ(target.getTrimmedString(0x0018, 0x1604), "6");
    EXPECT_EQ(target.getTrimmedString(0x0018, 0x1606), "2");
    EXPECT_EQ(target.getTrimmedString(0x0018, 0x1608), "5");
    // The 16 × 8 image shown upright is 8 columns wide and 16 rows high.
    EXPECT_NE(dump.find("(0028,0010) US 16 "), std::string::npos) << dump;
    EXPECT_NE(dump.find("(0028,0011) US 8 "), std::string::npos) << dump;
    EXPECT_NE(dump.find("(7fe0,0010) OB"), std::string::npos) << dump;
    EXPECT_NE(dump.find("# 128, 1 PixelData"), std::string::npos) << dump;
    // The first shown pixel is the stored first pixel of the last row; rows now run up the
    // stored columns, columns along the stored rows.
    EXPECT_EQ(target.getTrimmedString(0x0020, 0x0032), "-125.5\\-126.5\\42");
    EXPECT_EQ(target.getTrimmedString(0x0020, 0x0037), "0\\-1\\0\\1\\0\\0");

    // dcm2pnm shows what was written; the annotation changed pixels of the turned image, and
    // the corner away from the line and the label kept its own.
    const kytest::RunResult r = kytest::run({"dcm2pnm", "--write-raw-pnm", dir.file("turned.dcm")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int width = 0, height = 0;
    const std::string shown = pgmSamples(r.out, width, height);
    ASSERT_EQ(width, 8);
    ASSERT_EQ(height, 16);
    const SFElementBase* pixels = target.getElement(0x7FE0, 0x0010);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(shown, std::string(reinterpret_cast<const char*>(pixels->getValue(0)),
                                 static_cast<std::size_t>(pixels->getLength(0))));
    ASSERT_EQ(shown.size(), unpainted.size());
    EXPECT_NE(shown, unpainted);
    // The line runs down the middle of row 8; the bottom-left corner is far from it.
    EXPECT_NE(shown.substr(8 * 8, 8), unpainted.substr(8 * 8, 8));
    EXPECT_EQ(shown[15 * 8], unpainted[15 * 8]);
}
