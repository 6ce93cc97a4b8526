// Thumbnails as .bmp and JPEG files, checked with netpbm and libjpeg's djpeg, and the bitmap
// kept beside a DICOM file. The drawing layer comes from the one user-interface environment of
// this test program (ImageShutterDrawTest registers it).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/desktop/CBitmapEx.h"
#include "image/DIBBuffer.h"
#include "image/ZubImage.h"
#include "platform/gfx/Dc.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/ImageInfo.h"
#include "support/TestAnnotationSets.h"
#include "support/TestSupport.h"

namespace {

/// An 8-bit grey image with a diagonal pattern, windowed over its full range.
std::unique_ptr<ZubImage> pattern(int width, int height, int samples = 1) {
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * height * samples);
    // The inner loop counts samples, not pixels, and x / samples gives the channels of one pixel
    // the same value. A three-sample pattern is therefore still grey: pixel 5 of row 10 is 5 + 20
    // = 25 in each channel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * samples; ++x)
            raw[static_cast<std::size_t>(y) * width * samples + x] =
                static_cast<std::uint8_t>((x / samples + 2 * y) % 256);
    auto image = ZubImage::create(2, {width, height}, samples, 8, 8, false, false, 0, 0, samples == 3 ? 2 : 1,
                                  raw.data(), raw.size(), nullptr, 8, nullptr, 0, false);
    // Width 256 around centre 128 covers the values 0 to 255, so the window clips nothing of the
    // pattern.
    image->setWindow(256, 128);
    return image;
}

/// A netpbm picture: width, height, channels and samples.
struct Pnm {
    int width = 0, height = 0, channels = 0;
    // Stored row by row without padding, with the channels of a pixel side by side.
    std::vector<int> samples;
};

/// Decodes with the given tool (bmptopnm or djpeg -pnm) into a binary PGM or PPM.
Pnm decode(const std::vector<std::string>& argv) {
    const kytest::RunResult r = kytest::run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Pnm pnm;
    std::istringstream in(r.out);
    std::string magic;
    int maxValue = 0;
    in >> magic >> pnm.width >> pnm.height >> maxValue;
    // Takes the single whitespace character between the header and the binary data. The >>
    // operator leaves it in the stream, and without this line each sample would be shifted by one
    // byte.
    in.get();
    // P6 is the binary colour format; any other magic is taken as one grey channel.
    pnm.channels = magic == "P6" ? 3 : 1;
    const std::size_t count = static_cast<std::size_t>(pnm.width) * pnm.height * pnm.channels;
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    // Going through unsigned char keeps bright samples positive: a byte of 200 stays 200 where a
    // signed char would give -56.
    for (char c : bytes)
        pnm.samples.push_back(static_cast<unsigned char>(c));
    return pnm;
}

/// What drawToDC paints for the thumbnail size: the reference the files must hold.
std::vector<int> drawn(ZubImage& image, int width, int height, int maximum) {
    DIBBuffer dib(width, height, 8, 1, nullptr);
    EXPECT_NE(dib.getBitmap(), nullptr);
    auto dc = dib.createDc();
    EXPECT_NE(dc, nullptr);
    // Gives the buffer a defined content first, so a pixel the image does not cover can't differ
    // from run to run.
    dc->fillRect({0, 0, width, height}, 0);
    image.drawToDC(dc.get(), 0, 0, width, height, maximum, true);
    // The samples are read straight from the buffer's memory, so pending drawing must have reached
    // it.
    dc->flush();
    std::vector<int> samples;
    // Rows are addressed by stride and copied by width, which leaves out padding at the row ends
    // and matches the layout of Pnm::samples.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            samples.push_back(dib.pixels()[static_cast<std::size_t>(y) * dib.stride() + x]);
    return samples;
}

} // namespace

// The longer side is brought to 128, so 512 by 256 becomes 128 by 64. The bitmap must match the
// reference exactly, while JPEG loses detail and is held to a signal-to-noise limit.
TEST(ThumbnailTest, BitmapAndJpegHoldTheDrawnPixels) {
    kytest::TempDir dir;
    ImageInfo image(nullptr, false, 0);
    image.setPixelImage(pattern(512, 256));
    const std::string bmp = dir.file("thumb.bmp");
    ASSERT_TRUE(image.saveThumbnail(bmp, 128, 0, 0));
    const Pnm fromBmp = decode({"bmptopnm", bmp});
    EXPECT_EQ(fromBmp.width, 128);
    EXPECT_EQ(fromBmp.height, 64);
    EXPECT_EQ(fromBmp.channels, 1);
    const std::vector<int> reference = drawn(*image.getPixelImage(), 128, 64, 128);
    EXPECT_EQ(fromBmp.samples, reference);

    const std::string jpeg = dir.file("thumb.jpg");
    ASSERT_TRUE(image.saveThumbnail(jpeg, 128, 90, 0));
    // The temporary name beside the target must be gone after a successful save.
    EXPECT_FALSE(std::filesystem::exists(jpeg + ".tmp"));
    const Pnm fromJpeg = decode({"djpeg", "-pnm", jpeg});
    // An ASSERT, because the loop below indexes both vectors with the same counter.
    ASSERT_EQ(fromJpeg.samples.size(), reference.size());
    double squared = 0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        squared += std::pow(fromJpeg.samples[i] - reference[i], 2);
    // Peak signal-to-noise ratio in decibels from the mean squared error. The floor of 1e-9 avoids
    // a division by zero for identical pictures. The limit of 40 allows a mean squared error of
    // about 6.5, or roughly 2.5 grey levels.
    const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squared / reference.size(), 1e-9));
    EXPECT_GE(psnr, 40.0);
}

