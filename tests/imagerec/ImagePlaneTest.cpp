// The plane of an image as shown: where the first shown pixel lies and where its rows and
// columns run, for every rotation and mirror.

#include <gtest/gtest.h>

#include <cmath>

#include "core/system/SyncDataBuffer.h"
#include "image/ZubImage.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImagePlane.h"
#include "platform/gfx/Size.h"
#include "platform/gfx/WinTypes.h"

TEST(ComputeDisplayedPlaneTest, OriginAndDirectionsFollowTheRotatedPixels) {
    // A 3 × 2 image whose pixel values name their stored place; extractRotated turns it the way
    // the burn-in does, and the plane must put the shown corners where those pixels lie.
    const int width = 3, height = 2;
    // The tens digit is the row and the ones digit the column: 0, 1, 2 and then 10, 11, 12.
    // Unequal sides make a swap of width and height visible.
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            raw.push_back(static_cast<std::uint8_t>(10 * y + x));
    auto image = ZubImage::create(2, {width, height}, 1, 8, 8, false, false, 0, 0, 1, raw.data(), raw.size(),
                                  nullptr, 8, nullptr, 0, false);
    ASSERT_NE(image, nullptr);
    const dPoint position(10, 20, 30);
    // Rows run along +y and columns along -z, so code that assumed x and y would give wrong
    // points.
    const dPoint row(0, 1, 0), column(0, 0, -1);
    // Steps of 0.5 along a row and 2.0 down a column. As they differ, mixing them up moves the
    // origin.
    const ImagePlane plane(position, row, column, 0.5, 2.0);
    // Turns a pixel value back into its stored place and asks the plane for that point: 12 is
    // column 2, row 1.
    auto stored = [&](std::uint8_t value) { return plane.pointAt(value % 10, value / 10); };
    auto unit = [](dPoint v) { return v.normalize(); };

    for (int rotation : {0, 90, 180, 270}) {
        for (bool mirror : {false, true}) {
            SCOPED_TRACE(std::to_string(rotation) + (mirror ? " mirrored" : ""));
            util::SyncDataBuffer shown;
            ASSERT_TRUE(image->extractRotated(shown, false, rotation, mirror, platform::gfx::RECT{}));
            const bool turned = rotation == 90 || rotation == 270;
            // A quarter turn swaps the sides, giving 2 × 3 pixels.
            const int shownWidth = turned ? height : width;
            const int shownHeight = turned ? width : height;
            const std::uint8_t* p = shown.getData();
            const dPoint expectedOrigin = stored(p[0]);
            // The corner pixels alone give the directions. In a 2 × 3 picture the row ends at p[1]
            // and the last row starts at p[4]. Both sides have at least two pixels, so no
            // difference has zero length.
            const dPoint expectedRow = unit(stored(p[shownWidth - 1]) - expectedOrigin);
            const dPoint expectedColumn = unit(stored(p[(shownHeight - 1) * shownWidth]) - expectedOrigin);

            // All three are passed in with the stored plane and overwritten with the shown one, so
            // they need a fresh copy for each turn.
            dPoint newRow = row, newColumn = column, origin = position;
            ImageDicomConvUtil::computeDisplayedPlane({width, height}, rotation, mirror, plane, position,
                                                      newRow, newColumn, origin);
            auto near = [](const dPoint& a, const dPoint& b) {
                return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9 && std::abs(a.z - b.z) < 1e-9;
            };
            EXPECT_TRUE(near(origin, expectedOrigin)) << origin.x << "," << origin.y << "," << origin.z;
            EXPECT_TRUE(near(newRow, expectedRow)) << newRow.x << "," << newRow.y << "," << newRow.z;
            EXPECT_TRUE(near(newColumn, expectedColumn))
                << newColumn.x << "," << newColumn.y << "," << newColumn.z;
        }
    }
}

TEST(ComputeDisplayedPlaneTest, HalfTurnPutsTheOriginAtTheLastPixel) {
    const ImagePlane plane({-100, -50, 7}, {1, 0, 0}, {0, 1, 0}, 0.5, 0.25);
    dPoint row(1, 0, 0), column(0, 1, 0), origin(-100, -50, 7);
    ImageDicomConvUtil::computeDisplayedPlane({5, 9}, 180, false, plane, {-100, -50, 7}, row, column, origin);
    // The last pixel of the 5 × 9 image is column 4, row 8: -100 + 4 · 0.5 = -98 and -50 + 8 ·
    // 0.25 = -48. These steps are exact in binary, so plain equality works.
    EXPECT_EQ(origin, dPoint(-98, -48, 7));
    EXPECT_EQ(row, dPoint(-1, 0, 0));
    EXPECT_EQ(column, dPoint(0, -1, 0));
}
