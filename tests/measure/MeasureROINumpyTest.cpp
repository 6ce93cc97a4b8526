// Region statistics on random 16-bit phantoms, single and joined, against numpy building the
// same masks by the region rule of the pixel walks.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "TestImages.h"
#include "core/geometry/LineSegment.h"
#include "image/Phantom.h"
#include "measure/MeasureROI.h"
#include "measure/MeasureSettings.h"
#include "records/columns/StudyColumn.h"
#include "records/study/StudyInfo.h"
#include "support/TestSupport.h"

using platform::gfx::Point;
using platform::gfx::Rect;

namespace measure_roi_numpy_test {

constexpr double kPi = 3.141592653589793;
// The script below repeats these two numbers as literals, so a change here needs the same change
// there. The offset is subtracted: a stored 100 becomes 100 * 0.5 - 10 = 40.
constexpr double kSlope = 0.5;
constexpr double kOffset = 10;

/// A record of random stored values whose bytes also go to a file numpy reads.
struct Member {
    int width = 0;
    int height = 0;
    std::string path;
};

// Gives the record a phantom of random values and writes the same values to a raw file, so both
// sides measure identical pixels. The seed fixes the values and also names the file, so two calls
// with one folder need different seeds, or the later file replaces the earlier.
Member randomPixels(ImageInfo& record, int width, int height, unsigned seed, const std::string& folder) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, 4095);
    std::vector<std::uint16_t> stored(static_cast<std::size_t>(width) * height);
    for (std::uint16_t& v : stored)
        v = static_cast<std::uint16_t>(value(random));
    // The values are stored row by row, which is the order the script restores with reshape(h, w).
    auto pixels = kytest::makePhantom(width, height, 1, 16, false, [&](int x, int y, int) {
        return stored[static_cast<std::size_t>(y) * width + x];
    });
    pixels->setRescaleSlope(kSlope);
    pixels->setRescaleOffset(kOffset);
    record.setPixelImage(std::move(pixels));
    Member m{width, height, folder + "/" + std::to_string(seed) + ".raw"};
    // The stream is a temporary, so the file is closed at the end of this statement, before Python
    // opens it. Values are written in the machine's byte order and read back as little-endian.
    std::ofstream(m.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size() * 2));
    return m;
}

/// The pixel position of each walked image in the joined image's coordinates, for numpy.
struct Placed {
    Member member;
    int x = 0;
    int y = 0;
};

// The rows of the test fill these fields by position, so a new field belongs at the end or every
// row shifts. The image pointer does not own the record, which has to outlive the case.
struct Case {
    std::string name;
    const ImageInfo* image;
    std::vector<Placed> members;
    char kind; ///< 'E' ellipse, 'R' rectangle, 'P' polygon
    // Given in image pixels times the rate, like the points. The centre is handed on without
    // division by the rate.
    Rect rect{};
    int angle = 0;
    Point centre{};
    std::vector<Point> points{};
    double rate = 1;
    double factor = 1; ///< the value factor numpy applies
};

// Steps of 144 degrees skip a neighbouring tip each time, so the edges cross each other and the
// polygon rule is tested on a shape that is not simple. It starts at the top, since y grows
// downwards: star(120, 100, 80) begins at (120, 20) and goes on to (167, 165).
std::vector<Point> star(int cx, int cy, double radius) {
    std::vector<Point> tips;
    for (int i = 0; i < 5; ++i) {
        const double a = (-90.0 + 144.0 * i) * kPi / 180;
        tips.push_back({static_cast<int>(std::lround(cx + radius * std::cos(a))),
                        static_cast<int>(std::lround(cy + radius * std::sin(a)))});
    }
    return tips;
}

/// The shape in image pixels as the walk receives it, and where each member lies.
std::string describe(const Case& c) {
    std::ostringstream line;
    // 17 digits let a double survive the trip through text unchanged.
    line.precision(17);
    line << c.kind;
    // The order of the fields is the contract with the parser in the script: kind, shape, factor,
    // member count, then five fields for each member. It splits at white space, so a path may not
    // contain any.
    if (c.kind == 'P') {
        line << ' ' << c.points.size();
        for (const Point& p : c.points)
            line << ' ' << std::lround(p.x / c.rate) << ' ' << std::lround(p.y / c.rate);
    } else {
        // At rate 2 the rectangle 60, 40, 400, 342 becomes 30, 20, 200, 171, so that case covers
        // the same pixels as the first ellipse.
        line << ' ' << std::lround(c.rect.left / c.rate) << ' ' << std::lround(c.rect.top / c.rate) << ' '
             << std::lround(c.rect.right / c.rate) << ' ' << std::lround(c.rect.bottom / c.rate) << ' '
             << c.angle << ' ' << c.centre.x << ' ' << c.centre.y;
    }
    line << ' ' << c.factor << ' ' << c.members.size();
    for (const Placed& p : c.members)
        line << ' ' << p.member.path << ' ' << p.member.width << ' ' << p.member.height << ' ' << p.x << ' '
             << p.y;
    return line.str();
}