TEST(ThumbnailTest, SizesSamplesAndFailures) {
    kytest::TempDir dir;
    // The maximum applies to the longer side, whichever that is, and the other follows in
    // proportion: 40 by 30 with 20 gives 20 by 15. A maximum of -1 keeps the original size. Three
    // samples must stay three channels.
    const struct {
        int width, height, samples, maximum;
        int outWidth, outHeight, outChannels;
    } cases[] = {
        {512, 256, 1, 128, 128, 64, 1},
        {256, 512, 1, 128, 64, 128, 1},
        {40, 30, 1, -1, 40, 30, 1},
        {40, 30, 3, 20, 20, 15, 3},
    };
    for (const auto& c : cases) {
        ImageInfo image(nullptr, false, 0);
        image.setPixelImage(pattern(c.width, c.height, c.samples));
        // The same name serves each case, so a save also has to replace the file left by the one
        // before.
        const std::string path = dir.file("case.bmp");
        ASSERT_TRUE(image.saveThumbnail(path, c.maximum, 0, 0));
        const Pnm pnm = decode({"bmptopnm", path});
        EXPECT_EQ(pnm.width, c.outWidth);
        EXPECT_EQ(pnm.height, c.outHeight);
        EXPECT_EQ(pnm.channels, c.outChannels);
    }
    ImageInfo empty(nullptr, false, 0);
    // A record without pixels is refused, and no empty file may be left behind.
    EXPECT_FALSE(empty.saveThumbnail(dir.file("none.bmp"), 128, 0, 0));
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.bmp")));
}

TEST(ThumbnailTest, AnnotationsAreDrawnInColour) {
    kytest::TempDir dir;
    // Has to exist before the record is asked for its annotations, since it supplies the test sets
    // that the cast below relies on.
    kytest::ScopedTestAnnotationSets sets;
    ImageInfo image(nullptr, false, 0);
    image.setPixelImage(pattern(64, 64));
    ASSERT_NE(image.getAnnotation(true), nullptr);
    const std::string path = dir.file("annotated.bmp");
    // The last argument is handed on to the annotation set, where it turns up as drawContext.
    ASSERT_TRUE(image.saveThumbnail(path, 32, 0, 7));
    auto* set = static_cast<kytest::TestAnnotationSet*>(image.getAnnotation(false));
    EXPECT_EQ(set->draws, 1);
    EXPECT_EQ(set->drawContext, 7);
    const Pnm pnm = decode({"bmptopnm", path});
    // The image alone would give one channel; drawing annotations makes the thumbnail a colour
    // one.
    ASSERT_EQ(pnm.channels, 3);
    // The diagonal is red on a grey image.
    const std::size_t at = (static_cast<std::size_t>(20) * pnm.width + 20) * 3;
    // The thumbnail is 32 wide, so pixel (20, 20) starts at (20 * 32 + 20) * 3 = 1980, with red
    // first and green next to it.
    EXPECT_EQ(pnm.samples[at], 255);
    EXPECT_EQ(pnm.samples[at + 1], 0);
}

TEST(ThumbnailTest, LocalBitmapBesideTheDicomFileIsReadOnce) {
    kytest::TempDir dir;
    ImageInfo image(nullptr, false, 0);
    // With no file path there is nowhere to look. The attempt fails, and the record remembers that
    // it has no local bitmap.
    EXPECT_FALSE(image.loadLocalBitmap(nullptr));
    EXPECT_TRUE(image.hasNoLocalBitmap());

    ImageInfo source(nullptr, false, 0);
    source.setPixelImage(pattern(32, 16));
    ASSERT_TRUE(source.saveThumbnail(dir.file("name.bmp"), -1, 0, 0));
    image.setFilePath(dir.file("name.dcm"));
    // The bitmap is found by swapping the extension, name.dcm to name.bmp; the DICOM file itself
    // doesn't exist here. The miss remembered earlier must not block this attempt once a path is
    // set.
    ASSERT_TRUE(image.loadLocalBitmap(nullptr));
    EXPECT_FALSE(image.hasNoLocalBitmap());
    ASSERT_NE(image.getBitmap(), nullptr);
    std::filesystem::remove(dir.file("name.bmp"));
    EXPECT_TRUE(image.loadLocalBitmap(nullptr)); // kept: the disk is not asked again

    ImageInfo missing(nullptr, false, 0);
    missing.setFilePath(dir.file("other.dcm"));
    EXPECT_FALSE(missing.loadLocalBitmap(nullptr));
    EXPECT_TRUE(missing.hasNoLocalBitmap());
    // A file that is no bitmap is logged and refused.
    std::ofstream(dir.file("bad.bmp")) << "not a bitmap";
    missing.setFilePath(dir.file("bad.dcm"));
    // The bad file sits where the lookup expects a bitmap, so this exercises the decoding failure
    // and not the missing file above.
    EXPECT_FALSE(missing.loadLocalBitmap(nullptr));
}
