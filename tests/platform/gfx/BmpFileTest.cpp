/*
 * Checks the BMP reader and writer against outside programs and against files built byte by byte.
 * Pictures travel as binary PPM text between the Bitmap type and the tools, so one small sample
 * picture can be written by a tool, decoded here and compared with a tool's own reading. The later
 * tests need no tools: they build tiny valid files, alter a field or the pixel codes, and expect a
 * refusal or an exact colour. The fixture must write its input picture before a test asks a tool
 * to convert it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/gfx/BmpFile.h"
#include "platform/os/SafeFile.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// A binary PPM (P6, maxval 255) as a Bitmap; a null Bitmap when the text is not one.
gfx::Bitmap fromPpm(const std::string& ppm) {
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Takes exactly the one whitespace byte that ends the header. Skipping more would swallow
    // pixel bytes that happen to equal a blank or a line feed.
    in.get();
    if (magic != "P6" || maxval != 255) {
        return {};
    }
    gfx::Bitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char rgb[3];
            in.read(reinterpret_cast<char*>(rgb), 3);
            b.setPixel(x, y, gfx::makeRgb(rgb[0], rgb[1], rgb[2]));
        }
    }
    // A read that ran short has set the stream's fail state, so truncated pixel data also gives a
    // null Bitmap, not a partly filled one.
    return in ? b : gfx::Bitmap();
}

// Writes the header, then three bytes per pixel from the top row down. PPM rows have no padding,
// so nothing is added at the end of a row.
std::string toPpm(const gfx::Bitmap& b) {
    std::string out = "P6\n" + std::to_string(b.width()) + " " + std::to_string(b.height()) + "\n255\n";
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            const gfx::ColorRef c = b.pixel(x, y);
            out += static_cast<char>(gfx::redOf(c));
            out += static_cast<char>(gfx::greenOf(c));
            out += static_cast<char>(gfx::blueOf(c));
        }
    }
    return out;
}

// netpbm's reading of a .bmp file, the reference for ours.
gfx::Bitmap readByNetpbm(const std::string& path) {
    // bmptopnm may choose a bitmap or greymap format for pictures with few colours. Passing its
    // output through ppmtoppm gives the P6 form, the one fromPpm accepts.
    const auto pnm = kytest::run({"bmptopnm", path});
    const auto ppm = kytest::run({"ppmtoppm"}, pnm.out);
    return fromPpm(ppm.out);
}

// ImageMagick's reading, for the RLE files netpbm refuses: ImageMagick pads each row's runs to
// four pixels, which bmptopnm calls "too many pixels in encoded mode".
gfx::Bitmap readByImageMagick(const std::string& path) {
    // The depth of 8 gives the maxval of 255 that fromPpm insists on.
    return fromPpm(kytest::run({"convert", path, "-depth", "8", "ppm:-"}).out);
}

// A 9 × 7 picture whose colours vary on all three channels.
gfx::Bitmap samplePicture() {
    gfx::Bitmap b(9, 7);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            // Red follows x and green follows y, so the 63 pixels have 63 different colours and a
            // swapped or shifted pixel is noticed. The products stay within a byte: 8 * 28 is 224
            // and 6 * 40 is 240; blue reaches 336 and is masked to 80. A row of 9 pixels takes 27
            // bytes at 24 bits, so padding to 28 is exercised as well.
            b.setPixel(x, y, gfx::makeRgb(x * 28, y * 40, (x * y * 7) & 0xFF));
        }
    }
    return b;
}

class BmpFileTest : public ::testing::Test {
protected:
    // Without the peer programs there is no reference to compare with, so their presence is
    // checked before the shared input picture is written.
    void SetUp() override {
        for (const char* tool : {"convert", "bmptopnm", "ppmtobmp", "ppmtoppm"}) {
            if (!kytest::haveProgram(tool)) {
                KY_SKIP_WITHOUT_PEER(std::string(tool) + " is not installed");
            }
        }
        platform::saveFile(m_dir.file("in.ppm"), toPpm(samplePicture()));
    }
    std::string make(const std::string& name, std::vector<std::string> argv, bool toStdout = false) {
        const std::string out = m_dir.file(name);
        // For tools that print the picture: their standard output is stored under the given name,
        // and the path is returned.
        if (toStdout) {
            platform::saveFile(out, kytest::run(argv).out);
        } else {
            argv.push_back(out);
            kytest::run(argv);
        }
        return out;
    }
    kytest::TempDir m_dir;
};

// Each case names the bit depth and compression it expects in the header. These are checked first,
// then the decoded picture is compared with the reference.
TEST_F(BmpFileTest, ReadsWhatImageMagickAndNetpbmWriteAsNetpbmReadsIt) {
    const std::string in = m_dir.file("in.ppm");
    struct Case {
        std::string name;
        std::vector<std::string> argv;
        bool toStdout;
        int bits;
        std::uint32_t compression;
    };
    const Case cases[] = {
        {"bilevel.bmp", {"convert", in, "-type", "bilevel"}, false, 1, gfx::BI_RGB},
        {"pal4.bmp", {"convert", in, "-colors", "12", "-type", "palette"}, false, 4, gfx::BI_RGB},
        {"pal8.bmp",
         {"convert", in, "-colors", "60", "-type", "palette", "-compress", "None"},
         false,
         8,
         gfx::BI_RGB},
        {"rgb24.bmp", {"convert", in}, false, 24, gfx::BI_RGB},
        {"rle8.bmp",
         {"convert", in, "-colors", "60", "-type", "palette", "-compress", "RLE"},
         false,
         8,
         gfx::BI_RLE8},
        {"rgb565.bmp", {"convert", in, "-define", "bmp:subtype=RGB565"}, false, 16, gfx::BI_BITFIELDS},
        {"netpbm24.bmp", {"ppmtobmp", "-bpp", "24", in}, true, 24, gfx::BI_RGB},
        {"netpbm8.bmp", {"ppmtobmp", "-bpp", "8", in}, true, 8, gfx::BI_RGB},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = c.argv;
        if (!c.toStdout) {
            // The bmp3 prefix asks ImageMagick for the version with the 40-byte info header, which
            // the fixed offsets below rely on.
            argv.push_back("bmp3:" + m_dir.file(c.name));
            kytest::run(argv);
        }
        const std::string path = c.toStdout ? make(c.name, argv, true) : m_dir.file(c.name);
        const std::string file = platform::loadFile(path);
        // 54 bytes are the 14-byte file header and the 40-byte info header. The copies from
        // offsets 28 and 30 need at least that much.
        ASSERT_GT(file.size(), 54u) << c.name;
        std::uint16_t bits = 0;
        std::uint32_t compression = 0;
        std::memcpy(&bits, file.data() + 28, 2);
        std::memcpy(&compression, file.data() + 30, 4);
        // A tool that picked another layout would leave the intended decoding path untested, even
        // if the pictures agreed.
        EXPECT_EQ(bits, c.bits) << c.name << ": the tool wrote another layout";
        EXPECT_EQ(compression, c.compression) << c.name;

        const auto ours = gfx::decodeBmp(bytesOf(file));
        ASSERT_TRUE(ours) << c.name;
        if (c.compression == gfx::BI_BITFIELDS) {
            // ImageMagick's bmp3 writer leaves the masks out of its 5-6-5 files; netpbm then
            // reads them as 5-5-5 and ImageMagick itself as black. The source picture, within
            // the steps of 5 and 6 bits, is the reference.
            const gfx::Bitmap source = samplePicture();
            for (int y = 0; y < source.height(); ++y) {
                for (int x = 0; x < source.width(); ++x) {
                    const gfx::ColorRef a = ours->pixel(x, y), b = source.pixel(x, y);
                    // Five bits give 31 steps over 255, about 8.2 each, and six bits give 63 steps
                    // of about 4; the tolerances follow from that.
                    EXPECT_NEAR(int(gfx::redOf(a)), int(gfx::redOf(b)), 8) << x << "," << y;
                    EXPECT_NEAR(int(gfx::greenOf(a)), int(gfx::greenOf(b)), 4) << x << "," << y;
                    EXPECT_NEAR(int(gfx::blueOf(a)), int(gfx::blueOf(b)), 8) << x << "," << y;
                }
            }
            continue;
        }
        const gfx::Bitmap reference =
            c.compression == gfx::BI_RLE8 ? readByImageMagick(path) : readByNetpbm(path);
        // Tells a tool that could not read the file from a real difference in the pictures.
        ASSERT_FALSE(reference.isNull()) << c.name;
        EXPECT_EQ(*ours, reference) << c.name;
    }
}

// The written bytes are read back twice, by netpbm and by the project's own decoder, so an error
// shared by encoder and decoder would still show. A null Bitmap encodes to no bytes.
TEST_F(BmpFileTest, WritesTwentyFourBitFilesNetpbmReadsBack) {
    const gfx::Bitmap picture = samplePicture();
    const auto bytes = gfx::encodeBmp24(picture);
    ASSERT_TRUE(gfx::saveBmpFile(m_dir.file("out.bmp"), bytes));
    EXPECT_EQ(readByNetpbm(m_dir.file("out.bmp")), picture);
    EXPECT_EQ(gfx::decodeBmp(bytes), picture);
    EXPECT_TRUE(gfx::encodeBmp24(gfx::Bitmap()).empty());
}

// A negative height marks rows stored top first. The encoder must turn them round and write the
// height as positive. Rows of 5 one-byte pixels are padded to 8, so two rows make the 16 bytes of
// image data.
TEST(BmpEncodeTest, TopDownEightBitBitmapIsWrittenBottomRowFirst) {
    gfx::BitmapInfoHeader h;
    h.biWidth = 5;
    h.biHeight = -2;
    h.biBitCount = 8;
    h.biSizeImage = 16;
    h.biClrUsed = 256;
    const std::vector<std::uint8_t> colours(1024, 7);
    std::vector<std::uint8_t> rows(16, 0);
    std::fill(rows.begin(), rows.begin() + 8, 1); // top row
    std::fill(rows.begin() + 8, rows.end(), 2);   // bottom row
    const auto file = gfx::encodeBmp(h, colours, rows, 8);
    ASSERT_EQ(file.size(), 14u + 40 + 1024 + 16);
    auto u32 = [&](std::size_t at) {
        // Joins four bytes, lowest first, as BMP stores its numbers.
        return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24;
    };
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(2), file.size());
    // The pixels start after 14 + 40 + 1024 bytes, the last being 256 colour entries of 4 bytes
    // each.
    EXPECT_EQ(u32(10), 1078u);
    EXPECT_EQ(u32(22), 2u) << "the height is written positive";
    EXPECT_EQ(file[1078], 2) << "bottom row first";
    // One row of 8 bytes further on, at 1078 + 8, comes the row that was on top.
    EXPECT_EQ(file[1086], 1);
    EXPECT_TRUE(gfx::encodeBmp(h, std::vector<std::uint8_t>(1000), rows, 8).empty()) << "short colour part";
}

// Stores a number lowest byte first, so 62 becomes 62, 0, 0, 0. The four bytes from the given
// position must already exist, as the vector is not grown here.
void put32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        f[at + i] = (v >> (8 * i)) & 0xFF;
    }
}

// A valid 2 × 2 8-bit file to break in the cases below.
std::vector<std::uint8_t> validEightBit(std::uint32_t compression = gfx::BI_RGB) {
    std::vector<std::uint8_t> f(54, 0);
    f[0] = 'B';
    f[1] = 'M';
    // The pixel data begins at 62, behind the headers and two colour entries of 4 bytes. The cases
    // below use that position directly.
    put32(f, 10, 54 + 8);
    put32(f, 14, 40);
    put32(f, 18, 2);
    put32(f, 22, 2);
    f[26] = 1;
    f[28] = 8;
    put32(f, 30, compression);
    put32(f, 46, 2);
    f.insert(f.end(), {0, 0, 0, 0, 255, 255, 255, 0}); // black, white
    if (compression == gfx::BI_RLE8) {
        // Read in pairs: two pixels of colour 1, end of row, one pixel of colour 0, one of colour
        // 1, end of picture. The first row is the bottom one, so it is all white.
        f.insert(f.end(), {2, 1, 0, 0, 1, 0, 1, 1, 0, 1});
    } else {
        // Two bytes of pixels and two of padding per row, bottom row first.
        f.insert(f.end(), {0, 1, 0, 0, 1, 0, 0, 0});
    }
    return f;
}

// Starts from two files that decode and spoils one thing at a time, so that a refusal can be put
// down to that change.
TEST(BmpDecodeTest, RefusesHostileFiles) {
    // Takes the file by value, so the original stays intact and calls can be nested to alter two
    // fields.
    auto set32 = [](std::vector<std::uint8_t> f, std::size_t at, std::uint32_t v) {
        put32(f, at, v);
        return f;
    };
    const auto good = validEightBit();
    ASSERT_TRUE(gfx::decodeBmp(good));
    const auto goodRle = validEightBit(gfx::BI_RLE8);
    ASSERT_TRUE(gfx::decodeBmp(goodRle));
    EXPECT_EQ(gfx::decodeBmp(goodRle)->pixel(0, 1), gfx::makeRgb(255, 255, 255));
    // A run longer than its row (as ImageMagick pads them) is cut at the edge.
    auto longRun = goodRle;
    // Byte 62 is the count of the first run, raised here from 2 to 4 on a row two pixels wide.
    longRun[62] = 4;
    ASSERT_TRUE(gfx::decodeBmp(longRun));
    EXPECT_EQ(gfx::decodeBmp(longRun)->pixel(1, 1), gfx::makeRgb(255, 255, 255));

    auto cut = good;
    cut.pop_back();
    auto rlePastTop = goodRle;
    rlePastTop.resize(rlePastTop.size() - 2);
    rlePastTop.insert(rlePastTop.end(), {0, 0, 2, 1, 0, 1}); // a third row on a picture of two
    auto rleDeltaOut = goodRle;
    rleDeltaOut.resize(62);
    // The pair 0, 2 is the move code; the next two bytes are the steps right and up.
    rleDeltaOut.insert(rleDeltaOut.end(), {0, 2, 3, 0, 0, 1}); // three to the right of a 2-wide row
    auto rleNoEnd = goodRle;
    // Drops the closing pair 0, 1, so the codes stop without an end mark.
    rleNoEnd.resize(rleNoEnd.size() - 2);
    auto rleLiteralPastData = goodRle;
    rleLiteralPastData.resize(62);
    // Announces four literal pixels but supplies one.
    rleLiteralPastData.insert(rleLiteralPastData.end(), {0, 4, 1});
    // Some values sit on a limit. 0xFFFFFFFE is -2 as a signed width, and 0x80000000 is the lowest
    // 32-bit integer, whose sign cannot be turned. 32768 by 32768 is 2^30 pixels. The colour table
    // fills bytes 54 to 61, so a pixel offset of 56 points into it. The tall RLE picture claims
    // 30000 rows for ten bytes of codes.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"13 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 13)},
        {"12-byte header", set32(good, 14, 12)},
        {"width 0", set32(good, 18, 0)},
        {"negative width", set32(good, 18, 0xFFFFFFFE)},
        {"huge width", set32(good, 18, 0x7FFFFFFF)},
        {"huge negative height", set32(good, 22, 0x80000000)},
        {"more pixels than any picture shown", set32(set32(good, 18, 32768), 22, 32768)},
        {"RLE taller than its codes", set32(goodRle, 22, 30000)},
        {"2^31 colours", set32(good, 46, 0x80000000)},
        {"257 colours on 8 bits", set32(good, 46, 257)},
        {"2 bits per pixel",
         [&] {
             auto f = good;
             f[28] = 2;
             return f;
         }()},
        {"RLE4", set32(good, 30, gfx::BI_RLE4)},
        {"pixels past the end", cut},
        {"offset past the end", set32(good, 10, 1000)},
        {"offset inside the colour table", set32(good, 10, 56)},
        {"RLE past the top row", rlePastTop},
        {"RLE delta out of the picture", rleDeltaOut},
        {"RLE without end", rleNoEnd},
        {"RLE literal past the data", rleLiteralPastData},
        {"not BM",
         [&] {
             auto f = good;
             f[0] = 'X';
             return f;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(gfx::decodeBmp(c.bytes)) << c.name;
    }
}

} // namespace

namespace {

// A 1 × 1 file of 16 or 32 bits, with masks when given.
std::vector<std::uint8_t> onePixel(int bits, std::uint32_t compression, std::vector<std::uint32_t> masks,
                                   std::uint32_t pixel) {
    std::vector<std::uint8_t> f(54, 0);
    f[0] = 'B';
    f[1] = 'M';
    // The masks stand between the header and the pixel, so three of them move the pixel offset
    // from 54 to 66.
    put32(f, 10, 54 + 4 * static_cast<std::uint32_t>(masks.size()));
    put32(f, 14, 40);
    put32(f, 18, 1);
    put32(f, 22, 1);
    f[26] = 1;
    f[28] = static_cast<std::uint8_t>(bits);
    put32(f, 30, compression);
    for (std::uint32_t m : masks) {
        f.resize(f.size() + 4);
        put32(f, f.size() - 4, m);
    }
    // Four bytes serve both depths: at 16 bits the upper two are the padding of the row.
    f.resize(f.size() + 4);
    put32(f, f.size() - 4, pixel);
    return f;
}

// Channels are cut out by mask and stretched to 0 to 255. For 0x8000 under the red mask 0xF800 the
// value is 16 of 31, and 16 * 255 / 31 is 131.6, rounded to 132. Without masks, 16 bits are read
// as 5-5-5, which makes 0x7C00 full red.
TEST(BmpDecodeTest, HonoursBitFieldMasks) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        gfx::ColorRef expected;
    } cases[] = {
        {"555 without masks", onePixel(16, gfx::BI_RGB, {}, 0x7C00), gfx::makeRgb(255, 0, 0)},
        {"565 masks", onePixel(16, gfx::BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0x07E0),
         gfx::makeRgb(0, 255, 0)},
        {"565 masks, half red", onePixel(16, gfx::BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0x8000),
         gfx::makeRgb(132, 0, 0)},
        {"32-bit swapped masks", onePixel(32, gfx::BI_BITFIELDS, {0x0000FF, 0x00FF00, 0xFF0000}, 0x0000FF),
         gfx::makeRgb(255, 0, 0)},
        {"32-bit plain", onePixel(32, gfx::BI_RGB, {}, 0x00123456), gfx::makeRgb(0x12, 0x34, 0x56)},
    };
    for (const auto& c : cases) {
        const auto b = gfx::decodeBmp(c.file);
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(b->pixel(0, 0), c.expected) << c.name;
    }
}

} // namespace
