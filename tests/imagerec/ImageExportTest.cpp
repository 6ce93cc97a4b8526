// Exports of image records as DICOM data sets: a single-frame image and a three-frame image of
// a local study, loaded through the image source and written with SFDicomFile::save, read back
// by DCMTK's dcmdump; the retry through the attribute header and the frame retrieval of a
// DICOMweb study through test image sources.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageRecFixtures.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordSeries.h"
#include "imagerec/ImageSource.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "support/DicomFixtures.h"
#include "support/TestAnnotationSets.h"
#include "support/TestSupport.h"

namespace {

using Attr = ImageAttribute;

/// The corpus CT (4 × 4, 16 bits, 12 stored) with pixel data for the given number of frames.
std::string makeCt(const kytest::TempDir& dir, int frames) {
    const std::string name = "ct" + std::to_string(frames);
    std::string pixels;
    for (int i = 0; i < 16 * frames; ++i) {
        const int value = (i * 97) % 4096;
        pixels.push_back(static_cast<char>(value & 0xFF));
        pixels.push_back(static_cast<char>(value >> 8));
    }
    kytest::writeFile(dir.file(name + ".raw"), pixels);
    std::string dump = imagerecfix::ctDump();
    if (frames > 1)
        dump += "(0028,0008) IS [" + std::to_string(frames) + "]\n";
    dump += "(7fe0,0010) OW =" + dir.file(name + ".raw") + "\n";
    return dicomfix::makeFromDump(dir, dump, name + ".dcm") ? dir.file(name + ".dcm") : std::string();
}

/// A study of a source kind holding the file's series with its image (and, for a multi-frame
/// file, one record per further frame), all naming the file as their DICOM path.
struct FileStudy {
    std::unique_ptr<StudyInfo> study;
    SeriesInfo* series = nullptr;
    ImageInfo* image = nullptr;

