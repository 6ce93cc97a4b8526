// Previews of documents and videos against the programs of the same libraries: pdftoppm
// (poppler) and ffmpeg render the same page and frame at the same size.

#include "platform/preview/FilePreview.h"

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace preview = platform::preview;
namespace gfx = platform::gfx;

namespace {

// Mean absolute difference of the colour channels; the reference is B, G, R (and a fourth byte
// when bytesPerPixel is 4), top row first.
double meanDifference(const gfx::Bitmap& bitmap, const std::string& reference, int bytesPerPixel) {
    double sum = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint32_t p = bitmap.row(y)[x];
            const size_t at = (static_cast<size_t>(y) * bitmap.width() + x) * bytesPerPixel;
            for (int c = 0; c < 3; ++c) {
                const int mine = static_cast<int>((p >> (8 * c)) & 0xFF);
                sum += std::abs(mine - static_cast<unsigned char>(reference[at + c]));
            }
        }
    }
    return sum / (3.0 * bitmap.width() * bitmap.height());
}

// The pixels of a binary PPM (P6) turned into B, G, R order; width and height out.
std::string ppmAsBgr(const std::string& ppm, int& width, int& height) {
    int maxValue = 0;
    int consumed = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3) {
        return {};
    }
    std::string rgb = ppm.substr(static_cast<size_t>(consumed) + 1);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        std::swap(rgb[i], rgb[i + 2]);
    }
    return rgb;
}

TEST(FilePreviewTest, FitKeepsTheAspectRatio) {
    const struct {
        int w, h, box, ow, oh;
    } cases[] = {{512, 256, 128, 128, 64}, {256, 512, 128, 64, 128}, {64, 48, 128, 128, 96},
                 {1000, 1, 100, 100, 1},   {0, 10, 128, 0, 0},       {10, 10, 0, 0, 0}};
    for (const auto& c : cases) {
        int w = -1;
        int h = -1;
        preview::fitIntoBox(c.w, c.h, c.box, c.box, w, h);
        EXPECT_EQ(w, c.ow) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.oh) << c.w << "x" << c.h;
    }
}

TEST(FilePreviewTest, FirstPdfPageAsPdftoppmRendersIt) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("doc.pdf"), mediafix::makePdfBytes(200, 100));
    const auto bitmap = preview::renderFilePreview(dir.file("doc.pdf"), 128, 128);
    ASSERT_TRUE(bitmap);
    const auto r = kytest::run({"pdftoppm", "-f", "1", "-l", "1", "-scale-to", "128", "-singlefile", "-r",
                                "72", dir.file("doc.pdf"), dir.file("ref")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int width = 0;
    int height = 0;
    const std::string reference = ppmAsBgr(kytest::readFile(dir.file("ref.ppm")), width, height);
    ASSERT_EQ(bitmap->width(), width);
    ASSERT_EQ(bitmap->height(), height);
    EXPECT_LT(meanDifference(*bitmap, reference, 3), 4.0);
    // The black box over the left half, white paper on the right.
    EXPECT_EQ(bitmap->row(32)[10] & 0xFFFFFF, 0u);
    EXPECT_EQ(bitmap->row(32)[120] & 0xFFFFFF, 0xFFFFFFu);
}

TEST(FilePreviewTest, FirstVideoFrameAsFfmpegScalesIt) {
    kytest::TempDir dir;
    ASSERT_TRUE(mediafix::makeMpegStream(dir.file("v.mpg"), 64, 48, 5));
    const auto bitmap = preview::renderFilePreview(dir.file("v.mpg"), 128, 128);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width(), 128);
    EXPECT_EQ(bitmap->height(), 96);
    const auto r = kytest::run({"ffmpeg", "-v", "error", "-i", dir.file("v.mpg"), "-frames:v", "1", "-vf",
                                "scale=128:96:flags=bicubic", "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.out.size(), 128u * 96u * 4u);
    EXPECT_LT(meanDifference(*bitmap, r.out, 4), 4.0);
}

TEST(FilePreviewTest, OtherFilesGiveNoPreview) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("text.mpg"), "not a video at all");
    kytest::writeFile(dir.file("bad.pdf"), "%PDF-1.4\nbroken");
    // A playlist may not make the library read other files.
    kytest::writeFile(dir.file("v.m3u8"), "#EXTM3U\n#EXTINF:1,\n" + dir.file("text.mpg") + "\n");
    for (const char* name : {"text.mpg", "bad.pdf", "v.m3u8", "missing.mpg"}) {
        EXPECT_FALSE(preview::renderFilePreview(dir.file(name), 128, 128)) << name;
    }
    EXPECT_FALSE(preview::renderFilePreview(dir.file("text.mpg"), 0, 128));
}

} // namespace

// The renderers' libraries load with the first preview, not with the program: the program
// itself needs neither poppler nor FFmpeg's libraries.
TEST(FilePreviewTest, TheRenderersLibrariesLoadOnlyForAPreview) {
    const auto mapped = [](const std::string& library) {
        return kytest::readFile("/proc/self/maps").find(library) != std::string::npos;
    };
    const kytest::RunResult needed = kytest::run({"readelf", "-d", "/proc/self/exe"});
    ASSERT_EQ(needed.exitCode, 0) << needed.err;
    for (const char* library : {"libpoppler", "libavformat", "libavcodec", "libswscale"}) {
        EXPECT_EQ(needed.out.find(library), std::string::npos) << library;
    }
    kytest::TempDir dir;
    const std::string text = dir.file("not-a-video.txt");
    kytest::writeFile(text, "plain text");
    EXPECT_FALSE(preview::renderFilePreview(text, 64, 64).has_value());
    EXPECT_TRUE(mapped("libavformat")) << "the module is in after the first preview";
}
