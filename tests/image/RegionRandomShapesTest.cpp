// Random shapes partly beside the image: the span walks of the collections and of rectStats
// visit exactly the image pixels that the point test puts inside the shape (run under ASan and
// UBSan, this also shows that no walk reads outside the pixels).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Phantom.h"
#include "image/RegionUtil.h"
#include "image/ValueHistogram.h"
#include "image/ZubImage.h"

using platform::gfx::Point;
using platform::gfx::Rect;

namespace {

// A small image keeps the pixel-by-pixel reference cheap, and unequal sides let swapped x and y
// show up.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// A pixel format with a formula for its stored values. The same formula fills the image and feeds
// the reference sum, so expected values never pass through the image code.
struct Kind {
    const char* name;
    int bits;
    bool isSigned;
    int (*value)(int x, int y);
};

// The values stay within the range of the stored bits: 0 to 255, 0 to 4095, and -2048 to 2047 for
// the signed kind. A value outside would be changed on storing and the sums would no longer agree.
const Kind kKinds[] = {
    {"8-bit", 8, false, [](int x, int y) { return (x * 7 + y * 13) % 256; }},
    {"12-bit", 12, false, [](int x, int y) { return (x * 37 + y * 101) % 4096; }},
    {"signed 12-bit", 12, true, [](int x, int y) { return (x * 37 + y * 101) % 4096 - 2048; }},
};

/// Pixels of the image inside the shape by the point test, and the sum of their values.
struct Reference {
    // Count and sum are compared together: a walk that skips one pixel and visits another twice
    // keeps the count but will usually change the sum.
    std::size_t count = 0;
    double sum = 0;
};

// Asks the point test about each pixel of the image, so whatever part of the shape lies beside it
// is left out by construction.
Reference byPointTest(const RegionUtil& region, const Kind& kind) {
    Reference r;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (region.contains(x, y)) {
                ++r.count;
                r.sum += kind.value(x, y);
            }
    return r;
}

/// The histogram's pixel count and value sum, stored values restored from the indexes.
Reference fromHistogram(const ValueHistogram& histogram, const Kind& kind) {
    Reference r;
    // For signed pixels the middle index stands for value 0. With 4096 bins the shift is 2048, and
    // bin 0 counts the pixels of value -2048.
    const int shift = kind.isSigned ? histogram.size() / 2 : 0;
    for (int v = 0; v < histogram.size(); ++v) {
        const int count = histogram.count(v, 0);
        r.count += count;
        r.sum += double(v - shift) * count;
    }
    return r;
}

} // namespace

