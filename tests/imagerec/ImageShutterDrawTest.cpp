// Display shutters painted over a record's view at zoom 1 and 2, mirrored, in the
// presentation grey.

#include <gtest/gtest.h>

#include "dicom/SFDicomFile.h"
#include "image/ImageShutter.h"
#include "image/ZubImage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "records/study/ImageInfo.h"
#include "support/DicomFixtures.h"
#include "support/UiTestApp.h"

namespace {

using platform::gfx::makeRgb;

// Runs while the program's statics are initialised, so the drawing layer is registered before
// gtest starts a test. The thumbnail tests of the same program rely on this one registration, so
// removing it would break them too.
const bool kUi = kytest::registerUiEnvironment();

// Differs from the shutter grey in every channel, so paint() can tell an untouched pixel from a
// painted one.
constexpr platform::gfx::ColorRef kBackground = makeRgb(1, 2, 3);

/// A 10 × 8 record at a fixed zoom in a large view box.
struct View {
    ImageInfo image{nullptr, false, 0};
    View(double zoom, bool mirrored) {
        // No pixel data is passed: the shutter is drawn by itself, so the image matters for its 10
        // by 8 geometry and not for its content.
        image.setPixelImage(ZubImage::create(2, {10, 8}, 1, 8, 8, false, false, 0, 0, 1, nullptr, 0, nullptr,
                                             8, nullptr, 0, false));
        image.setZoom(0, zoom, true);
        // Larger than the image even at zoom 2, where it measures 20 by 16.
        image.setViewBox(100, 100);
        image.setRotation(0, mirrored);
    }
};

// Builds a shutter the way a real file would, by putting each element and text pair into group
// 0018 of a data set and letting ImageShutter parse it. The data set is destroyed on return, so
// the tests draw the shutter after its source has gone.
std::unique_ptr<ImageShutter> shutterOf(const std::vector<std::pair<std::uint16_t, std::string>>& values) {
    SFDicomFile set(dicomfix::dictionary());
    // The grey is given as a 16-bit value: 32768 is 0x8000, whose high byte 0x80 is the 128 that
    // paint() looks for.
    set.setUShort(0x0018, 0x1622, "US", 32768);
    for (const auto& [element, text] : values)
        set.setString(0x0018, element, element == 0x1600 ? "CS" : "IS", text);
    return ImageShutter::createFromDataSet(set);
}

/// The painted pixels as a text picture, '#' for the shutter grey and '.' elsewhere.
std::vector<std::string> paint(const ImageShutter& shutter, const View& view, int width, int height) {
    platform::gfx::Bitmap surface(width, height, kBackground);
    auto dc = platform::gfx::createMemoryDc(surface);
    // An EXPECT, because the ASSERT macros return without a value and can't be used in a function
    // that returns one.
    EXPECT_NE(dc, nullptr);
    shutter.draw(dc.get(), view.image, 0, 0);
    // Drawing may still be pending in the context, so it is flushed before the pixels are read.
    dc->flush();
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const platform::gfx::ColorRef c = surface.pixel(x, y);
            // Any third colour, such as a blended edge pixel, becomes '?' and makes the comparison
            // with the expected picture fail visibly.
            row += c == makeRgb(128, 128, 128) ? '#' : c == kBackground ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(ImageShutterDrawTest, RectangleBandsAtZoomAndMirrored) {
    ASSERT_TRUE(dicomfix::corpus().made);
    // Left 2, right 6, top 1, bottom 5 (DICOM gives the vertical edges as columns).
    auto shutter =
        shutterOf({{0x1600, "RECTANGULAR"}, {0x1602, "2"}, {0x1604, "6"}, {0x1606, "1"}, {0x1608, "5"}});
    ASSERT_NE(shutter, nullptr);
    // The surface is one pixel wider and higher than the image, so the last column and row show
    // that the shutter stops at the image's edge. Left 2 and right 6 leave columns 2 to 5 clear,
    // counted from 0, and top 1 and bottom 5 leave rows 1 to 4 clear: the first edge belongs to
    // the opening, the second does not.
    EXPECT_EQ(paint(*shutter, View(1, false), 11, 9), (std::vector<std::string>{
                                                          "##########.",
                                                          "##....####.",
                                                          "##....####.",
                                                          "##....####.",
                                                          "##....####.",
                                                          "##########.",
                                                          "##########.",
                                                          "##########.",
                                                          "...........",
                                                      }));
    // Mirroring sends column x to 9 - x, so the clear columns 2 to 5 become 4 to 7 while the rows
    // stay as they were.
    EXPECT_EQ(paint(*shutter, View(1, true), 10, 8), (std::vector<std::string>{
                                                         "##########",
                                                         "####....##",
                                                         "####....##",
                                                         "####....##",
                                                         "####....##",
                                                         "##########",
                                                         "##########",
                                                         "##########",
                                                     }));
    // At zoom 2 the edges double: columns 4 to 11 and rows 2 to 9 are clear. The rows checked lie
    // on both sides of each horizontal edge, and row 16 is the first one below the 16-pixel image.
    const std::vector<std::string> doubled = paint(*shutter, View(2, false), 21, 17);
    EXPECT_EQ(doubled[1], "####################.");
    EXPECT_EQ(doubled[2], "####........########.");
    EXPECT_EQ(doubled[9], "####........########.");
    EXPECT_EQ(doubled[10], "####################.");
    EXPECT_EQ(doubled[15], "####################.");
    EXPECT_EQ(doubled[16], ".....................");
}

// Both shapes are decided at pixel centres. For the circle, row 1 has its centre 2.5 above the
// middle, which leaves sqrt(9 - 6.25), about 1.66, to each side: centres 3.5 to 6.5 fit, so
// columns 3 to 6 are clear.
TEST(ImageShutterDrawTest, CircleAndPolygonMaskOutsideTheirShape) {
    ASSERT_TRUE(dicomfix::corpus().made);
    // Centre row 4, column 5, radius 3.
    auto circle = shutterOf({{0x1600, "CIRCULAR"}, {0x1610, "4\\5"}, {0x1612, "3"}});
    ASSERT_NE(circle, nullptr);
    // Pixels whose centre lies inside the circle stay clear.
    EXPECT_EQ(paint(*circle, View(1, false), 10, 8), (std::vector<std::string>{
                                                         "##########",
                                                         "###....###",
                                                         "##......##",
                                                         "##......##",
                                                         "##......##",
                                                         "##......##",
                                                         "###....###",
                                                         "##########",
                                                     }));
    // Doubled, the centre is (10, 8) and the radius 6. Row 8 lies 0.5 below the middle, so columns
    // 4 to 15 are clear, while row 0 is 7.5 away and wholly grey.
    const std::vector<std::string> doubled = paint(*circle, View(2, false), 20, 16);
    EXPECT_EQ(doubled[8], "####............####");
    EXPECT_EQ(doubled[0], "####################");

    // A triangle (row\column pairs) of (0, 0), (8, 0) and (0, 20) in x, y: the last vertex is
    // clamped to the image's bottom edge, so the hypotenuse runs from (8, 0) to (0, 8).
    auto triangle = shutterOf({{0x1600, "POLYGONAL"}, {0x1620, "0\\0\\0\\8\\20\\0"}});
    ASSERT_NE(triangle, nullptr);
    // The clear side of the hypotenuse is x + y < 8 at pixel centres. In row 0 (y = 0.5) columns 0
    // to 6 qualify, and column 7 has its centre exactly on the line and is painted. In row 7
    // column 0 is already on the line, so nothing stays clear.
    const std::vector<std::string> rows = paint(*triangle, View(1, false), 10, 8);
    EXPECT_EQ(rows[0], ".......###");
    EXPECT_EQ(rows[4], "...#######");
    EXPECT_EQ(rows[7], "##########");
    // This is not an exact flip of the picture above. The mirrored edge runs from (2, 0) to (10,
    // 8), and a centre exactly on it now counts as inside, so row 0 has eight clear pixels instead
    // of seven and row 7 keeps one.
    const std::vector<std::string> mirrored = paint(*triangle, View(1, true), 10, 8);
    EXPECT_EQ(mirrored[0], "##........");
    EXPECT_EQ(mirrored[7], "#########.");
}