TEST(MeasureROIAgainstNumpy, ShapesOnSingleAndJoinedImages) {
    // Holds the raw files and has to live until the script has read them.
    kytest::TempDir folder;
    auto single = measuretest::imageWithSpacing(0.7, 0.7, "CT");
    const Member whole = randomPixels(*single, 240, 200, 1, folder.path());

    // Side by side: the second member shifted 7 pixels down.
    auto across = measuretest::imageWithSpacing(0.7, 0.7, "CT");
    const Member left = randomPixels(*across, 120, 100, 2, folder.path());
    auto* right = new ImageInfo(nullptr, false, 0);
    const Member rightPixels = randomPixels(*right, 90, 100, 3, folder.path());
    // For members side by side the first offset moves the tile down, and for stacked ones below it
    // moves the tile sideways. The same shifts appear as y 7 and x -5 in the placements for numpy.
    right->setTileOffsets(7, 0);
    across->addFrame(right);
    across->setTileLayout(1);

    // Stacked: the second member shifted 5 pixels left.
    auto stacked = measuretest::imageWithSpacing(0.7, 0.7, "CT");
    const Member top = randomPixels(*stacked, 120, 100, 4, folder.path());
    auto* bottom = new ImageInfo(nullptr, false, 0);
    const Member bottomPixels = randomPixels(*bottom, 120, 80, 5, folder.path());
    bottom->setTileOffsets(-5, 0);
    stacked->addFrame(bottom);
    stacked->setTileLayout(2);

    // PET with the patient's lean body mass: the values times its factor.
    StudyInfo patient(0);
    patient.setValue(StudyColumn::HeightReceived, "170");
    patient.setValue(StudyColumn::WeightReceived, "70");
    patient.setValue(StudyColumn::Sex, "F");
    // Has to follow the three values it derives from. The patient is also declared before the PET
    // image, so it outlives the image that refers to it.
    patient.deriveBodyMeasures();
    auto pet = measuretest::imageWithSpacing(2, 2, "PT");
    const Member petPixels = randomPixels(*pet, 128, 128, 6, folder.path());
    pet->setOwner(&patient);
    measuretest::showSuv(*pet);
    // For 70 kg and 170 cm this is 74.9 - 25.09 = 49.81, and the factor 49.81 / 70 is about 0.712.
    // The 70.0 matters, because 70 / 170 in whole numbers would be 0.
    const double leanBodyMass = 1.07 * 70 - 148 * (70.0 / 170) * (70.0 / 170);

    // The second member starts where the first ends, at x 120 or y 100, plus its shift. The script
    // adds these positions to its pixel coordinates before applying the shape.
    const std::vector<Placed> alone = {{whole, 0, 0}};
    const std::vector<Placed> sideBySide = {{left, 0, 0}, {rightPixels, 120, 7}};
    const std::vector<Placed> onTop = {{top, 0, 0}, {bottomPixels, -5, 100}};
    // The shapes on joined images cross the seam, so both members contribute values. The star on
    // the stacked pair also reaches from x -7 to 127, beyond both images, which separates its area
    // from its count of values.
    const std::vector<Case> cases = {
        {"ellipse", single.get(), alone, 'E', {30, 20, 200, 171}, 0, {115, 95}},
        {"ellipse turned 30 degrees", single.get(), alone, 'E', {30, 20, 200, 171}, 30, {115, 95}},
        {"ellipse turned about another centre", single.get(), alone, 'E', {41, 33, 118, 131}, -65, {70, 70}},
        {"ellipse at rate 2", single.get(), alone, 'E', {60, 40, 400, 342}, 0, {}, {}, 2},
        {"turned rectangle", single.get(), alone, 'R', {40, 40, 180, 150}, 30, {110, 95}},
        {"star polygon", single.get(), alone, 'P', {}, 0, {}, star(120, 100, 80)},
        {"star polygon at rate 3", single.get(), alone, 'P', {}, 0, {}, star(360, 300, 240), 3},
        {"ellipse over two members side by side", across.get(), sideBySide, 'E', {60, 10, 190, 95}, 0, {}},
        {"turned rectangle side by side", across.get(), sideBySide, 'R', {80, 20, 170, 90}, 30, {125, 55}},
        {"polygon over two stacked members", stacked.get(), onTop, 'P', {}, 0, {}, star(60, 100, 70)},
        {"turned ellipse stacked", stacked.get(), onTop, 'E', {20, 70, 100, 150}, 30, {60, 110}},
        {"PET ellipse as SUV",
         pet.get(),
         {{petPixels, 0, 0}},
         'E',
         {10, 12, 110, 100},
         30,
         {60, 56},
         {},
         1,
         leanBodyMass / 70},
    };
    // The mode has to be in force before the first measurement. It applies to the CT cases too,
    // which must ignore it.
    MeasureSettings settings;
    settings.suvMode = 1;
    const ScopedMeasureSettings scoped(settings);

    std::ostringstream input;
    // Results, cases and input lines share one order, and the index i is all that links an answer
    // to its case.
    std::vector<MeasureROI> ours(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        bool ok = false;
        // A copy, so describe sees the points of the case as they were given, whatever the
        // measurement does with its own.
        std::vector<Point> points = c.points;
        if (c.kind == 'E')
            ok = ours[i].measureEllipse(*c.image, c.rect, c.rate, false, c.angle, c.centre);
        else if (c.kind == 'R')
            ok = ours[i].measureRect(*c.image, c.rect, c.rate, false, c.angle, c.centre);
        else
            ok = ours[i].measurePolygon(*c.image, points, c.rate, false, LineSegment(), LineSegment());
        ASSERT_TRUE(ok) << c.name;
        input << describe(c) << '\n';
    }
    // The source folder is spliced in so that Python finds region_masks. For each input line the
    // script rebuilds every member's mask, joins the selected values and prints one line of eight
    // numbers. Its std divides by n, not n - 1, and its median averages the two middle values of
    // an even count, so the measured results have to follow the same definitions.
    const std::string reference = "import sys\nsys.path.insert(0, '" KY_SOURCE_DIR "/tests/support')\n"
                                  R"(import math, sys, numpy as np
from region_masks import ellipse, polygon, turned

for line in sys.stdin:
    f = line.split()
    kind = f[0]
    if kind == 'P':
        n = int(f[1])
        pts = [(float(f[2 + 2 * i]), float(f[3 + 2 * i])) for i in range(n)]
        rest = f[2 + 2 * n:]
        shape = lambda X, Y: polygon(X, Y, pts)
    else:
        l, t, r, b, angle, cx, cy = map(float, f[1:8])
        rest = f[8:]
        if kind == 'E':
            shape = lambda X, Y: ellipse(X, Y, l, t, r, b, angle, cx, cy)
        else:
            corners = turned([(l, t), (r, t), (r, b), (l, b)], angle, cx, cy)
            shape = lambda X, Y: polygon(X, Y, corners)
    factor, count = float(rest[0]), int(rest[1])
    values = []
    for m in range(count):
        path, w, h, px, py = rest[2 + 5 * m:7 + 5 * m]
        w, h, px, py = int(w), int(h), int(px), int(py)
        stored = np.fromfile(path, dtype='<u2').reshape(h, w).astype(np.float64)
        Y, X = np.mgrid[0:h, 0:w].astype(np.float64)
        mask = shape(X + px, Y + py)
        values.append(stored[mask] * 0.5 * factor - 10)
    v = np.concatenate(values)
    whole = 0
    if kind == 'P':
        # The area counts every pixel of the polygon, beside the images too.
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        Y, X = np.mgrid[min(ys):max(ys) + 1, min(xs):max(xs) + 1].astype(np.float64)
        whole = int(polygon(X, Y, pts).sum())
    print(whole, v.size, repr(v.mean()), repr(np.median(v)), repr(v.std()), repr(v.min()), repr(v.max()), repr(v.sum()))
)";
    const kytest::RunResult result = kytest::runPython(reference, input.str());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream answers(result.out);
    // The tolerance is relative, since sums in a different order differ in the last digits: a
    // reference of 1000 allows 0.000001. A reference of exactly 0 allows no difference.
    const auto near = [](double ours, double theirs) {
        return std::fabs(ours - theirs) <= 1e-9 * std::fabs(theirs);
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::size_t whole = 0, count = 0;
        double mean = 0, median = 0, sd = 0, minimum = 0, maximum = 0, total = 0;
        // Reads in the order the script prints. A failed read would also spoil the following ones,
        // so the test stops here.
        ASSERT_TRUE(answers >> whole >> count >> mean >> median >> sd >> minimum >> maximum >> total)
            << cases[i].name;
        const MeasureROI& r = ours[i];
        // Only pixels inside a member count here, unlike the polygon area below.
        EXPECT_EQ(r.getPixelValues()->size(), count) << cases[i].name;
        EXPECT_PRED2(near, r.getMean(), mean) << cases[i].name;
        EXPECT_PRED2(near, r.getMedian(), median) << cases[i].name;
        EXPECT_PRED2(near, r.getSd(), sd) << cases[i].name;
        EXPECT_PRED2(near, r.getMinimum(), minimum) << cases[i].name;
        EXPECT_PRED2(near, r.getMaximum(), maximum) << cases[i].name;
        EXPECT_PRED2(near, r.getTotal(), total) << cases[i].name;
        if (cases[i].kind == 'P') {
            // Every polygon case lies on an image with 0.7 mm spacing, so a pixel covers 0.49
            // square millimetres. A polygon on the PET image would need its own spacing here.
            EXPECT_DOUBLE_EQ(r.getArea(), static_cast<double>(whole) * 0.7 * 0.7) << cases[i].name;
        }
    }
    // Relies on the PET case being last in the list and a CT case first.
    EXPECT_EQ(ours.back().getSuvType(), 1);
    EXPECT_EQ(ours.front().getSuvType(), 0) << "the CT image shows no SUV";
}

} // namespace measure_roi_numpy_test
