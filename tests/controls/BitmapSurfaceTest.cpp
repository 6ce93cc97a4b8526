/*
 * Checks off-screen drawing surfaces and strip bitmaps by painting into memory bitmaps and reading
 * single pixels back. The pictures come from a formula that gives each pixel a known colour, so a
 * test can tell which source pixel landed where. The file tests write that picture once as a PPM,
 * let external tools convert or decode it, and compare the result with what CBitmapEx loads or
 * saves. They need those tools installed and are skipped otherwise.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/desktop/BmpDC.h"
#include "core/desktop/CBitmapEx.h"
#include "platform/gfx/BmpFile.h"
#include "platform/os/SafeFile.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace {

constexpr gfx::ColorRef kWhite = gfx::makeRgb(255, 255, 255);
constexpr gfx::ColorRef kRed = gfx::makeRgb(255, 0, 0);

// A colour per (column, row) that tells every pixel apart in small pictures.
gfx::ColorRef colourAt(int x, int y) {
    // Red tells the column and green the row: 11 and 5 are odd, so neither repeats within 256
    // steps, and column 24 gives 264 % 256 = 8. Blue is 40 or 200, so no pixel is white and white
    // can stand for "not painted".
    return gfx::makeRgb(x * 11 % 256, y * 5 % 256, (x + y) % 2 ? 200 : 40);
}

gfx::Bitmap pattern(int w, int h) {
    gfx::Bitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            b.setPixel(x, y, colourAt(x, y));
        }
    }
    return b;
}

// The box the pixels of a colour cover, right and bottom outside.
gfx::Rect extentOf(const gfx::Bitmap& b, gfx::ColorRef c) {
    // Starts inside out, so the first hit sets all four sides. If the colour is absent the box
    // stays {width, height, -1, -1}, which equals no real box.
    gfx::Rect r{b.width(), b.height(), -1, -1};
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            if (b.pixel(x, y) == c) {
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                     std::max(r.bottom, y + 1)};
            }
        }
    }
    return r;
}

gfx::Bitmap fromPpm(const std::string& ppm) {
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. It is taken with get(), as
    // skipping whitespace with >> could also swallow pixel bytes that look like it.
    in.get();
    gfx::Bitmap b(w, h);
    for (int y = 0; y < h && magic == "P6"; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char rgb[3];
            in.read(reinterpret_cast<char*>(rgb), 3);
            b.setPixel(x, y, gfx::makeRgb(rgb[0], rgb[1], rgb[2]));
        }
    }
    return b;
}

TEST(BmpDCTest, RebuildsOnlyForANewSize) {
    gfx::Bitmap screen(4, 4);
    auto reference = gfx::createMemoryDc(screen);
    BmpDC surface(reference.get(), 10, 6);
    ASSERT_NE(surface.getDC(), nullptr);
    const gfx::Dc* first = surface.getDC();
    // false means that nothing was rebuilt. For an unchanged size the old surface stays, and a
    // null reference also leaves it alone, even with a new size.
    EXPECT_FALSE(surface.create(reference.get(), 10, 6));
    EXPECT_EQ(surface.getDC(), first);
    EXPECT_FALSE(surface.create(nullptr, 20, 6));
    EXPECT_EQ(surface.width(), 10);
    EXPECT_TRUE(surface.create(reference.get(), 20, 6));
    EXPECT_EQ(surface.width(), 20);
    // A negative size, unlike a null reference, drops the surface that was there.
    EXPECT_FALSE(surface.create(reference.get(), -1, 6));
    EXPECT_EQ(surface.getDC(), nullptr);
    EXPECT_EQ(surface.width(), 0);
    EXPECT_EQ(surface.height(), 0);
    EXPECT_FALSE(surface.blit(reference.get(), 0, 0));
}

TEST(BmpDCTest, BlitCopiesExactlyTheSurface) {
    BmpDC surface;
    ASSERT_TRUE(surface.create(3, 2));
    surface.getDC()->fillRect({0, 0, 3, 2}, kRed);
    gfx::Bitmap target(8, 8, kWhite);
    auto dc = gfx::createMemoryDc(target);
    EXPECT_TRUE(surface.blit(dc.get(), 4, 5));
    EXPECT_EQ(extentOf(target, kRed), (gfx::Rect{4, 5, 7, 7}));
}

TEST(CBitmapExTest, FramesAndMarginsFollowTheLoad) {
    // The height is divided in whole numbers, so 9 rows in 2 frames give 4 each. Margins are kept
    // while they leave a middle to stretch: 4 + 4 in a width of 10 stay, 5 + 5 use it up and both
    // become 0.
    const struct {
        int width, height, frames, left, right;
        int frameHeight, keptLeft, keptRight;
    } cases[] = {
        {100, 50, 5, 0, 0, 10, 0, 0},
        {10, 10, 1, 4, 4, 10, 4, 4},
        {10, 10, 1, 5, 5, 10, 0, 0},
        {10, 9, 2, 0, 3, 4, 0, 3},
    };
    for (const auto& c : cases) {
        CBitmapEx b;
        ASSERT_TRUE(b.attach(gfx::Bitmap(c.width, c.height), c.frames, c.left, c.right));
        EXPECT_EQ(b.frameHeight(), c.frameHeight);
        EXPECT_EQ(b.leftMargin(), c.keptLeft);
        EXPECT_EQ(b.rightMargin(), c.keptRight);
        EXPECT_EQ(b.stretchesMargins(), c.keptLeft + c.keptRight > 0);
    }
    CBitmapEx none;
    EXPECT_FALSE(none.attach(gfx::Bitmap()));
}

TEST(CBitmapExTest, DrawsOneFrameOrTheWholeStrip) {
    CBitmapEx strip;
    ASSERT_TRUE(strip.attach(pattern(100, 50), 5));
    gfx::Bitmap target(100, 50, kWhite);
    auto dc = gfx::createMemoryDc(target);
    // 50 rows in 5 frames are 10 each, so frame 3 starts at source row 30.
    ASSERT_TRUE(strip.drawStretch(dc.get(), 0, 0, 100, 10, 3));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(target.pixel(x, y), colourAt(x, 30 + y)) << x << "," << y;
        }
    }
    // A frame of -1 selects the whole strip.
    ASSERT_TRUE(strip.drawStretch(dc.get(), 0, 0, 100, 50, -1));
    EXPECT_EQ(target, strip.bitmap());
    EXPECT_FALSE(strip.drawStretch(dc.get(), 0, 0, 0, 50, 0));
    EXPECT_FALSE(strip.drawStretch(nullptr, 0, 0, 10, 50, 0));
    EXPECT_FALSE(CBitmapEx().drawStretch(dc.get(), 0, 0, 10, 10, 0));
}

TEST(CBitmapExTest, MarginsKeepTheirColumnsExactly) {
    CBitmapEx b;
    ASSERT_TRUE(b.attach(pattern(20, 6), 1, 4, 4));
    gfx::Bitmap target(100, 6, kWhite);
    auto dc = gfx::createMemoryDc(target);
    ASSERT_TRUE(b.drawStretch(dc.get(), 0, 0, 100, 6, 0));
    // The 4 columns at each side are copied one to one, so source columns 16 to 19 land on 96 to
    // 99. The 12 between them are stretched over 92.
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(target.pixel(x, y), colourAt(x, y)) << x << "," << y;
            EXPECT_EQ(target.pixel(96 + x, y), colourAt(16 + x, y)) << x << "," << y;
        }
    }
    EXPECT_NE(target.pixel(50, 3), kWhite) << "the middle is stretched over the rest";
}

TEST(CBitmapExTest, FitsAndCentresBoxes) {
    // Fitting 200x100 into 100x100 gives 100x50, with 25 free rows above and below. Centring keeps
    // the size: 20x10 starts at 50 - 10 = 40 and 50 - 5 = 45. For 21x11 in a 50x50 box at 5,5 the
    // halves are cut to whole numbers, 25 - 10 = 15 and 25 - 5 = 20, so it starts at 20,25.
    const struct {
        int bw, bh;
        bool fit;
        gfx::Rect box;
        gfx::Rect expected;
    } cases[] = {
        {200, 100, true, {0, 0, 100, 100}, {0, 25, 100, 75}},
        {100, 200, true, {10, 0, 110, 100}, {35, 0, 85, 100}},
        {20, 10, false, {0, 0, 100, 100}, {40, 45, 60, 55}},
        {21, 11, false, {5, 5, 55, 55}, {20, 25, 41, 36}},
    };
    for (const auto& c : cases) {
        CBitmapEx b;
        ASSERT_TRUE(b.attach(gfx::Bitmap(c.bw, c.bh, kRed)));
        gfx::Bitmap target(120, 120, kWhite);
        auto dc = gfx::createMemoryDc(target);
        const int w = c.box.right - c.box.left, h = c.box.bottom - c.box.top;
        ASSERT_TRUE(c.fit ? b.drawFit(dc.get(), c.box.left, c.box.top, w, h, 0)
                          : b.drawCenter(dc.get(), c.box.left, c.box.top, w, h, 0));
        EXPECT_EQ(extentOf(target, kRed), c.expected) << c.bw << "x" << c.bh;
        EXPECT_FALSE(b.drawFit(dc.get(), 0, 0, 0, 10, 0));
        EXPECT_FALSE(b.drawCenter(dc.get(), 0, 0, 10, 0, 0));
    }
}

class PictureFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"convert", "djpeg", "bmptopnm", "ppmtoppm"}) {
            if (!kytest::haveProgram(tool)) {
                KY_SKIP_WITHOUT_PEER(std::string(tool) + " is not installed");
            }
        }
        // At 13 pixels a row has 39 bytes, no multiple of 4, so the BMP made from it needs padded
        // rows.
        std::string ppm = "P6\n13 9\n255\n";
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 13; ++x) {
                const gfx::ColorRef c = colourAt(x, y);
                ppm += static_cast<char>(gfx::redOf(c));
                ppm += static_cast<char>(gfx::greenOf(c));
                ppm += static_cast<char>(gfx::blueOf(c));
            }
        }
        platform::saveFile(m_dir.file("in.ppm"), ppm);
    }
    kytest::TempDir m_dir;
};

TEST_F(PictureFileTest, DecodesPngGifAndJpegAsTheReferenceToolsDo) {
    const struct {
        const char* name;
        // PNG is lossless, and the 117 pixels fit a GIF palette of 256 colours, so both must match
        // exactly. JPEG decoders may round differently, hence the 2.
        int tolerance;
    } cases[] = {{"p.png", 0}, {"p.gif", 0}, {"p.jpg", 2}};
    for (const auto& c : cases) {
        const std::string path = m_dir.file(c.name);
        kytest::run({"convert", m_dir.file("in.ppm"), path});
        const gfx::Bitmap reference =
            std::string(c.name) == "p.jpg"
                ? fromPpm(kytest::run({"djpeg", "-ppm", path}).out)
                : fromPpm(kytest::run({"convert", path, "-depth", "8", "ppm:-"}).out);
        CBitmapEx b;
        ASSERT_TRUE(b.loadImageFile(path)) << c.name;
        EXPECT_EQ(b.frameCount(), 1);
        ASSERT_EQ(b.width(), 13) << c.name;
        ASSERT_EQ(b.frameHeight(), 9) << c.name;
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 13; ++x) {
                const gfx::ColorRef ours = b.bitmap().pixel(x, y), theirs = reference.pixel(x, y);
                ASSERT_NEAR(int(gfx::redOf(ours)), int(gfx::redOf(theirs)), c.tolerance) << c.name;
                ASSERT_NEAR(int(gfx::greenOf(ours)), int(gfx::greenOf(theirs)), c.tolerance) << c.name;
                ASSERT_NEAR(int(gfx::blueOf(ours)), int(gfx::blueOf(theirs)), c.tolerance) << c.name;
            }
        }
    }
}

TEST_F(PictureFileTest, RefusesShortAndForeignFiles) {
    const std::string bmp = m_dir.file("p.bmp");
    kytest::run({"convert", m_dir.file("in.ppm"), "bmp3:" + bmp});
    std::string file = platform::loadFile(bmp);
    // One byte less than the 14-byte BMP file header.
    platform::saveFile(m_dir.file("short.bmp"), file.substr(0, 13));
    std::string small = file;
    // Offset 14 starts the size field of the info header; 12 marks the older core header in place
    // of the 40-byte one.
    small[14] = 12;
    platform::saveFile(m_dir.file("core.bmp"), small);
    for (const char* name : {"short.bmp", "core.bmp", "missing.bmp"}) {
        CBitmapEx b;
        EXPECT_FALSE(b.loadImageFile(m_dir.file(name))) << name;
        EXPECT_TRUE(b.isNull()) << name;
    }
    // loadImageFile() reports a failure with false, loadBitmapFile() by throwing. The same object
    // must still load a good file afterwards.
    CBitmapEx b;
    try {
        b.loadBitmapFile(m_dir.file("missing.bmp"));
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(
            std::string(e.what()).rfind("load bitmap error! path=" + m_dir.file("missing.bmp") + " : ", 0),
            0u)
            << e.what();
    }
    EXPECT_TRUE(b.loadBitmapFile(bmp, 3));
    EXPECT_EQ(b.frameHeight(), 3);
}

TEST_F(PictureFileTest, SavesFrameZeroAsNetpbmReadsIt) {
    CBitmapEx strip;
    ASSERT_TRUE(strip.attach(pattern(7, 12), 3));
    ASSERT_TRUE(strip.saveBitmap(m_dir.file("frame.bmp")));
    // bmptopnm chooses its output format by the picture, and ppmtoppm turns that into the P6 that
    // fromPpm() reads. Frame 0 is the top 12 / 3 = 4 rows.
    const auto pnm = kytest::run({"bmptopnm", m_dir.file("frame.bmp")});
    const gfx::Bitmap read = fromPpm(kytest::run({"ppmtoppm"}, pnm.out).out);
    EXPECT_EQ(read, pattern(7, 12).copy({0, 0, 7, 4}));
    EXPECT_FALSE(CBitmapEx().saveBitmap(m_dir.file("none.bmp")));
}

TEST_F(PictureFileTest, ThumbnailFitsTheAskedSize) {
    kytest::run({"convert", m_dir.file("in.ppm"), m_dir.file("p.png")});
    CBitmapEx thumb;
    // 13x9 doubled is 26x18, which leaves 4 blank rows above and below: row 0 is free and row 13
    // lies in the picture.
    ASSERT_TRUE(thumb.loadThumbnail(m_dir.file("p.png"), 26, 26));
    EXPECT_EQ(thumb.width(), 26);
    EXPECT_EQ(thumb.frameHeight(), 26);
    EXPECT_EQ(thumb.bitmap().pixel(13, 0), kWhite) << "the free rows stay blank";
    EXPECT_NE(thumb.bitmap().pixel(13, 13), kWhite);
    EXPECT_FALSE(CBitmapEx().loadThumbnail(m_dir.file("missing.png"), 26, 26));
}

} // namespace
