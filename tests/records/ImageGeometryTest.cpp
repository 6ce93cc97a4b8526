// Image size, zoom modes, drawing position, tiles and the mapping between zoom levels.

#include <gtest/gtest.h>

#include <limits>

#include "image/ZubImage.h"
#include "records/study/ImageInfo.h"

namespace {

using platform::gfx::Point;
using platform::gfx::Rect;

// Gives a pixel image in which only the size varies between tests; the other arguments are fixed
// and no pixel data is passed, since the geometry checks depend on width and height alone.
std::unique_ptr<ZubImage> blankImage(int width, int height) {
    return ZubImage::create(2, {width, height}, 1, 8, 8, false, false, 0, 0, 1, nullptr, 0, nullptr, 8,
                            nullptr, 0, false);
}

/// A record with a blank pixel image of the size.
struct Sized {
    ImageInfo image{nullptr, false, 0};
    Sized(int width, int height) { image.setPixelImage(blankImage(width, height)); }
    /// A frame of the given size tiled after the record.
    ImageInfo* addFrame(int width, int height) {
        // The number is one above the count of frames held so far, so it has to be taken before
        // addFrame changes that count.
        ImageInfo* frame = image.createFrame(static_cast<int>(image.getFrames().size()) + 1);
        frame->setPixelImage(blankImage(width, height));
        image.addFrame(frame);
        return frame;
    }
};

} // namespace

// The view box is 500 × 520 around a 512 × 512 image, so width gives 500 / 512 = 0.977 and height
// 520 / 512 = 1.016. Fit takes the smaller ratio, fill the larger. The snap to 1 is judged on the
// ratio times the factor: fit with factor 2 stays 1.953 and does not become 2.
TEST(ImageGeometryTest, ZoomModesAndTheSnapNearOne) {
    struct Case {
        const char* name;
        // 0 leaves the stored mode in force; another value replaces it, and the stored factor then
        // no longer counts, which is why these rows carry a factor of 3.
        int temporaryMode;
        int mode;
        double factor;
        // Passed to getZoom: true returns the ratio as computed, false lets a value close to 1
        // become 1.
        bool exact;
        double zoom;
    } cases[] = {
        {"fit snaps", 0, 1, 1.0, false, 1.0},
        {"fit exact", 0, 1, 1.0, true, 500.0 / 512},
        {"factor alone is not snapped", 0, 0, 0.97, false, 0.97},
        {"fit times factor", 0, 1, 2.0, false, 2 * 500.0 / 512},
        {"width", 0, 3, 0.5, false, 0.5 * 500.0 / 512},
        {"height snaps", 0, 4, 1.0, false, 1.0},
        {"fill", 0, 5, 2.0, false, 2 * 520.0 / 512},
        {"unknown mode", 0, 9, 3.0, false, 1.0},
        {"temporary actual size", 1, 0, 3.0, false, 1.0},
        {"temporary fit ignores the factor", 2, 1, 3.0, true, 500.0 / 512},
        {"temporary height", 4, 1, 3.0, true, 520.0 / 512},
    };
    for (const Case& c : cases) {
        Sized record(512, 512);
        // Set before the view box so that the mode is stored as given.
        record.image.setZoom(c.mode, c.factor, true);
        record.image.setViewBox(500, 520);
        record.image.setTemporaryZoomMode(c.temporaryMode);
        EXPECT_NEAR(record.image.getZoom(c.exact), c.zoom, 1e-12) << c.name;
    }
}

TEST(ImageGeometryTest, ZoomOfFramesEmptyRecordsAndRealSize) {
    Sized record(512, 512);
    record.image.setZoom(1, 1.0, true);
    record.image.setViewBox(256, 256);
    ImageInfo* frame = record.addFrame(512, 512);
    // The view box was set on the record before the frame existed, yet the frame reports the same
    // zoom, 256 / 512 = 0.5.
    EXPECT_DOUBLE_EQ(frame->getZoom(true), record.image.getZoom(true));
    EXPECT_DOUBLE_EQ(record.image.getZoom(true), 0.5);

    // Without size there is nothing to fit: 1, and no division by zero.
    ImageInfo empty(nullptr, false, 0);
    empty.setViewBox(100, 100);
    EXPECT_EQ(empty.getZoom(true), 1.0);

    // Real size: the larger spacing (0 counts as 1 without header) times the factor.
    ImageInfo real(nullptr, false, 0);
    real.setAttribute(ImageAttribute::PixelSpacingColumn, "0.98");
    real.setAttribute(ImageAttribute::PixelSpacingRow, "0.5");
    real.setHeaderMode(ImageInfo::kAttributeHeaderMode);
    real.setPixelImage(blankImage(10, 10));
    // Mode 2 takes the larger spacing, 0.98, not the 0.5 of the rows. A fit of 0.977 would snap to
    // 1, so 0.98 coming back unchanged shows that this mode is left out of the snap.
    real.setZoom(2, 1.0, true);
    EXPECT_NEAR(real.getMaxPixelSpacing(), 0.98, 1e-12);
    EXPECT_NEAR(real.getZoom(false), 0.98, 1e-12); // real size is not snapped
}

