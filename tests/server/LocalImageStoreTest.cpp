/*
 * Tests how image records are filled from local files: which source a thumbnail comes from, how
 * frames share a header, how annotation files are named, what failures say, and how a cache serves
 * several loads. Each test adds records to one study and series, and those that load call
 * getLocalImage or loadImage and look at what the record then holds. Sample DICOM files come from
 * the shared corpus, and small bitmap and JPEG files are made on the spot.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ImageTestSupport.h"
#include "core/messages/Messages.h"
#include "core/streams/ZubStream.h"
#include "dicom/SFDicomFile.h"
#include "image/ZubImage.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "server/ImageFetch.h"
#include "server/LocalImageCache.h"
#include "server/LocalImageStore.h"
#include "support/DicomFixtures.h"

namespace {

class LocalImageStoreTest : public ::testing::Test {
protected:
    // Loaded once for the suite in English, since exception texts are compared word for word
    // below.
    static void SetUpTestSuite() { util::loadMessageTable("en"); }
    static const CTagDic* dictionary() { return dicomfix::dictionary(); }

    // The first call creates the series and later calls reuse it. All images get the same
    // attributes 0 and 42 and differ only in path, attribute 4 and frame count. Tests use the
    // returned pointer without deleting it.
    ImageInfo* addImage(const std::string& path, const std::string& frame, int frames) {
        if (series == nullptr) {
            series = new SeriesInfo(&study, false);
            series->setValue(0, "1.2.392.7.1.1");
            study.addChild(series);
        }
        auto* image = new ImageInfo(&study, false, 0);
        image->setAttribute(ImageAttribute(0), "2.25.43");
        image->setAttribute(ImageAttribute(42), "1.2.392.7.1.1");
        image->setAttribute(ImageAttribute(4), frame);
        image->setDicomPath(path);
        image->setFrameCount(frames);
        series->addImage(image);
        return image;
    }

    // Declared before the study, so it is destroyed after it and the directory outlives the
    // records that point into it.
    kytest::TempDir dir;
    StudyInfo study{kSourceLocalDatabase};
    SeriesInfo* series = nullptr;
};

// Returns the message of a ZubReadException, or an empty string when nothing was thrown. Other
// exceptions pass through and fail the test.
std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const ZubReadException& e) {
        return e.what();
    }
    return {};
}

TEST_F(LocalImageStoreTest, ThumbnailsPreferTheSideBitmapThenTheJpegFile) {
    // The DICOM path names no DICOM file: reading it would fail.
    const std::string dicom = dir.file("a.dcm");
    kytest::writeFile(dicom, "not DICOM");
    // A 4x4 24-bit bitmap beside it.
    std::string bmp = "BM";
    // Appends a number low byte first, as BMP headers need: 102 in four bytes becomes 66 00 00 00
    // in hex.
    const auto le = [&bmp](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // The headers take 14 + 40 = 54 bytes, counting the BM already there. Four rows of four 3-byte
    // pixels make 48 more, and a row of 12 bytes needs no padding because it is a multiple of
    // four.
    le(54 + 48, 4), le(0, 4), le(54, 4), le(40, 4), le(4, 4), le(4, 4), le(1, 2), le(24, 2), le(0, 4),
        le(48, 4);
    le(0, 4), le(0, 4), le(0, 4), le(0, 4);
    bmp += std::string(48, '\x80');
    kytest::writeFile(dir.file("a.bmp"), bmp);
    ImageInfo* withBitmap = addImage(dicom, "0", 1);
    getLocalImage(nullptr, dictionary(), nullptr, *withBitmap, kLoadChoose);
    EXPECT_NE(withBitmap->getBitmap(), nullptr);
    EXPECT_FALSE(withBitmap->hasImage());

    // Neither none.dcm nor a bitmap beside it exists, so only the rendered JPEG can supply this
    // image.
    ImageInfo* withJpeg = addImage(dir.file("none.dcm"), "0", 1);
    std::string pgm = "P5\n8 8\n255\n";
    // The values climb in steps of 4 up to 252, so each fits one byte.
    for (int i = 0; i < 64; ++i)
        pgm += static_cast<char>(i * 4);
    kytest::writeFile(dir.file("r.pgm"), pgm);
    ASSERT_EQ(kytest::run({"cjpeg", "-outfile", dir.file("r.jpg"), dir.file("r.pgm")}).exitCode, 0);
    withJpeg->setRenderedFilePath(dir.file("r.jpg"));
    getLocalImage(nullptr, dictionary(), nullptr, *withJpeg, kLoadChoose);
    ASSERT_TRUE(withJpeg->hasImage());
    EXPECT_EQ(withJpeg->getPixelImage()->width(), 8);
    EXPECT_TRUE(withJpeg->hasNoLocalBitmap());
}

TEST_F(LocalImageStoreTest, FramesOfAMultiFrameFileShareOneHeader) {
    const std::string path = dicomfix::corpus().dir.file("mf.dcm");
    ImageInfo* first = addImage(path, "0", 3);
    ImageInfo* second = addImage(path, "1", 3);
    getLocalImage(nullptr, dictionary(), nullptr, *first, kLoadDicom);
    getLocalImage(nullptr, dictionary(), nullptr, *second, kLoadDicom);
    ASSERT_TRUE(first->hasImage());
    ASSERT_TRUE(second->hasImage());
    // The two loads are separate calls and no cache is passed, yet both records must give the same
    // header.
    EXPECT_EQ(first->getDicom(), second->getDicom());
}

// The extension gives way to the frame number and .at5, and an empty frame counts as 0.
TEST_F(LocalImageStoreTest, AnnotationFileNamesAndFailures) {
    ImageInfo* image = addImage("/data/a.dcm", "", 1);
    EXPECT_EQ(annotationFilePath(*image, "/data/a.dcm"), "/data/a.0.at5");
    image->setAttribute(ImageAttribute(4), "3");
    EXPECT_EQ(annotationFilePath(*image, "/data/a.dcm"), "/data/a.3.at5");
    // Put into the name as it is, this value would give /data/a.1/../../x.at5, which is /x.at5,
    // outside the image's directory. The answer must be an empty name instead.
    image->setAttribute(ImageAttribute(4), "1/../../x");
    EXPECT_EQ(annotationFilePath(*image, "/data/a.dcm"), "");

    ImageInfo* empty = addImage("", "0", 1);
    EXPECT_EQ(failureOf([&] { getLocalImage(nullptr, dictionary(), nullptr, *empty, kLoadDicom); }),
              "No existing file");
    ImageInfo* missing = addImage(dir.file("missing.dcm"), "0", 1);
    EXPECT_EQ(failureOf([&] { getLocalImage(nullptr, dictionary(), nullptr, *missing, kLoadDicom); }),
              "Cannot open the file: " + dir.file("missing.dcm"));
}

TEST_F(LocalImageStoreTest, ACacheServesTwoThreadsFromOneRead) {
    const std::string path = dir.file("sc.dcm");
    // A private copy, because the test deletes the file later and the corpus must stay whole.
    kytest::writeFile(path, kytest::readFile(dicomfix::corpus().dir.file("sc.dcm")));
    LocalImageCache cache;
    cache.add(path);
    // Both records are added before the threads start, since addImage changes the shared series
    // without a lock.
    ImageInfo* a = addImage(path, "0", 1);
    ImageInfo* b = addImage(path, "0", 1);
    // Each thread fills its own record, and the cache is passed to both. An exception leaving a
    // thread function would end the whole test program, not just fail this test.
    std::thread one(
        [&] { loadImage(nullptr, dictionary(), &cache, *a, kImageDicom, false, false, false, -1); });
    std::thread two(
        [&] { loadImage(nullptr, dictionary(), &cache, *b, kImageDicom, false, false, false, -1); });
    one.join();
    two.join();
    EXPECT_TRUE(a->hasImage());
    EXPECT_TRUE(b->hasImage());
    // The content stays in memory: the file is no longer needed.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    // With the file gone, this load can succeed only from the cached content.
    ImageInfo* c = addImage(path, "0", 1);
    getLocalImage(nullptr, dictionary(), &cache, *c, kLoadDicom);
    EXPECT_TRUE(c->hasImage());
}

} // namespace
