// The small queries of an image record: the active header, the window, positions, labels,
// rotated points and points on tiled records.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/desktop/CBitmapEx.h"
#include "core/geometry/GeometryMath.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"

namespace {

// The study is declared before the images because they take its address; members are destroyed in
// reverse order, so it also outlives them. Each test gets a fresh set.
class ImageAccessorsTest : public ::testing::Test {
protected:
    StudyInfo study{kSourceImageServer};
    ImageInfo image{&study, false, 0};
    ImageInfo other{&study, false, 0};
};

TEST_F(ImageAccessorsTest, WithoutHeaderEveryHoldsQueryIsFalseAndTheWindowIsTheDefault) {
    EXPECT_EQ(image.getHeader(), nullptr);
    EXPECT_FALSE(image.hasOrientation() || image.hasImagePosition() || image.hasOrientationCodes() ||
                 image.hasSliceLocation() || image.hasSliceThickness());
    // The starting values of -1 show that getWindow writes both outputs even when there is no
    // header.
    double width = -1, center = -1;
    image.getWindow(width, center);
    EXPECT_EQ(width, 2.0);
    EXPECT_EQ(center, 0.0);
    // Two records without a position count as being at the same place.
    EXPECT_FALSE(image.positionDiffers(other, 0.5));
}

TEST_F(ImageAccessorsTest, HeaderModeTwoWithoutFileHeaderAnswersFromTheAttributes) {
    // The mode asks for the file header, but none was set, so getHeader falls back to the header
    // built from the attributes.
    image.setHeaderMode(ImageInfo::kFileHeaderMode);
    image.setAttribute(ImageAttribute::ImagePosition, "1\\2\\3");
    image.setAttribute(ImageAttribute::PatientOrientation, "L\\P");
    image.setAttribute(ImageAttribute::WindowWidth, "400");
    image.setAttribute(ImageAttribute::WindowCenter, "40");
    EXPECT_EQ(image.getHeader(), image.getAttributeHeader());
    EXPECT_TRUE(image.hasImagePosition());
    EXPECT_TRUE(image.hasOrientationCodes());
    double width = 0, center = 0;
    image.getWindow(width, center);
    EXPECT_EQ(width, 400.0);
    EXPECT_EQ(center, 40.0);
    // Discarding a file header that does not exist must leave the attribute header in place.
    image.discardFileHeader();
    EXPECT_TRUE(image.hasImagePosition());
}

TEST_F(ImageAccessorsTest, PositionDiffersByTolerance) {
    // A distance of 0.4 is within a tolerance of 0.5 but beyond 0.3, along z as well as x. A
    // position on one side only differs at any tolerance tested; a position on neither side does
    // not.
    const struct {
        const char* mine;
        const char* theirs;
        double tolerance;
        bool differs;
    } cases[] = {
        {"0\\0\\0", "0\\0\\0.4", 0.5, false}, {"0\\0\\0", "0\\0\\0.4", 0.3, true},
        {"0\\0\\0", "0.4\\0\\0", 0.3, true},  {"0\\0\\0", nullptr, 0.5, true},
        {nullptr, "0\\0\\0", 0.5, true},      {nullptr, nullptr, 0.5, false},
    };
    for (const auto& c : cases) {
        // A new pair for each row keeps positions from earlier rows out of the null cases.
        ImageInfo a(&study, false, 0), b(&study, false, 0);
        // nullptr: the record has no header at all.
        if (c.mine)
            a.setAttribute(ImageAttribute::ImagePosition, c.mine);
        if (c.theirs)
            b.setAttribute(ImageAttribute::ImagePosition, c.theirs);
        EXPECT_EQ(a.positionDiffers(b, c.tolerance), c.differs)
            << (c.mine ? c.mine : "-") << " / " << (c.theirs ? c.theirs : "-");
    }
}

TEST_F(ImageAccessorsTest, RoundsHalfAwayFromZero) {
    // Adding 0.5 and taking the floor would turn -1.5 into -1, so the negative half is the case to
    // watch.
    EXPECT_EQ(geometry::roundToInt(-1.5), -2);
    EXPECT_EQ(geometry::roundToInt(1.5), 2);
    EXPECT_EQ(geometry::roundToInt(-1.4), -1);
}

TEST_F(ImageAccessorsTest, DisplayLabels) {
    // The label is a number, a blank and the protocol. The blank belongs to the number: it stays
    // when the protocol is empty and goes when the number is. An empty instance number is not
    // replaced by the series number, as the fourth row shows.
    const struct {
        const char* instance;
        const char* seriesNumber;
        const char* protocol;
        bool byInstance;
        const char* label;
    } cases[] = {
        {"7", "3", "", true, "7 "},
        {"7", "3", "Chest", true, "7 Chest"},
        {"7", "3", "Chest", false, "3 Chest"},
        {"", "3", "Chest", true, "Chest"},
        {"", "", "", false, ""},
    };
    for (const auto& c : cases) {
        ImageInfo record(&study, false, 0);
        record.setAttribute(ImageAttribute::InstanceNumber, c.instance);
        record.setAttribute(ImageAttribute::SeriesNumber, c.seriesNumber);
        record.setAttribute(ImageAttribute::ProtocolName, c.protocol);
        EXPECT_EQ(record.getDisplayLabel(c.byInstance), c.label);
    }
}

TEST_F(ImageAccessorsTest, RotatesPointsAboutACentre) {
    double x = 2, y = 1;
    // The offset from the centre, (1,0), turns into (0,1), giving (1,2). The cosine of 90 degrees
    // is not exactly 0 in floating point, hence the tolerance.
    ImageInfo::rotatePoint(x, y, 1, 1, 90);
    EXPECT_NEAR(x, 1, 1e-12);
    EXPECT_NEAR(y, 2, 1e-12);
    image.setRotation(90, false);
    x = 2, y = 1;
    // With true as the last argument the view's rotation is undone: the offset (1,0) turns into
    // (0,-1), giving (1,0).
    image.rotatePointByView(x, y, 1, 1, true);
    EXPECT_NEAR(x, 1, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
}

TEST_F(ImageAccessorsTest, PointsOfTiledRecords) {
    // The record 100 x 50, its frames 80 x 40 and 60 x 30, each tile with its own offsets.
    image.setStoredSize(100, 50);
    // The first offset runs across the row of tiles and the second along it, whichever axis the
    // layout uses.
    image.setTileOffsets(1.4, 0.6);
    const int sizes[2][2] = {{80, 40}, {60, 30}};
    const double offsets[2][2] = {{-1.5, 2.5}, {0, 0}};
    for (int i = 0; i < 2; ++i) {
        auto* frame = new ImageInfo(&study, false, 0);
        frame->setStoredSize(sizes[i][0], sizes[i][1]);
        frame->setTileOffsets(offsets[i][0], offsets[i][1]);
        image.addFrame(frame);
    }
    // Layout 1 places the tiles along x and layout 2 along y, the record first (index -1) and then
    // its frames. A local point is the given point minus the sizes of the tiles before it and the
    // tile's own rounded offset. Offsets of earlier tiles do not count: for frame 1, 250 - 100 -
    // 80 = 70. An unknown index or layout leaves the point unchanged.
    const struct {
        int layout;
        int index;
        int x, y;
        int localX, localY;
    } cases[] = {
        {1, -1, 50, 20, 49, 19},  // the record: along 0.6 -> 1, across 1.4 -> 1
        {1, 0, 150, 20, 47, 22},  // 150 - 100 - 3 (along 2.5), 20 + 2 (across -1.5)
        {1, 1, 250, 20, 70, 20},  // 250 - 100 - 80
        {2, 1, 20, 120, 20, 30},  // 120 - 50 - 40
        {2, 0, 20, 60, 22, 7},    // along y: 60 - 50 - 3, across x: 20 + 2
        {1, 2, 250, 20, 250, 20}, // no such tile
        {0, 0, 250, 20, 250, 20}, // not tiled
        {3, 0, 250, 20, 250, 20},
    };
    for (const auto& c : cases) {
        image.setTileLayout(c.layout);
        // toTileLocal changes its arguments in place, so it works on copies of the table's values.
        int x = c.x, y = c.y;
        image.toTileLocal(c.index, x, y);
        EXPECT_EQ(x, c.localX) << "layout " << c.layout << " index " << c.index;
        EXPECT_EQ(y, c.localY) << "layout " << c.layout << " index " << c.index;
    }
}

TEST_F(ImageAccessorsTest, ContentQueries) {
    EXPECT_EQ(image.getColumns(), 0);
    image.setStoredSize(64, 0);
    EXPECT_EQ(image.getColumns(), 0); // a size with a side of 0 is not known
    image.setStoredSize(64, 32);
    EXPECT_EQ(image.getColumns(), 64);
    EXPECT_EQ(image.getRows(), 32);
    EXPECT_FALSE(image.hasImage());
    EXPECT_FALSE(image.hasBitmapOrImage());
    // A bitmap alone satisfies this query, without a pixel image, and clear() removes it again.
    image.setBitmap(new CBitmapEx, true);
    EXPECT_TRUE(image.hasBitmapOrImage());
    image.clear();
    EXPECT_FALSE(image.hasBitmapOrImage());
    EXPECT_FALSE(image.hasRenderedFilePath());
    // The test writes no file here; the query answers for the stored path, not for what is on
    // disk.
    image.setRenderedFilePath("/tmp/a.jpg");
    EXPECT_TRUE(image.hasRenderedFilePath());
    // Both getters give null while nothing has been attached, so callers have to check.
    EXPECT_EQ(image.getVoiManager(), nullptr);
    EXPECT_EQ(image.getPixelProvider(), nullptr);
}

TEST_F(ImageAccessorsTest, SeriesUidOverrideEmptiedByNull) {
    image.setAttribute(ImageAttribute::SeriesInstanceUid, "1.2.3");
    image.setSeriesUIDOverride("9.9");
    EXPECT_EQ(image.getSeriesInstanceUID(), "9.9");
    // Null removes the override, and the UID from the attributes shows through again.
    image.setSeriesUIDOverride(nullptr);
    EXPECT_EQ(image.getSeriesInstanceUID(), "1.2.3");
}

} // namespace