// The zoom passed in is the one the coordinates come from; the result is at the record's current
// zoom. With 2 passed and 1 current, values are halved: 3 becomes 1.5 and rounds to 2, -3 becomes
// -1.5 and rounds to -2.
TEST(ImageGeometryTest, MappingRoundsHalfAwayAndMirrors) {
    Sized record(100, 50);
    record.image.setZoom(0, 1.0, true);
    record.image.setViewBox(400, 400);
    // The numbers below hold only at a current zoom of 1, so the test stops here if that is not
    // met.
    ASSERT_DOUBLE_EQ(record.image.getZoom(false), 1.0);

    int dx = 3;
    int dy = -3;
    record.image.mapOffsetToZoom(2.0, dx, dy);
    EXPECT_EQ(dx, 2);
    EXPECT_EQ(dy, -2);

    // 1.005 is within 0.01 of the current zoom: no scaling.
    EXPECT_EQ(record.image.mapPointToZoom(1.005, Point{10, 20}), (Point{10, 20}));
    EXPECT_EQ(record.image.mapPointToZoom(2.0, Point{10, 21}), (Point{5, 11}));
    // Each edge is rounded by itself, not the width and height: 7 / 2 = 3.5 gives 4 and 9 / 2 =
    // 4.5 gives 5.
    EXPECT_EQ(record.image.mapRectToZoom(2.0, Rect{2, 4, 7, 9}), (Rect{1, 2, 4, 5}));

    record.image.setRotation(0, true);
    dx = 3;
    dy = -3;
    record.image.mapOffsetToZoom(2.0, dx, dy);
    EXPECT_EQ(dx, -2);
    EXPECT_EQ(dy, -2);
    // The far end of the range mirrors onto the other end instead of overflowing.
    dx = std::numeric_limits<int>::min();
    dy = 0;
    // Negating the smallest int would give 2147483648, one more than an int holds, so the result
    // is held at 2147483647.
    record.image.mapOffsetToZoom(1.0, dx, dy);
    EXPECT_EQ(dx, std::numeric_limits<int>::max());
    // Mirrored across the width at the from-zoom, then scaled.
    EXPECT_EQ(record.image.mapPointToZoom(1.0, Point{10, 20}), (Point{90, 20}));
    // At zoom 2 the image is 200 wide: 200 - 10 = 190, halved to 95. Scaling first and mirroring
    // at the same width of 200 would give 195.
    EXPECT_EQ(record.image.mapPointToZoom(2.0, Point{10, 20}), (Point{95, 10}));
    EXPECT_EQ(record.image.mirrorPoint(Point{30, 7}), (Point{70, 7}));
    // The edges change places, 100 - 30 = 70 and 100 - 10 = 90, so left stays below right.
    EXPECT_EQ(record.image.mirrorRect(Rect{10, 0, 30, 5}), (Rect{70, 0, 90, 5}));
    EXPECT_EQ(record.image.mapRectToZoom(1.0, Rect{10, 0, 30, 5}), (Rect{70, 0, 90, 5}));

    // A zoom of 0 returns the rectangle unchanged instead of dividing by it.
    EXPECT_EQ(ImageInfo::unzoomRect(0, Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(ImageInfo::unzoomRect(2, Rect{1, 3, 5, -3}), (Rect{1, 2, 3, -2}));
    EXPECT_EQ(ImageInfo::unzoomPoint(2, Point{5, -5}), (Point{3, -3}));
}

TEST(ImageGeometryTest, AnglesFlipsAndOrientationLabelsByRotation) {
    EXPECT_EQ(normalizeAngle(-90), 270);
    EXPECT_EQ(normalizeAngle(450), 90);
    EXPECT_EQ(normalizeAngle(360), 0);

    ImageInfo image(nullptr, false, 0);
    image.setHeaderMode(ImageInfo::kAttributeHeaderMode);
    // Rows run towards L, columns towards F: top H, bottom F, left R, right L.
    image.setAttribute(ImageAttribute::PatientOrientation, "L\\F");
    // The edge labels are derived from the orientation text, so this follows setting the attribute
    // and comes before they are read.
    image.getAttributeHeader()->updateOrientationLabels();
    ASSERT_NE(image.getHeader(), nullptr);
    ASSERT_TRUE(image.getHeader()->edgeLabelsValid);
    const int* labels = image.getHeader()->edgeLabels;
    // Side 0 shows edge 0, 2, 1 and 3 at 0, 90, 180 and 270 degrees. Angles between go to a
    // quarter turn: 44 counts as 0, and 315 as a full turn. The mirror swaps edges 2 and 3 before
    // the turn, so 90 mirrored shows 3 on side 0 instead of 2. leftRightOnly looks at the edge
    // found, not the side asked: side 0 has no label at 0 degrees but has one at 90.
    struct Case {
        int rotation;
        bool mirrored;
        int side;
        bool leftRightOnly;
        int edge; // -1: no label
    } cases[] = {
        {0, false, 0, false, 0},   {44, false, 2, false, 2},  {90, false, 0, false, 2},
        {90, false, 3, false, 0},  {180, false, 0, false, 1}, {270, false, 0, false, 3},
        {315, false, 1, false, 1}, {0, true, 2, false, 3},    {90, true, 0, false, 3},
        {0, false, 0, true, -1},   {90, false, 0, true, 2},
    };
    for (const Case& c : cases) {
        image.setRotation(c.rotation, c.mirrored);
        const int expected = c.edge < 0 ? 0 : labels[c.edge];
        EXPECT_EQ(image.getPatientOrientationCode(c.side, c.leftRightOnly), expected)
            << c.rotation << (c.mirrored ? " mirrored" : "") << " side " << c.side;
    }

    image.setRotation(90, false);
    EXPECT_TRUE(image.toggleFlip());
    EXPECT_EQ(image.getRotation(), 90);
    EXPECT_TRUE(image.isMirrored());
    // A vertical flip equals a horizontal one plus half a turn: the mirror set above is undone and
    // 90 + 180 gives 270.
    EXPECT_TRUE(image.flipVertical());
    EXPECT_EQ(image.getRotation(), 270);
    EXPECT_FALSE(image.isMirrored());
}

TEST(ImageGeometryTest, DrawOriginVisibleRectAndTiles) {
    // A 100 × 50 record and frames of 60 × 40 and 80 × 50, side by side, at zoom 1 in a
    // 400 × 100 box: the tiled image is 240 wide.
    Sized record(100, 50);
    record.image.setZoom(0, 1.0, true);
    record.image.setTileLayout(1);
    ImageInfo* first = record.addFrame(60, 40);
    record.addFrame(80, 50);
    record.image.setViewBox(400, 100);
    first->setTileOffsets(5, 10); // across 5 (down), along 10

    // The tiled image is centred in the box: (400 - 240) / 2 = 80 and (100 - 50) / 2 = 25. The
    // first frame follows the record at 80 + 100 - 10 = 170, and 5 lower at 30; the second, at 80
    // + 100 + 60 = 240, is not moved by its neighbour's offsets. Mirrored, the order runs from the
    // right: the record starts at 80 + 80 + 60 = 220 and the second frame at 80.
    struct Origin {
        int tile;
        bool mirrored;
        double x, y;
    } origins[] = {
        {-2, false, 80, 25}, {-1, false, 80, 25}, {0, false, 170, 30}, {1, false, 240, 25},
        {-1, true, 220, 25}, {0, true, 170, 30},  {1, true, 80, 25},
    };
    for (const Origin& o : origins) {
        record.image.setRotation(0, o.mirrored);
        double x = 0;
        double y = 0;
        record.image.getDrawOrigin(x, y, o.tile);
        EXPECT_DOUBLE_EQ(x, o.x) << o.tile << o.mirrored;
        EXPECT_DOUBLE_EQ(y, o.y) << o.tile << o.mirrored;
    }
    // The loop ends mirrored; the rectangles below expect the plain order.
    record.image.setRotation(0, false);

    EXPECT_EQ(record.image.getImageSize(false), (platform::gfx::Size{240, 50}));
    EXPECT_EQ(record.image.getImageSize(true), (platform::gfx::Size{100, 50}));
    EXPECT_EQ(record.image.getDisplayRect(), (Rect{0, 0, 240, 50}));

    Point imagePoint;
    Rect view;
    ASSERT_TRUE(record.image.getVisibleRect(imagePoint, view, 0));
    EXPECT_EQ(view, (Rect{170, 30, 230, 70}));
    EXPECT_EQ(imagePoint, (Point{0, 0}));

    // Panned half out of the box to the left: the visible part starts inside the image.
    record.image.setPan(-150, 0, 1.0);
    // The record now starts at 80 - 150 = -70 and ends at 30, so 30 columns remain in view,
    // beginning at image column 70.
    ASSERT_TRUE(record.image.getVisibleRect(imagePoint, view, -1));
    EXPECT_EQ(view, (Rect{0, 25, 30, 75}));
    EXPECT_EQ(imagePoint, (Point{70, 0}));
    // Entirely outside: nothing visible, and no zoom centre either.
    record.image.setPan(-1000, 0, 1.0);
    EXPECT_FALSE(record.image.getVisibleRect(imagePoint, view, -1));
    // Starting from 1 shows that a failed call still writes, as cx comes back 0.
    double cx = 1;
    double cy = 1;
    EXPECT_FALSE(record.image.getZoomCenter(cx, cy, 0));
    EXPECT_EQ(cx, 0);
    record.image.setPan(0, 0, 1.0);
    EXPECT_TRUE(record.image.getZoomCenter(cx, cy, 0));
    EXPECT_EQ(cx, 200);
    EXPECT_TRUE(record.image.getZoomCenter(cx, cy, 1));
    EXPECT_EQ(cx, 130); // the record's own centre: 80 + 100 / 2
    EXPECT_EQ(cy, 50);

    // Points count from the tiled image's corner, not the box's, and right and bottom ends are
    // exclusive. Here the along offset of 10 opens a gap: the record takes x 0 to 99, the first
    // frame 110 to 169, the second 170 to 249. The result -2 means no tile, as at x 100 or above
    // the lowered first frame at y 2.
    struct Hit {
        Point point;
        int tile;
    } hits[] = {
        {{0, 0}, -1},  {{99, 49}, -1}, {{100, 0}, -2}, {{110, 5}, 0},  {{169, 44}, 0},
        {{170, 0}, 1}, {{249, 49}, 1}, {{250, 0}, -2}, {{120, 2}, -2},
    };
    for (const Hit& h : hits)
        EXPECT_EQ(record.image.hitTestTile(h.point), h.tile) << h.point.x << "," << h.point.y;
    record.image.setTileLayout(0);
    // Without a tile layout the record itself is still hit.
    EXPECT_EQ(record.image.hitTestTile({0, 0}), -1);
}

TEST(ImageGeometryTest, SpacingMagnificationAndSliceThickness) {
    ImageInfo image(nullptr, false, 0);
    // A missing spacing reads as 0 on its own but counts as 1 in the maximum, so zooming by it
    // never yields 0.
    EXPECT_EQ(image.getMaxPixelSpacing(), 1.0);
    EXPECT_EQ(image.getPixelSpacingX(true), 0.0);
    EXPECT_EQ(image.getSliceThicknessText(), "0.0");
    image.setHeaderMode(ImageInfo::kAttributeHeaderMode);
    image.setAttribute(ImageAttribute::SliceThickness, "2.5");
    image.getAttributeHeader()->magnification = 2.0;
    EXPECT_DOUBLE_EQ(image.getMagnificationFactor(), 2.0);
    // The first flag divides by the magnification, 2.5 / 2 = 1.25; without it the attribute's
    // value comes back as stored.
    EXPECT_DOUBLE_EQ(image.getSliceThickness(true, true), 1.25);
    EXPECT_DOUBLE_EQ(image.getSliceThickness(false, true), 2.5);
    image.setHeaderMode(ImageInfo::kFileHeaderMode);
    // The magnification of 2 belongs to the attribute header, so it no longer counts once the mode
    // changes.
    EXPECT_DOUBLE_EQ(image.getMagnificationFactor(), 1.0);
}