// For each pixel kind, draws 150 rotated rectangles, ellipses and polygons and compares two walks,
// the collection of values and the histogram, with the point-test reference. The sums are whole
// numbers far below the limit of exact doubles, so the order in which the pixels are visited makes
// no difference to the comparison.
TEST(RegionRandomShapes, WalksVisitTheImagePixelsThePointTestPutsInside) {
    // The fixed seed makes a run repeatable with the same standard library. The generator is
    // shared by all kinds, so adding a draw or a kind changes the shapes that follow.
    std::mt19937 random(19);
    const auto between = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int angles[] = {0, 15, 30, 45, 90, 137, -60, 180};
    for (const Kind& kind : kKinds) {
        auto image = kytest::makePhantom(kWidth, kHeight, 1, kind.bits, kind.isSigned,
                                         [&](int x, int y, int) { return kind.value(x, y); });
        const double lowest = kind.isSigned ? -2048 : 0, highest = kind.bits == 8 ? 255 : lowest + 4095;
        for (int i = 0; i < 150; ++i) {
            // Left and top range from well before the image to 10 past its far edge, so shapes may
            // overlap it, hang over a side or miss it altogether.
            const int left = between(-30, kWidth + 10), top = between(-30, kHeight + 10);
            // Each side is at least 1 long, so the rectangle is never empty. Values in braces are
            // evaluated left to right, which keeps the order of the draws fixed.
            const Rect rect{left, top, left + between(1, 40), top + between(1, 40)};
            const int angle = angles[between(0, 7)];
            // The centre of rotation is drawn independently of the rectangle, so turning can also
            // carry the shape away from where it was drawn.
            const Point centre{between(-10, kWidth + 10), between(-10, kHeight + 10)};
            const std::string label = std::string(kind.name) + " shape " + std::to_string(i);
            // 0 is the rectangle and 1 the ellipse; rectStats takes the same codes, with 2 for the
            // polygon below.
            for (int shape : {0, 1}) {
                RegionUtil region;
                ASSERT_TRUE(shape == 1 ? region.makeEllipseFromRect(rect, angle, centre)
                                       : region.makeRectangleFromRect(rect, angle, centre));
                const Reference expected = byPointTest(region, kind);
                std::vector<double> values;
                double sum = 0, peak = 0;
                const bool collected = shape == 1
                                           ? image->collectEllipseValues(values, sum, peak, rect, angle,
                                                                         centre, 2, 2, 4, false, 1)
                                           : image->collectRectangleValues(values, sum, peak, rect, angle,
                                                                           centre, 2, 2, 4, false, 1);
                if (collected) {
                    EXPECT_EQ(values.size(), expected.count) << label << " kind " << shape;
                    EXPECT_DOUBLE_EQ(sum, expected.sum) << label << " kind " << shape;
                    // Without a pixel inside there is no peak to judge.
                    if (!values.empty()) {
                        EXPECT_GE(peak, lowest) << label << " a disc mean lies among the values";
                        EXPECT_LE(peak, highest) << label;
                    }
                } else {
                    // An ellipse has to be collected even where it misses the image; a refusal is
                    // accepted for rectangles alone, and their values are then not compared.
                    EXPECT_EQ(shape, 0) << label << " only a rectangle may refuse";
                }
                ValueHistogram histogram;
                // When rectStats returns false there is nothing to compare; the collection above
                // has been checked regardless.
                if (image->rectStats(&histogram, shape, rect, {}, angle, centre)) {
                    const Reference counted = fromHistogram(histogram, kind);
                    EXPECT_EQ(counted.count, expected.count) << label << " kind " << shape;
                    EXPECT_DOUBLE_EQ(counted.sum, expected.sum) << label << " kind " << shape;
                }
            }
            // Three to seven random corners often give polygons that cross themselves, so the walk
            // and the point test must agree on which crossed parts count as inside.
            std::vector<Point> vertices(between(3, 7));
            for (Point& p : vertices)
                p = {between(-20, kWidth + 20), between(-20, kHeight + 20)};
            RegionUtil polygon;
            ASSERT_TRUE(polygon.makePolygonFromPoints(vertices, 0, {}));
            const Reference expected = byPointTest(polygon, kind);
            std::vector<double> values;
            std::int32_t count = 0;
            double sum = 0;
            // Unlike a rectangle, a polygon may never be refused, even with no image pixel inside;
            // it then gives an empty list and a sum of 0.
            ASSERT_TRUE(image->collectPolygonValues(values, count, sum, vertices, {}));
            EXPECT_EQ(values.size(), expected.count) << label << " polygon";
            EXPECT_DOUBLE_EQ(sum, expected.sum) << label << " polygon";
            // The list holds image pixels only, while count may also include those beside the
            // image, so it is a lower bound and not an equality that holds.
            EXPECT_GE(static_cast<std::size_t>(count), values.size())
                << label << " the count adds pixels beside";
            ValueHistogram histogram;
            if (image->rectStats(&histogram, 2, {}, vertices, 0, {})) {
                const Reference counted = fromHistogram(histogram, kind);
                EXPECT_EQ(counted.count, expected.count) << label << " polygon";
                EXPECT_DOUBLE_EQ(counted.sum, expected.sum) << label << " polygon";
            }
        }
    }
}
