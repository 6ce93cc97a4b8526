// Bitmap descriptions, DIB buffers, their .bmp files and drawing images into device contexts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "core/system/SyncDataBuffer.h"
#include "image/BitmapInfo.h"
#include "image/DIBBuffer.h"
#include "image/ZubImage.h"
#include "platform/gfx/Dc.h"
#include "support/TestSupport.h"
#include "support/UiTestApp.h"

namespace {

// The call matters here, not its result: as a global's initialiser it runs before the tests.
const bool kUi = kytest::registerUiEnvironment();

using platform::gfx::BI_BITFIELDS;

// Makes an 8-bit grey image whose pixel i, counted row by row, holds i * 13 modulo 256, so pixel
// 20 holds 4. Neighbours always differ, which makes a shifted row or column show up. The window
// spans the whole range from 0 to 255.
std::unique_ptr<ZubImage> ramp8(int width, int height) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::uint8_t>((i * 13) % 256);
    auto image = ZubImage::create(2, {width, height}, 1, 8, 8, false, false, 0, 0, 1, v.data(), v.size(),
                                  nullptr, 8, nullptr, 0, false);
    image->setWindow(255, 127.5);
    return image;
}

} // namespace

TEST(BitmapTest, DescriptionsByDepth) {
    struct Case {
        int w, h, b, s;
        int bitCount;
        std::uint32_t compression, clrUsed, sizeImage;
    } cases[] = {
        {5, 2, 8, 1, 8, 0, 256, 16},
        {5, 2, 8, 3, 24, 0, 0, 32},
        {5, 2, 12, 1, 16, BI_BITFIELDS, 1, 20},
        {5, 2, 16, 1, 16, BI_BITFIELDS, 1, 20},
        {5, 2, 1, 1, 1, 0, 2, 0},
    };
    // The sizes follow from the rows: 5 bytes are padded to 8 and 15 to 16, times 2 rows gives 16
    // and 32. The 12 and 16-bit rows count 10 bytes each without padding, which gives 20, and the
    // 1-bit case leaves the size at 0.
    for (const Case& c : cases) {
        const auto info = createBitmapInfo(c.w, c.h, c.b, c.s, nullptr, false);
        EXPECT_EQ(info->bmiHeader.biBitCount, c.bitCount) << c.b;
        // In a DIB header a negative height means that the top row comes first.
        EXPECT_EQ(info->bmiHeader.biHeight, -c.h);
        EXPECT_EQ(info->bmiHeader.biCompression, c.compression) << c.b;
        EXPECT_EQ(info->bmiHeader.biClrUsed, c.clrUsed) << c.b;
        EXPECT_EQ(info->bmiHeader.biSizeImage, c.sizeImage) << c.b << " " << c.s;
    }
    // Green is the second byte of a table entry, so this 0x0F stands for bits 8 to 11.
    EXPECT_EQ(createBitmapInfo(5, 2, 12, 1, nullptr, false)->bmiColors[0].rgbGreen, 0x0F);
    EXPECT_EQ(createBitmapInfo(5, 2, 16, 1, nullptr, false)->bmiColors[0].rgbBlue, 0);
    // With the last argument true the grey table runs backwards, so entry 0 is white.
    const auto gray = createBitmapInfo(5, 2, 8, 1, nullptr, true);
    EXPECT_EQ(gray->bmiColors[0].rgbRed, 255);
    auto info = createBitmapInfo(5, 2, 8, 1, nullptr, false);
    updateBitmapInfo(*info, 7, 3, 1);
    // A row of 7 bytes is padded to 8, and there are 3 rows now.
    EXPECT_EQ(info->bmiHeader.biSizeImage, 8u * 3);
    // The ratios are 300/600 = 0.5 and 300/400 = 0.75. Fitting takes the smaller so that all of
    // the image shows, filling the larger so that no border is left.
    EXPECT_DOUBLE_EQ(fitScale(600, 400, 300, 300), 0.5);
    EXPECT_DOUBLE_EQ(fillScale(600, 400, 300, 300), 0.75);
    // 24 bits are 3 samples of 8.
    DIBBuffer buffer(7, 1, 24, 1, nullptr);
    EXPECT_EQ(buffer.samplesPerPixel(), 3);
    // 7 pixels of 3 bytes are 21, padded to 24.
    EXPECT_EQ(buffer.stride(), 24);
}