    FileStudy(const std::string& path, int sourceKind) {
        study = std::make_unique<StudyInfo>(sourceKind);
        const DicomFileRef file = imagerecfix::open(path);
        if (!file)
            return;
        ImageDicomConvUtil::toStudyInfo(*file, *study);
        series = new SeriesInfo(study.get(), false);
        ImageDicomConvUtil::toSeriesInfo(*file, *series);
        study->addChild(series);
        image = new ImageInfo(study.get(), false, 0);
        image->setDicomPath(path);
        ImageDicomConvUtil::toImageInfo(*file, series, *image, false);
    }
};

struct Exported {
    bool ok = false;
    std::string path;
};

/// Exports into a new target with the built-in dictionary and saves it into the folder.
Exported exportImage(ImageInfo& image, const kytest::TempDir& dir, const std::string& name,
                     bool retry = false, bool newSeries = false, bool writeShutter = false,
                     bool split = false) {
    SFDicomFile target(dicomfix::dictionary());
    Exported out;
    out.ok =
        imagerec::exportToDicom(image, nullptr, &target, 1, false, retry, newSeries, writeShutter, split);
    if (out.ok) {
        out.path = dir.file(name);
        EXPECT_TRUE(target.save(out.path, false));
    }
    return out;
}

/// dcmdump's text of a file, with no warning or error on its error stream.
std::string dump(const std::string& path) {
    const kytest::RunResult r = kytest::run({"dcmdump", "-M", "+L", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << path;
    return r.out;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ImageExportTest, SingleFrameThroughTheLocalSource) {
    kytest::TempDir dir;
    const std::string path = makeCt(dir, 1);
    ASSERT_FALSE(path.empty());
    kytest::ScopedTestAnnotationSets sets;
    FileStudy s(path, kSourceLocalDatabase);
    ASSERT_NE(s.image, nullptr);
    ASSERT_EQ(s.series->getImageCount(), 1);
    auto* annotations = dynamic_cast<kytest::TestAnnotationSet*>(s.image->getAnnotation(true));
    ASSERT_NE(annotations, nullptr);
    annotations->add("line");
    annotations->add("rect_shutter").shutter.rect = {1, 1, 3, 3};
    s.study->setValue(StudyColumn::PatientComment, "from the study");

    for (bool comments : {true, false}) {
        s.image->setWritePatientComments(comments);
        const Exported out =
            exportImage(*s.image, dir, comments ? "with.dcm" : "without.dcm", false, false, true);
        ASSERT_TRUE(out.ok);
        const std::string text = dump(out.path);
        EXPECT_TRUE(has(text, "(0028,0010) US 4")) << text;
        EXPECT_TRUE(has(text, "(0028,0011) US 4")) << text;
        EXPECT_TRUE(has(text, "(7fe0,0010) OW")) << text;
        EXPECT_TRUE(has(text, " 32, 1 PixelData")) << text; // 4 × 4 × 2 bytes
        EXPECT_TRUE(has(text, "(0018,1600) CS [RECTANGULAR]")) << text;
        EXPECT_TRUE(has(text, comments ? "[from the study]" : "[patient comment]")) << text;
    }
    // The export works on a copy: the record itself holds no pixels afterwards.
    EXPECT_FALSE(s.image->hasImage());
    EXPECT_EQ(s.series->getImageCount(), 1);
}

TEST(ImageExportTest, ThreeFramesWithAndWithoutSplit) {
    kytest::TempDir dir;
    const std::string path = makeCt(dir, 3);
    ASSERT_FALSE(path.empty());
    const struct {
        bool newSeries, split;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        const std::string what =
            std::string(c.newSeries ? "new series" : "same series") + (c.split ? ", split" : "");
        FileStudy s(path, kSourceLocalDatabase);
        ASSERT_NE(s.image, nullptr);
        ASSERT_EQ(s.series->getImageCount(), 3) << what;
        s.image->setSplitPart(c.newSeries ? 2 : 0);
        // A split image lives in the series its split key names.
        s.series->setValue(SeriesColumn::SeriesNumber, s.image->getSeriesKey());
        const Exported out = exportImage(*s.image, dir, "mf.dcm", false, c.newSeries, false, c.split);
        ASSERT_TRUE(out.ok) << what;
        const std::string text = dump(out.path);
        EXPECT_TRUE(has(text, "(0028,0008) IS [3]")) << what << text;
        EXPECT_TRUE(has(text, " 96, 1 PixelData")) << what << text; // 3 × 4 × 4 × 2 bytes
        EXPECT_FALSE(s.image->hasImage()) << what;

        // With split the export's frame records join this image's series as copies of its own.
        ASSERT_EQ(s.series->getImageCount(), c.split ? 6 : 3) << what;
        for (int i = 3; i < s.series->getImageCount(); ++i) {
            const ImageInfo* copy = s.series->getImage(static_cast<unsigned>(i));
            EXPECT_EQ(copy->getOwner(), s.study.get()) << what;
            EXPECT_EQ(copy->getFrameNumber(), i - 3) << what;
            EXPECT_EQ(copy->getAttribute(Attr::SopInstanceUid), s.image->getAttribute(Attr::SopInstanceUid));
            EXPECT_EQ(copy->isNewSeriesCopy(), c.newSeries) << what;
        }
    }
}

TEST(ImageExportTest, FailedLoadsFailTheExport) {
    kytest::TempDir dir;
    const std::string path = makeCt(dir, 3);
    ASSERT_FALSE(path.empty());
    for (int frames : {1, 3}) {
        FileStudy s(path, kSourceLocalDatabase);
        ASSERT_NE(s.image, nullptr);
        s.image->setFrameCount(frames);
        s.image->releaseDicom();
        s.image->setDicomPath(dir.file("missing.dcm"));
        // The retry only serves image-server studies.
        EXPECT_FALSE(exportImage(*s.image, dir, "x.dcm", true).ok) << frames;
        EXPECT_TRUE(has(s.image->getLastError(), "missing.dcm")) << s.image->getLastError();
        EXPECT_FALSE(s.image->isLoadedByRetry());
    }
    SFDicomFile target(dicomfix::dictionary());
    ImageInfo orphan(nullptr, false, 0);
    orphan.setFrameCount(3);
    EXPECT_FALSE(imagerec::exportToDicom(orphan, nullptr, &target, 1, false, false, false, false, false));
}

/// Serves local files, but fails the loads of DICOM pixels: an image server whose stored file
/// cannot be had but whose rendition can.
class NoDicomPixelsSource : public LocalImageSource {
public:
    void loadImage(const ImageLoadRequest& request) override {
        types.push_back(request.imageType);
        if (request.imageType == ImageLoadRequest::kDicomPixels)
            throw std::runtime_error("no stored file");
        ImageLoadRequest pixels = request;
        pixels.imageType = ImageLoadRequest::kDicomPixels;
        LocalImageSource::loadImage(pixels);
    }
    std::vector<int> types;
};

/// Installs a source for its lifetime.
template <typename Source> struct ScopedSource {
    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::shared_ptr<ImageSource> previous = ImageSource::install(source);
    ~ScopedSource() { ImageSource::install(previous); }
};

TEST(ImageExportTest, RetryThroughTheAttributeHeaderForImageServerStudies) {
    kytest::TempDir dir;
    const std::string path = makeCt(dir, 1);
    ASSERT_FALSE(path.empty());
    for (bool retry : {false, true}) {
        ScopedSource<NoDicomPixelsSource> scoped;
        FileStudy s(path, kSourceImageServer);
        ASSERT_NE(s.image, nullptr);
        const Exported out = exportImage(*s.image, dir, "retry.dcm", retry);
        EXPECT_EQ(out.ok, retry);
        EXPECT_EQ(s.image->isLoadedByRetry(), retry);
        const std::vector<int> expected = retry ? std::vector<int>{2, 1} : std::vector<int>{2};
        EXPECT_EQ(scoped.source->types, expected);
        if (retry) {
            EXPECT_TRUE(has(dump(out.path), "(7fe0,0010)"));
        }
    }
}

/// A DICOMweb server that fetches frame by frame: the stored file comes from the local path,
/// and the frame retrieval builds the pixels from it, or fails.
class FrameRetrievalSource : public LocalImageSource {
public:
    bool isRetrieveFrame(const ImageInfo&) const override { return true; }
    bool retrieveFrames(ImageInfo& image, LogWriter* log) override {
        ++retrievals;
        if (!works)
            return false;
        try {
            LocalImageSource::loadImage({.image = image, .dictionary = *dicomfix::dictionary(), .log = log});
        } catch (const std::exception&) {
            return false;
        }
        return image.hasImage();
    }
    int retrievals = 0;
    bool works = true;
};

TEST(ImageExportTest, DicomWebFramesAreRetrievedForUncompressedFiles) {
    kytest::TempDir dir;
    const std::string path = makeCt(dir, 3);
    ASSERT_FALSE(path.empty());
    for (bool works : {true, false}) {
        ScopedSource<FrameRetrievalSource> scoped;
        scoped.source->works = works;
        FileStudy s(path, kSourceDicomWeb);
        ASSERT_NE(s.image, nullptr);
        const Exported out = exportImage(*s.image, dir, "web.dcm");
        EXPECT_EQ(out.ok, works);
        // The record's frames come one request each: the export's, then the burn-in's for
        // frame records still without pixels; a failure stops at the first.
        EXPECT_GE(scoped.source->retrievals, 1);
        if (!works) {
            EXPECT_EQ(scoped.source->retrievals, 1);
        }
        if (works) {
            EXPECT_TRUE(has(dump(out.path), "(0028,0008) IS [3]"));
        }
    }
}

} // namespace
