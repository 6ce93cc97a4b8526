// The PEAK pass's sphere means by row sums and moved circle shapes against the plane walk of
// MeasureVOI::analyze: the same pixels, so the same sums, on stacks where shapes move safely and
// where their crossings fall on pixel boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TestImages.h"
#include "image/Phantom.h"
#include "measure/MeasureVOI.h"
#include "measure/SphereMeans.h"

namespace {

struct StackCase {
    std::string name;
    int slices, width, height;
    double sx, sy, gap;
    dPoint origin, row, column;
    double radius;      ///< of the small spheres, mm
    double sampleSpan;  ///< half side (pixels) of the square of sphere centres on the sample plane
    int samplePlane;    ///< the plane the centres lie on
    dPoint sampleShift; ///< where on that plane the square's centre lies, in pixels
};

struct Stack {
    std::vector<std::unique_ptr<ImageInfo>> records;
    ImageInfoList list{false};

    explicit Stack(const StackCase& c) {
        const dPoint& x = c.row;
        const dPoint& y = c.column;
        const dPoint normal{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
        std::mt19937 random(97);
        std::uniform_int_distribution<int> value(0, 4095);
        for (int k = 0; k < c.slices; ++k) {
            auto record = measuretest::imageWithSpacing(c.sx, c.sy, "CT");
            ImageHeader& header = *record->getAttributeHeader();
            header.positionValid = header.orientationValid = true;
            const double o[3] = {c.origin.x + k * c.gap * normal.x, c.origin.y + k * c.gap * normal.y,
                                 c.origin.z + k * c.gap * normal.z};
            const double r[3] = {x.x, x.y, x.z};
            const double col[3] = {y.x, y.y, y.z};
            for (int i = 0; i < 3; ++i) {
                header.position[i] = o[i];
                header.rowDirection[i] = r[i];
                header.columnDirection[i] = col[i];
            }
            record->setPixelImage(kytest::makePhantom(c.width, c.height, 1, 16, false,
                                                      [&](int, int, int) { return value(random); }));
            list.push_back(record.get());
            records.push_back(std::move(record));
        }
    }
};

} // namespace

TEST(SphereMeans, GivesTheWalksMeanForEveryCentreOfASample) {
    const double tilt = 25 * 3.141592653589793 / 180;
    // name, slices, width, height, sx, sy, gap, origin, row, column, radius, span, plane, shift
    // clang-format off
    const std::vector<StackCase> cases = {
        {"axial", 24, 40, 36, 0.9, 0.9, 1.5, {-18, -16, -20}, {1, 0, 0}, {0, 1, 0}, 3.1, 6, 11, {20.3, 17.6, 0}},
        {"oblique", 24, 36, 36, 0.8, 0.8, 1.25, {-14.4, -14, -10}, {1, 0, 0}, {0, std::cos(tilt), std::sin(tilt)},
         2.9, 6, 12, {17.2, 18.1, 0}},
        {"anisotropic pixels", 20, 40, 30, 0.6, 1.3, 1.0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3.3, 5, 9, {19.4, 14.2, 0}},
        {"centres by the image edges", 20, 24, 24, 0.9, 0.9, 1.0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3.7, 5, 10,
         {1.0, 22.0, 0}},
        // 0.7 mm pixels and planes, spheres of 5 pixels about pixel centres: the circles cross
        // rows at whole pixels, where each centre's own rounding decides.
        {"crossings on pixel boundaries", 20, 30, 30, 0.7, 0.7, 0.7, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3.5, 6, 10,
         {15, 15, 0}},
        {"turned rows and columns", 20, 30, 30, 0.75, 0.75, 1.0, {3, -2, 1}, {0.6, 0.8, 0}, {-0.8, 0.6, 0}, 3.0,
         5, 10, {14.6, 15.3, 0}},
    };
    // clang-format on
    for (const StackCase& c : cases) {
        const Stack stack(c);
        const ImageInfo& sample = *stack.records[c.samplePlane];
        const dPoint x = sample.getRowDirection(), y = sample.getColumnDirection();
        const dPoint o = sample.getImagePosition(true);
        const double a = c.sampleShift.x * c.sx, b = c.sampleShift.y * c.sy;
        const dPoint foot{o.x + a * x.x + b * y.x, o.y + a * x.y + b * y.y, o.z + a * x.z + b * y.z};
        const RegionUtil::Box rect{c.sampleShift.x - c.sampleSpan, c.sampleShift.y - c.sampleSpan,
                                   c.sampleShift.x + c.sampleSpan, c.sampleShift.y + c.sampleSpan};
        std::vector<dPoint> centres;
        ASSERT_TRUE(MeasureVOI::collectEllipsePositions(rect, sample, foot, centres)) << c.name;
        ASSERT_GT(centres.size(), 40u) << c.name;

        SphereMeans means(stack.list);
        ASSERT_TRUE(means.usable()) << c.name;
        means.beginSample(foot, x, y, (c.sampleSpan + 1) * c.sx, (c.sampleSpan + 1) * c.sy, c.radius);
        MeasureVOI walk(nullptr);
        int differing = 0;
        for (const dPoint& p : centres) {
            VOIAnalysisResult result;
            ASSERT_EQ(walk.analyze(stack.list, p, c.radius, 0, result), 1) << c.name;
            double mean = 0;
            const bool found = means.mean(p, c.radius, mean);
            ASSERT_EQ(found, result.count > 0) << c.name;
            if (found && mean != result.sum / result.count)
                ++differing;
        }
        EXPECT_EQ(differing, 0) << c.name << ": centres whose mean is not the walk's";
    }
}

TEST(SphereMeans, StacksItCannotReadAreLeftToTheWalk) {
    StackCase c{"colour", 4, 8, 8, 1, 1, 1, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.5, 2, 1, {4, 4, 0}};
    Stack stack(c);
    stack.records[2]->setPixelImage(kytest::makePhantom(8, 8, 3, 8, false, [](int, int, int) { return 7; }));
    EXPECT_FALSE(SphereMeans(stack.list).usable());
}