TEST(BitmapTest, PixelsInAndOut) {
    DIBBuffer colour(2, 1, 8, 3, nullptr);
    const std::uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(colour.copyPixelsFrom(rgb, false));
    EXPECT_EQ(colour.pixels()[0], 3); // stored blue first
    util::SyncDataBuffer out;
    // With false the rows come out without padding and red first again, undoing the swap made on
    // the way in.
    ASSERT_TRUE(colour.copyPixelsTo(&out, false, {}));
    EXPECT_EQ(std::vector<int>(out.getData(), out.getData() + out.getCount()),
              (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(colour.copyPixelsTo(&out, true, {}));
    // With true the padding is kept: one row of 6 bytes takes 8.
    EXPECT_EQ(out.getCount(), 8);
    // No pixels were ever copied into this buffer, so filling it and copying from it must both be
    // refused.
    DIBBuffer empty(2, 1, 8, 1, nullptr);
    EXPECT_FALSE(empty.fill(1));
    EXPECT_FALSE(empty.copyPixelsTo(&out, true, {}));
}

TEST(BitmapTest, SavedBmpReadsBackAsTheRender) {
    auto image = ramp8(5, 2);
    util::SyncDataBuffer rows;
    ASSERT_TRUE(image->renderToDIB(rows, false, 0, false, {}));
    DIBBuffer dib(5, 2, 8, 1, nullptr);
    // The rendered rows are already padded, 5 pixels in 8 bytes, hence the true.
    ASSERT_TRUE(dib.copyPixelsFrom(rows.getData(), true));
    // Kept beside the build as the artefact, with a PNG made from it.
    const std::filesystem::path folder = std::filesystem::path(KY_BINARY_DIR) / "artifacts" / "image";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "render8.bmp").string();
    ASSERT_TRUE(dib.saveBmp(path));
    // File header, info header, 256 colours of 4 bytes, and 2 rows of 8 bytes: 1094 in all.
    EXPECT_EQ(std::filesystem::file_size(path), 14u + 40 + 1024 + 16);
    // Python parses the file on its own, so an error shared by our writer and reader cannot hide.
    // It counts rows from the end of the file, so the file must hold a positive height and the
    // bottom row first.
    const kytest::RunResult r = kytest::runPython(R"(
import struct, sys, zlib
path = sys.stdin.read().strip()
data = open(path, 'rb').read()
off, = struct.unpack_from('<I', data, 10)
w, h, planes, bits = struct.unpack_from('<iiHH', data, 18)
stride = (w * bits // 8 + 3) // 4 * 4
rows = [data[off + (h - 1 - y) * stride: off + (h - 1 - y) * stride + w] for y in range(h)]
print(off, w, h, bits, ' '.join(str(b) for row in rows for b in row))
raw = b''.join(b'\x00' + row for row in rows)
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0)) + \
      chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
open(path[:-4] + '.png', 'wb').write(png)
)",
                                                  path);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The pixel data starts at 14 + 40 + 1024 = 1078, followed by width, height and bits.
    std::string expected = "1078 5 2 8";
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            expected += (y == 0 && x == 0 ? " " : " ") + std::to_string(rows.getData()[y * 8 + x]);
    EXPECT_EQ(r.out, expected + "\n");
    EXPECT_TRUE(std::filesystem::exists(folder / "render8.png"));
}

TEST(BitmapTest, DibDcPaintsSingleLevelsInPlace) {
    for (int bits : {8, 24, 16}) {
        // The 16-bit case is asked for as 12 bits with one sample, the 24-bit case as 8 bits with
        // three.
        DIBDC dc(8, 4, bits == 16 ? 12 : 8, bits == 24 ? 3 : 1, nullptr);
        ASSERT_TRUE(dc.create()) << bits;
        dc.dc()->fillRect({2, 1, 6, 3}, platform::gfx::makeRgb(100, 100, 100));
        // The drawing has to be flushed before the buffer's bytes are read directly.
        dc.dc()->flush();
        const std::uint8_t* p = dc.buffer().pixels();
        const int stride = dc.buffer().stride();
        if (bits == 8) {
            EXPECT_EQ(p[1 * stride + 2], 100);
            EXPECT_EQ(p[0], 0);
        } else if (bits == 24) {
            // Pixel 2 occupies bytes 6 to 8 of its row, three bytes per pixel.
            EXPECT_EQ(p[1 * stride + 6], 100);
            EXPECT_EQ(p[1 * stride + 8], 100);
        } else {
            // The stride is in bytes, so it is added before the cast to 16-bit words.
            const auto* w = reinterpret_cast<const std::uint16_t*>(p + stride);
            // Multiplying by 257 spreads an 8-bit level over 16 bits: 255 becomes 65535, and 100
            // becomes 25700.
            EXPECT_EQ(w[2], 100 * 257);
        }
    }
}

TEST(BitmapTest, DrawToDcKeepsItsBitmapUntilDropped) {
    auto image = ramp8(600, 400);
    platform::gfx::Bitmap surface(300, 200);
    auto dc = platform::gfx::createMemoryDc(surface);
    ASSERT_NE(dc, nullptr);
    image->drawToDC(dc.get(), 0, 0, 300, 200, -1, false);
    EXPECT_TRUE(image->hasSecondary());
    // A snapshot to compare later drawings with, since they go to the same surface.
    const platform::gfx::Bitmap first = surface;
    // The secondary image rendered directly must be what was drawn at scale 1.
    util::SyncDataBuffer rows;
    ASSERT_TRUE(image->renderToDIB(rows, true, 0, false, {}));
    // The drawn image is 300 wide, a multiple of 4, so rows have no padding and pixel (20, 10) is
    // at 3020. One channel is enough because the image is grey.
    EXPECT_EQ(platform::gfx::fromPixel(first.row(10)[20]) & 0xFF, rows.getData()[10 * 300 + 20]);
    // A new window alone keeps the bitmap; inversion drops it.
    image->setWindow(50, 20);
    image->drawToDC(dc.get(), 0, 0, 300, 200, -1, false);
    EXPECT_EQ(surface, first);
    image->setInvert(true);
    image->drawToDC(dc.get(), 0, 0, 300, 200, -1, false);
    EXPECT_NE(surface, first);
    // A small image is drawn from its own pixels, stretched and centred.
    auto small = ramp8(10, 10);
    // The background has three different channels, so no grey image pixel can be mistaken for it.
    platform::gfx::Bitmap box(40, 20, platform::gfx::makeRgb(1, 2, 3));
    auto boxDc = platform::gfx::createMemoryDc(box);
    // 40 by 20 allows a scale of 2, so the image covers x from 10 up to 30 and the full height.
    small->drawToDC(boxDc.get(), 0, 0, 40, 20, 100, false);
    EXPECT_FALSE(small->hasSecondary());
    EXPECT_EQ(box.pixel(5, 5), platform::gfx::makeRgb(1, 2, 3)); // outside the centred 20 × 20
    EXPECT_NE(box.pixel(20, 10), platform::gfx::makeRgb(1, 2, 3));
}
