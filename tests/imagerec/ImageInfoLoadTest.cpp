// Building a record's pixel image from its data set: layouts, pixel sources and every failure.

#include <gtest/gtest.h>

#include <cstring>

#include "core/desktop/CBitmapEx.h"
#include "core/files/LogWriter.h"
#include "core/streams/MemZubStream.h"
#include "dicom/CTagDic.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "image/ImageOverlayList.h"
#include "image/ZubImage.h"
#include "imagerec/ImageRecordDicom.h"
#include "records/study/ImageInfo.h"
#include "support/DicomFixtures.h"

namespace image_info_load_test {

/// A data set in memory: width × height pixels of the interpretation, bytes as given.
struct DataSet {
    std::string sopClass = "1.2.840.10008.5.1.4.1.1.2";
    std::string photometric = "MONOCHROME2";
    int width = 4;
    int height = 2;
    int bitsAllocated = 8;
    int bitsStored = 8;
    int pixelRepresentation = 0;
    bool withPixels = true;
    std::vector<std::uint8_t> pixels{}; // empty: a ramp of the frame's size
};

// Returns a reference to a new in-memory file. Three samples per pixel are written for RGB and for
// names that start with YBR; other names, including XYZ and the lower-case monochrome2, get one.
// The dictionary goes into the file itself, which is how a test passes loader options such as
// decodeYBR.
DicomFileRef make(const DataSet& d, const CTagDic* dictionary = dicomfix::dictionary()) {
    DicomFileRef file(std::make_unique<SFDicomFile>(dictionary));
    file->setString(0x0008, 0x0016, "UI", d.sopClass);
    file->setString(0x0008, 0x0018, "UI", "2.25.7");
    file->setString(0x0028, 0x0004, "CS", d.photometric);
    const bool colour = d.photometric.rfind("YBR", 0) == 0 || d.photometric == "RGB";
    file->setUShort(0x0028, 0x0002, "US", colour ? 3 : 1);
    file->setUShort(0x0028, 0x0010, "US", static_cast<std::uint16_t>(d.height));
    file->setUShort(0x0028, 0x0011, "US", static_cast<std::uint16_t>(d.width));
    file->setUShort(0x0028, 0x0100, "US", static_cast<std::uint16_t>(d.bitsAllocated));
    file->setUShort(0x0028, 0x0101, "US", static_cast<std::uint16_t>(d.bitsStored));
    file->setUShort(0x0028, 0x0103, "US", static_cast<std::uint16_t>(d.pixelRepresentation));
    if (d.withPixels) {
        std::vector<std::uint8_t> bytes = d.pixels;
        if (bytes.empty()) {
            // The ramp has the exact size of one frame: the default 4 × 2 grey at 8 bits gives 8
            // bytes, 16-bit RGB gives 4 * 2 * 3 * 2 = 48. The division is in integers, so 1 bit
            // allocated gives 1 / 8 = 0 bytes; the 1-bit case therefore brings its own byte.
            bytes.resize(
                static_cast<std::size_t>(d.width * d.height * (colour ? 3 : 1) * (d.bitsAllocated / 8)));
            // The cast wraps at 256: index 36 gives 252, index 37 gives 259 - 256 = 3.
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(i * 7);
        }
        // The length written is that of the bytes at hand, not the one the geometry asks for, so a
        // case can store a frame that is too short.
        file->setValue(0x7FE0, 0x0010, d.bitsAllocated > 8 ? "OW" : "OB", bytes.data(),
                       static_cast<std::uint32_t>(bytes.size()));
    }
    return file;
}

/// A record holding the data set (one reference, the record's).
struct Record {
    ImageInfo image{nullptr, false, 0};
    explicit Record(const DataSet& d, const CTagDic* dictionary = dicomfix::dictionary()) {
        // The reference returned by make() is a temporary that ends with this statement, so the
        // file lives on through the reference setDicom takes.
        imagerec::setDicom(image, make(d, dictionary).get());
        // The converters fill the attributes; the SOP class decides whether pixels are needed.
        image.setAttribute(ImageAttribute::SopClassUid, d.sopClass);
        // Same UID as make() writes into the data set; the log test looks for it in the written
        // lines.
        image.setAttribute(ImageAttribute::SopInstanceUid, "2.25.7");
    }
};

// The rows share one procedure: load, then expect false, error code 1, the row's message and no
// pixel image. A new failure needs just a new row, with the fields of DataSet it does not name
// left at their defaults.
TEST(ImageInfoLoadTest, FailuresGiveTheirMessageAndLeaveNoImage) {
    struct Case {
        const char* name;
        DataSet data;
        bool useStream;
        // The length the caller claims for the frame, passed to loadImage as it is; it may differ
        // from what the stream holds.
        std::uint64_t streamLength;
        // The number of bytes really in the stream. With 8 claimed and 5 present the load has to
        // fail, and so does a claim of 1 << 40 with 8 present.
        int streamBytes;
        // Compared as a prefix, so a row can leave out a variable tail, as after "failed to decode
        // image : ".
        const char* text;
    } cases[] = {
        {"unsupported interpretation",
         {.photometric = "XYZ"},
         false,
         0,
         0,
         "not supported Photometric Interpretation(XYZ)"},
        {"palette without tables",
         {.photometric = "PALETTE COLOR"},
         false,
         0,
         0,
         "not supported palette color."},
        {"no pixel data", {.withPixels = false}, false, 0, 0, "no image data"},
        {"frame missing from the stream", {}, true, 8, 8, "invalid image frame"},
        {"stream shorter than the server says", {.withPixels = false}, true, 8, 5, "invalid image frame"},
        {"server length beyond any frame",
         {.withPixels = false},
         true,
         std::uint64_t{1} << 40,
         8,
         "invalid image frame"},
        {"frame shorter than its size", {.pixels = {1, 2, 3}}, false, 0, 0, "decode error"},
        {"geometry the factory refuses",
         {.bitsAllocated = 8, .bitsStored = 12},
         false,
         0,
         0,
         "failed to decode image : "},
        // Layouts no stored image holds say which they are.
        {"16-bit colour",
         {.photometric = "RGB", .bitsAllocated = 16, .bitsStored = 16},
         false,
         0,
         0,
         "Unsupported image format (color image of 9 bit or more)"},
        {"32-bit colour",
         {.photometric = "YBR_FULL", .bitsAllocated = 32, .bitsStored = 32},
         false,
         0,
         0,
         "Unsupported image format (color image of 9 bit or more)"},
        {"1-bit grey",
         {.bitsAllocated = 1, .bitsStored = 1, .pixels = {0xFF}},
         false,
         0,
         0,
         "Unsupported image format (1 bits allocated)"},
        {"32-bit grey",
         {.bitsAllocated = 32, .bitsStored = 32},
         false,
         0,
         0,
         "Unsupported image format (32 bits allocated)"},
    };
    for (const Case& c : cases) {
        Record record(c.data);
        // An earlier image goes whatever happens.
        record.image.setPixelImage(ZubImage::create(2, {1, 1}, 1, 8, 8, false, false, 0, 0, 1, nullptr, 0,
                                                    nullptr, 8, nullptr, 0, false));
        // Declared before the stream, so the bytes outlive it. In rows without a stream the vector
        // is empty and the attached stream is not handed over.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(c.streamBytes), 9);
        MemZubStream stream;
        stream.attach(bytes.data(), bytes.size());
        EXPECT_FALSE(
            imagerec::loadImage(record.image, nullptr, c.useStream ? &stream : nullptr, c.streamLength))
            << c.name;
        EXPECT_EQ(record.image.getErrorCode(), 1) << c.name;
        // rfind with position 0 can match at the start alone, which makes this a starts-with test;
        // a message holding the text further on gives npos and fails.
        EXPECT_EQ(record.image.getLastError().rfind(c.text, 0), 0u)
            << c.name << ": " << record.image.getLastError();
        EXPECT_EQ(record.image.getPixelImage(), nullptr) << c.name;
    }
    // Without a file there is nothing to load: the result is false as for a failure, but the error
    // code stays 0. A caller can tell the two apart by the code, not by the return value.
    ImageInfo empty(nullptr, false, 0);
    EXPECT_FALSE(imagerec::loadImage(empty, nullptr, nullptr, 0));
    EXPECT_EQ(empty.getErrorCode(), 0);
}

TEST(ImageInfoLoadTest, BuildsImagesOfEachLayout) {
    // A key object selection without pixels needs none.
    Record kos({.sopClass = "1.2.840.10008.5.1.4.1.1.88.59", .withPixels = false});
    // True means that nothing went wrong, not that there is an image: callers have to check
    // getPixelImage() for null even after a successful load.
    EXPECT_TRUE(imagerec::loadImage(kos.image, nullptr, nullptr, 0));
    EXPECT_EQ(kos.image.getPixelImage(), nullptr);

    // Lower case and a trailing blank: the loader has to ignore both, or this would end as an
    // unsupported interpretation.
    Record lower({.photometric = "monochrome2 "});
    kytest::TempDir logDir;
    {
        // The inner block ends the log writer before logDir goes out of scope, so the file is
        // closed while its directory still exists.
        LogWriter log(1, logDir.path().c_str(), "load", 30);
        ASSERT_TRUE(imagerec::loadImage(lower.image, &log, nullptr, 0)) << lower.image.getLastError();
        // Read while the writer is still open, so the lines must have reached the file by the time
        // loadImage returns.
        const std::string lines = kytest::readFile(log.currentFile());
        EXPECT_NE(lines.find("Start extracting [2.25.7]"), std::string::npos) << lines;
        EXPECT_NE(lines.find("msc: 2.25.7]"), std::string::npos) << lines;
    }
    EXPECT_EQ(lower.image.getPixelImage()->width(), 4);
    EXPECT_FALSE(lower.image.getPixelImage()->isMonochrome1());

    // 12 bits stored in 16 allocated, signed: make() writes 4 * 2 * 2 = 16 bytes as OW. With the
    // default SOP class MONOCHROME1 is kept, unlike the PET record below.
    Record cr(
        {.photometric = "MONOCHROME1", .bitsAllocated = 16, .bitsStored = 12, .pixelRepresentation = 1});
    ASSERT_TRUE(imagerec::loadImage(cr.image, nullptr, nullptr, 0));
    EXPECT_TRUE(cr.image.getPixelImage()->isMonochrome1());
    EXPECT_TRUE(cr.image.getPixelImage()->isSigned());

    // Signed 8-bit samples keep their sign: -1 reads as -1, not as 255.
    Record signed8({.pixelRepresentation = 1, .pixels = {0xFF, 0x80, 0x7F, 0, 1, 2, 3, 4}});
    ASSERT_TRUE(imagerec::loadImage(signed8.image, nullptr, nullptr, 0));
    EXPECT_TRUE(signed8.image.getPixelImage()->isSigned());
    EXPECT_EQ(signed8.image.getPixelImage()->pixelValue(0, 0, 0), -1.0);
    // 0x80 is the lowest signed byte, 128 - 256 = -128, and 0x7F the highest, so the three checks
    // cover both ends of the range and the step below zero.
    EXPECT_EQ(signed8.image.getPixelImage()->pixelValue(1, 0, 0), -128.0);
    EXPECT_EQ(signed8.image.getPixelImage()->pixelValue(2, 0, 0), 127.0);

    // For the PET class the load drops the MONOCHROME1 flag; the interpretation alone does not
    // decide isMonochrome1().
    Record pet({.sopClass = "1.2.840.10008.5.1.4.1.1.128", .photometric = "MONOCHROME1"});
    ASSERT_TRUE(imagerec::loadImage(pet.image, nullptr, nullptr, 0));
    EXPECT_FALSE(pet.image.getPixelImage()->isMonochrome1());

    // RGB with 12 bits in its header is still built from 8-bit samples.
    Record rgb({.photometric = "RGB",
                .bitsAllocated = 16,
                .bitsStored = 12,
                .pixels = std::vector<std::uint8_t>(24, 5)});
    // The 24 bytes are 4 * 2 * 3 samples of one byte; true 16-bit samples would need 48. With 16
    // bits stored instead of 12, the same layout is refused in the failure table.
    ASSERT_TRUE(imagerec::loadImage(rgb.image, nullptr, nullptr, 0)) << rgb.image.getLastError();
    EXPECT_EQ(rgb.image.getPixelImage()->bitsAllocated(), 8);
    EXPECT_EQ(rgb.image.getPixelImage()->samplesPerPixel(), 3);

    // Pixels from the server's stream for a data set without them.
    std::vector<std::uint8_t> bytes(8, 42);
    MemZubStream stream;
    stream.attach(bytes.data(), bytes.size());
    Record streamed({.withPixels = false});
    // The eight bytes are exactly one 4 × 2 frame of 8-bit grey, and the length passed agrees with
    // them.
    ASSERT_TRUE(imagerec::loadImage(streamed.image, nullptr, &stream, 8)) << streamed.image.getLastError();
    EXPECT_EQ(streamed.image.getPixelImage()->width(), 4);

    // The record's own overlays join those of the data set.
    Record withOverlay({});
    // The argument true makes the list if there is none yet. The overlay has to be in it before
    // loadImage, which is the step that hands the overlays to the pixel image.
    ASSERT_NE(withOverlay.image.getOverlays(true), nullptr);
    auto overlay = std::make_unique<ImageOverlay>();
    overlay->setup("G", 1, 1, 2, 2, nullptr, 0);
    withOverlay.image.getOverlays(true)->push_back(std::move(overlay));
    ASSERT_TRUE(imagerec::loadImage(withOverlay.image, nullptr, nullptr, 0));
    ASSERT_NE(withOverlay.image.getPixelImage()->overlays(), nullptr);
    // make() writes no overlay into the data set, so the one found here is the record's own.
    EXPECT_EQ(withOverlay.image.getPixelImage()->overlays()->size(), 1u);
}

TEST(ImageInfoLoadTest, YbrIsDecodedOnlyWhenTheDictionarySaysSo) {
    // One YBR_FULL pixel, Y 128, Cb 128, Cr 255: strongly red once converted.
    const std::vector<std::uint8_t> ybr = {128, 128, 255};
    // A dictionary of its own, because the option is set on the object and the fixture's
    // dictionary is the default for the other tests. It is declared before the records, so it
    // outlives the files that were given its address.
    CTagDic decoding;
    decoding.loadResource(CTagDic::kBuiltInId);
    decoding.decodeYBR = true;
    struct Case {
        const CTagDic* dictionary;
        bool converted;
    } cases[] = {{dicomfix::dictionary(), false}, {&decoding, true}};
    for (const Case& c : cases) {
        Record record({.photometric = "YBR_FULL", .width = 1, .height = 1, .pixels = ybr}, c.dictionary);
        ASSERT_TRUE(imagerec::loadImage(record.image, nullptr, nullptr, 0)) << record.image.getLastError();
        ZubImage* image = record.image.getPixelImage();
        // Stored blue, green, red.
        std::vector<std::uint8_t> stored(3);
        // The data is copied out between lock and unlock, so the checks below work on the test's
        // own bytes and not on a buffer that has been released.
        auto* buffer = image->pixelBuffer(true);
        buffer->lock();
        std::memcpy(stored.data(), buffer->getData(), 3);
        buffer->unlock();
        if (c.converted) {
            // With Cr' = 255 - 128 = 127, red is 128 + 1.402 * 127 = 306, clamped to 255. Cb' is
            // 0, so blue stays at Y = 128. The bounds leave room for rounding.
            EXPECT_GT(stored[2], 250);
            EXPECT_LT(stored[0], 130);
        } else {
            // Unconverted samples are still stored in reverse order: 128, 128, 255 becomes 255,
            // 128, 128.
            EXPECT_EQ(stored, (std::vector<std::uint8_t>{255, 128, 128}));
        }
    }
}

TEST(ImageInfoLoadTest, UncompressedYbrFull422IsDecodedWhateverTheOption) {
    // Y0 Y1 Cb Cr of two pixels: two bytes a pixel, which no RGB reading can take.
    const std::vector<std::uint8_t> pair = {128, 64, 128, 255};
    CTagDic decoding;
    decoding.loadResource(CTagDic::kBuiltInId);
    decoding.decodeYBR = true;
    // The elements of the braced list must have one type for the loop to compile; &decoding is a
    // pointer to non-const, hence the cast.
    for (const CTagDic* dictionary : {dicomfix::dictionary(), static_cast<const CTagDic*>(&decoding)}) {
        // Two pixels in three full samples would take 6 bytes, and here there are 4. Giving the
        // pixels explicitly keeps make() from writing a 6-byte ramp.
        Record record({.photometric = "YBR_FULL_422", .width = 2, .height = 1, .pixels = pair}, dictionary);
        ASSERT_TRUE(imagerec::loadImage(record.image, nullptr, nullptr, 0)) << record.image.getLastError();
        auto* buffer = record.image.getPixelImage()->pixelBuffer(true);
        std::vector<std::uint8_t> stored(6);
        buffer->lock();
        std::memcpy(stored.data(), buffer->getData(), stored.size());
        buffer->unlock();
        // Blue, green, red: R = Y + 1.402 Cr', G = Y - 0.714136 Cr', clamped.
        EXPECT_EQ(stored, (std::vector<std::uint8_t>{128, 37, 255, 64, 0, 242}));
    }
}

TEST(ImageInfoLoadTest, SyncingDisplayStateDropsKeptBitmaps) {
    Record record({});
    ASSERT_TRUE(imagerec::loadImage(record.image, nullptr, nullptr, 0));
    ImageInfo* frame = record.image.createFrame(1);
    record.image.addFrame(frame);
    // The frame gets a clone, so record and frame each keep a bitmap of their own and the last two
    // checks are independent.
    frame->setPixelImage(record.image.getPixelImage()->clone(false));
    for (ImageInfo* r : {&record.image, frame}) {
        r->getPixelImage()->setWindow(256, 128);
        // A null device context is enough here: the draw leaves a kept bitmap behind even without
        // a target.
        r->getPixelImage()->drawToDC(nullptr, 0, 0, 10, 10, -1, false);
        EXPECT_TRUE(r->getPixelImage()->hasKeptBitmap());
    }
    // This call has to come first: with false the kept bitmap survives, while the later call with
    // true drops it for the record and its frames alike.
    record.image.syncDisplayState(false);
    EXPECT_TRUE(frame->getPixelImage()->hasKeptBitmap());
    record.image.syncDisplayState(true);
    EXPECT_FALSE(record.image.getPixelImage()->hasKeptBitmap());
    EXPECT_FALSE(frame->getPixelImage()->hasKeptBitmap());
}

TEST(ImageInfoLoadTest, OverlaysAndBitmapFollowCopiesAndClear) {
    ImageInfo source(nullptr, false, 0);
    auto overlay = std::make_unique<ImageOverlay>();
    overlay->setup("G", 1, 1, 2, 2, nullptr, 0);
    source.getOverlays(true)->push_back(std::move(overlay));
    source.setBitmap(new CBitmapEx(), true);
    ImageInfo copy(nullptr, false, 0);
    copy.copy(source, false);
    ASSERT_NE(copy.getOverlays(false), nullptr);
    EXPECT_EQ(copy.getOverlays(false)->size(), 1u);
    // Equal size but another address: the copy has a list of its own, so clearing one record
    // leaves the other's overlays alone.
    EXPECT_NE(copy.getOverlays(false), source.getOverlays(false));
    EXPECT_EQ(copy.getBitmap(), nullptr); // the bitmap is not copied
    // A bitmap the record does not own survives its clear (ASan would report a double free).
    CBitmapEx shared;
    copy.setBitmap(&shared, false);
    copy.clear();
    EXPECT_EQ(copy.getBitmap(), nullptr);
    EXPECT_EQ(copy.getOverlays(false), nullptr);
    // The source was given its bitmap with the ownership flag set, so the test does not delete it
    // itself.
    source.clear();
    EXPECT_EQ(source.getBitmap(), nullptr);
}

} // namespace image_info_load_test
