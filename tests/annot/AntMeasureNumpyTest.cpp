// The numbers of the line measurements against numpy in float64, computed from the stated
// rules (lengths in mm with both spacings, else pixels, over RATE × JSCALE), not from the code:
// distances, sums of axis products and segments, ratios, point-to-line and parallel distances,
// and line-profile samples on generated 16-bit ramps, one frame and two tiled frames.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "annot/AntDistance.h"
#include "annot/AntLineMap.h"
#include "annot/AntMultiAxis.h"
#include "annot/AntMultiLine.h"
#include "annot/AntParallel.h"
#include "annot/AntPt2Line.h"
#include "annot/AntRatio.h"
#include "annot/TestAnt.h"
#include "image/Phantom.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureProduct.h"
#include "measure/MeasureRatio.h"
#include "support/TestSupport.h"

namespace AntMeasureNumpyTest {

/// Reads one case a line: a kind, then numbers; prints one value a line.
const char* const kReference = R"PY(import sys
import numpy as np

def length(x1, y1, x2, y2, sx, sy):
    d = np.array([x2 - x1, y2 - y1], dtype=np.float64)
    if sx != 0 and sy != 0:
        d = d * np.array([sx, sy])
    s = d @ d
    return 0.0 if s < 1e-6 else np.sqrt(s)

def to_line(x1, y1, x2, y2, px, py):
    a, b, p = np.array([x1, y1], float), np.array([x2, y2], float), np.array([px, py], float)
    u = (b - a) / np.linalg.norm(b - a)
    foot = a + ((p - a) @ u) * u
    return foot, p

def ramp(w, h, a, b, c):
    y, x = np.mgrid[0:h, 0:w]
    return (a * x + b * y + c).astype(np.uint16).astype(np.float64)

def profile(img, x1, y1, x2, y2):
    h, w = img.shape
    d = np.array([x2 - x1, y2 - y1], float)
    n = int(np.trunc(np.sqrt(d @ d)))
    step = d / np.sqrt(d @ d)
    out = []
    s = np.array([x1, y1], float)
    for i in range(n):
        u, v = int(np.trunc(s[0])), int(np.trunc(s[1]))
        if 0 <= u < w and 0 <= v < h:
            fx, fy = s[0] - u, s[1] - v
            val = img[v, u]
            if u != w - 1 and fx != 0:
                right = img[v, u + 1] + (img[v + 1, u + 1] - img[v, u + 1]) * fy if (v != h - 1 and fy != 0) else img[v, u + 1]
                val = img[v, u] + (right - img[v, u]) * fx
            elif v != h - 1 and fy != 0:
                val = img[v, u] + (img[v + 1, u] - img[v, u]) * fy
            out.append(val)
        s = s + step
    return out

for line in sys.stdin:
    k, *v = line.split()
    v = [float(t) for t in v]
    if k == 'length':
        x1, y1, x2, y2, sx, sy, rate, jscale, split = v
        print(repr(length(x1, y1, x2, y2, sx, sy) / (rate * (jscale if jscale else 1)) / (split + 1)))
    elif k == 'axes':
        sx, sy, rate = v[:3]
        rest = np.array(v[3:]).reshape(-1, 9)
        total = 0.0
        for x in rest:
            p = length(*x[0:4], sx, sy) / rate * length(*x[4:8], sx, sy) / rate
            total += -p if x[8] else p
        print(repr(total))
    elif k == 'ratio':
        print(repr(length(*v[0:4], 0, 0) * 100 / length(*v[4:8], 0, 0)))
    elif k == 'pt2line':
        foot, p = to_line(*v[0:6])
        print(repr(length(round(foot[0]), round(foot[1]), p[0], p[1], v[6], v[7]) / v[8]))
    elif k == 'between':
        l1, l2, sx, sy, rate = v[0:4], v[4:8], v[8], v[9], v[10]
        m1 = np.array([(l1[0] + l1[2]) / 2, (l1[1] + l1[3]) / 2])
        m2 = np.array([(l2[0] + l2[2]) / 2, (l2[1] + l2[3]) / 2])
        f1, _ = to_line(*l2, *m1)
        f2, _ = to_line(*l1, *m2)
        d1 = length(m1[0], m1[1], f1[0], f1[1], sx, sy)
        d2 = length(m2[0], m2[1], f2[0], f2[1], sx, sy)
        print(repr((d1 + d2) / 2 / rate))
    elif k == 'profile':
        w, h, a, b, c, x1, y1, x2, y2 = v
        print(' '.join(repr(s) for s in profile(ramp(int(w), int(h), a, b, c), x1, y1, x2, y2)))
    elif k == 'tiles':
        w, h, x1, y1, x2, y2 = v
        left, right = ramp(int(w), int(h), 7, 3, 100), ramp(int(w), int(h), 5, 11, 2000)
        both = profile(left, x1, y1, x2, y2) + profile(right, x1 - w, y1, x2 - w, y2)
        print(' '.join(repr(s) for s in both))
)PY";

/// The values numpy prints for the cases, one list a case.
std::vector<std::vector<double>> reference(const std::string& cases) {
    // The script reads the cases from standard input and answers them in order, which is what lets
    // the callers match results by index.
    const kytest::RunResult r = kytest::runPython(kReference, cases);
    std::vector<std::vector<double>> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream values(line);
        // The list is added before any number is read, so a case that prints an empty line still
        // takes its place and later cases do not shift.
        out.emplace_back();
        for (double v = 0; values >> v;) {
            out.back().push_back(v);
        }
    }
    // A failed run does not stop here. The callers compare the number of lists with the number of
    // cases, and that check ends the test before missing values are read.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return out;
}

std::unique_ptr<ImageInfo> spacedImage(double sx, double sy, double magnification) {
    auto image = annottest::imageAt(1.0, 1.001);
    image->getAttributeHeader()->pixelSpacingX = sx;
    image->getAttributeHeader()->pixelSpacingY = sy;
    image->getAttributeHeader()->magnification = magnification;
    return image;
}

AntStyle styleAt(double rate, double jscale) {
    AntStyle style;
    style.rate = rate;
    style.jscale = jscale;
    return style;
}

std::string join(std::initializer_list<double> values) {
    std::ostringstream out;
    // Seventeen significant digits carry a double through text and back unchanged, so the
    // reference works on exactly the same inputs.
    out.precision(17);
    for (double v : values) {
        // The space goes in front of each value so that the result can be appended straight to the
        // kind word.
        out << ' ' << v;
    }
    return out.str();
}

std::unique_ptr<ImageInfo> rampImage(int w, int h, int a, int b, int c) {
    auto image = annottest::imageAt(1.0, 1.0, 0, false, w, h);
    // The values have to fit 16 bits. The largest ramp used here ends at 37 * 95 + 11 * 71 + 1000
    // = 5296, well inside the range.
    image->setPixelImage(
        kytest::makePhantom(w, h, 1, 16, false, [=](int x, int y, int) { return a * x + b * y + c; }));
    return image;
}

TEST(AntMeasureNumpy, LengthsInMillimetresAndPixels) {
    // Both spacings must be nonzero for millimetres, so the row with 0 and 0.25 is measured in
    // pixels. Its length is sqrt(158^2 + 103^2), about 188.6; divided by the rate 0.5 and then by
    // two parts, it comes out at 188.6 again.
    const struct {
        double sx, sy, magnification, rate, jscale;
        int split;
    } cases[] = {{0.5, 0.25, 1, 1, 0, 0}, {0.5, 0.25, 1.25, 2.5, 0, 0}, {0.5, 0.25, 1.25, 2, 1.25, 2},
                 {0, 0, 1, 1, 0, 0},      {0, 0.25, 1, 0.5, 0, 1},      {0.25, 0.5, 2, 1, 2, 5}};
    const LineSegment segment(13, -7, 171, 96);
    std::string input;
    std::vector<double> ours;
    for (const auto& c : cases) {
        auto image = spacedImage(c.sx, c.sy, c.magnification);
        AntDistance distance;
        distance.setStyle(styleAt(c.rate, c.jscale));
        // A jscale of 0 means that none is set and counts as 1. The script applies the same rule,
        // otherwise it would divide by zero.
        distance.setSegment(segment.firstEnd(), segment.secondEnd(), c.rate, c.jscale == 0 ? 1 : c.jscale);
        distance.setStyle(styleAt(c.rate, c.jscale));
        distance.setSplit(c.split);
        auto* result = dynamic_cast<MeasureDistance*>(distance.getMeasureResult(image.get(), 0));
        ASSERT_NE(result, nullptr);
        ours.push_back(result->getValue());
        // The magnification is left out of the reference input on purpose: it varies between the
        // cases, and the measured length must not depend on it.
        input += "length" + join({13, -7, 171, 96, c.sx, c.sy, c.rate, c.jscale, double(c.split)}) + "\n";
    }
    const auto expected = reference(input);
    ASSERT_EQ(expected.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // The tolerance is relative, since the expected lengths differ widely between the cases.
        EXPECT_NEAR(ours[i], expected[i].at(0), 1e-9 * expected[i].at(0)) << i;
    }
}

TEST(AntMeasureNumpy, SumsRatiosAndDistancesToLines) {
    const auto image = spacedImage(0.5, 0.25, 1);
    const auto plain = annottest::imageAt(1.0);
    // Axis pairs: first axis, second axis, minus.
    const double pairs[][9] = {
        {0, 0, 10, 0, 5, -2, 5, 3, 0}, {0, 0, 0, 4, 0, 0, 2, 0, 1}, {3, 4, 40, 17, 9, 9, 1, 30, 0}};
    AntMultiAxis axes;
    // The rate divides both axes, so a product shrinks by its square. The first pair gives (10 *
    // 0.5 / 2) * (5 * 0.25 / 2) = 1.5625, and the second, a minus pair, takes 0.5 * 0.5 = 0.25
    // away.
    axes.setStyle(styleAt(2, 0));
    std::string input = "axes 0.5 0.25 2";
    for (const auto& p : pairs) {
        AntSegmentList::Item item;
        item.segments[0] = LineSegment(int(p[0]), int(p[1]), int(p[2]), int(p[3]));
        item.segments[1] = LineSegment(int(p[4]), int(p[5]), int(p[6]), int(p[7]));
        item.minus = p[8] != 0;
        axes.addItem(item);
        for (double v : p) {
            // to_string writes six decimals, which loses nothing here because the coordinates are
            // whole numbers.
            input += " " + std::to_string(v);
        }
    }
    // The leading line break closes the axes case built up in the loop. The order of the lines
    // fixes the indices used below: 0 is the sum, 1 and 2 the ratios, 3 and 4 the point distances,
    // 5 the parallel distance.
    input += "\nratio 0 0 30 0 0 10 60 10\nratio 3 4 33 44 -5 8 70 -60\n";
    input += "pt2line 0 0 100 0 150 40 0 0 1\npt2line 10 20 200 90 40 160 0.5 0.25 1.5\n";
    input += "between 0 0 100 3 7 50 90 56 0.5 0.25 1\n";
    const auto expected = reference(input);
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_NEAR(axes.getProductSum(*image), expected[0].at(0), 1e-9);
    auto* product = dynamic_cast<MeasureProduct*>(axes.getMeasureResult(image.get(), 0));
    EXPECT_NEAR(product->getProduct(), expected[0].at(0), 1e-9);

    // Ratios are taken from pixel lengths even though the image has spacings: the script passes 0
    // for both. With unequal spacings the choice matters, as the second ratio would be about 43.8
    // in millimetres and is about 49.4 in pixels.
    const LineSegment ratios[][2] = {{{0, 0, 30, 0}, {0, 10, 60, 10}}, {{3, 4, 33, 44}, {-5, 8, 70, -60}}};
    for (int i = 0; i < 2; ++i) {
        AntRatio ratio;
        ratio.setSegments(ratios[i][0], ratios[i][1], 1.0);
        EXPECT_NEAR(dynamic_cast<MeasureRatio*>(ratio.getMeasureResult(image.get(), 0))->getRatio(),
                    expected[1 + i].at(0), 1e-9);
    }
    // Checks the reference itself against a value worked out by hand: 30 against 60 is 50 percent.
    EXPECT_NEAR(expected[1].at(0), 50, 1e-12);

    AntPt2Line past;
    // The foot of the perpendicular falls at (150, 0), past the end of the segment. The distance
    // is still measured to the extended line and is 40; to the nearest end it would be about 64.
    past.setGeometry({0, 0, 100, 0}, {150, 40}, 1.0);
    EXPECT_NEAR(dynamic_cast<MeasureDistance*>(past.getMeasureResult(plain.get(), 0))->getValue(),
                expected[3].at(0), 1e-9);
    EXPECT_NEAR(expected[3].at(0), 40, 1e-12);
    AntPt2Line tilted;
    tilted.setStyle(styleAt(1.5, 0));
    // The foot is rounded to whole pixels before measuring. Here it lies near (81.83, 46.46) and
    // becomes (82, 46), so the distance is sqrt(21^2 + 28.5^2) / 1.5, about 23.60. Without the
    // rounding the result would miss the tolerance.
    tilted.setGeometry({10, 20, 200, 90}, {40, 160}, 1.5);
    EXPECT_NEAR(dynamic_cast<MeasureDistance*>(tilted.getMeasureResult(image.get(), 0))->getValue(),
                expected[4].at(0), 1e-9);

    AntParallelDistance between;
    // The distance is the mean of two: from the middle of each line to the other line. The
    // middles, (50, 1.5) and (48.5, 53), keep their halves; nothing is rounded here.
    between.setSegments({0, 0, 100, 3}, {7, 50, 90, 56}, 1.0);
    EXPECT_NEAR(dynamic_cast<MeasureDistance*>(between.getMeasureResult(image.get(), 0))->getValue(),
                expected[5].at(0), 1e-9);
}

TEST(AntMeasureNumpy, ProfileSamplesOnRampsAndTiledFrames) {
    // The lines cover a plain diagonal, one running right to left, one that enters and leaves the
    // image, and an upright one. Samples are one pixel apart and the end point is not taken, so
    // the upright line of length 50 gives 50 samples, y from 10 to 59. Positions outside the image
    // give no sample.
    const struct {
        LineSegment line;
    } cases[] = {{{3, 5, 83, 66}}, {{90, 2, 1, 70}}, {{-20, 30, 140, 31}}, {{10, 10, 10, 60}}};
    std::string input;
    std::vector<std::vector<double>> ours;
    for (const auto& c : cases) {
        auto image = rampImage(96, 72, 37, 11, 1000);
        AntLineMap map;
        map.setSegment(image.get(), c.line.firstEnd(), c.line.secondEnd());
        // Sampling is a separate step after the segment is set; the samples are read back after
        // it.
        map.sample(image.get());
        ours.push_back(map.getSamples());
        input += "profile" +
                 join({96, 72, 37, 11, 1000, double(c.line.x1), double(c.line.y1), double(c.line.x2),
                       double(c.line.y2)}) +
                 "\n";
    }
    // Two frames side by side, the line from the first into the second.
    auto tiled = rampImage(40, 30, 7, 3, 100);
    auto* frame = new ImageInfo(nullptr, false, 0);
    frame->setStoredSize(40, 30);
    // The second ramp starts at 2000, while the first frame goes no higher than 7 * 39 + 3 * 29 +
    // 100 = 460. A sample read from the wrong frame therefore cannot pass.
    frame->setPixelImage(
        kytest::makePhantom(40, 30, 1, 16, false, [](int x, int y, int) { return 5 * x + 11 * y + 2000; }));
    // The frame was made with plain new and is handed over here; the test does not delete it.
    tiled->addFrame(frame);
    tiled->setTileLayout(1);
    AntLineMap across;
    // The coordinates span both tiles: x = 71 is column 31 of the second frame, 71 - 40.
    across.setSegment(tiled.get(), {5, 3}, {71, 25});
    across.sample(tiled.get());
    ours.push_back(across.getSamples());
    // The script samples the two frames separately and joins the lists, left one first. At the
    // seam, column 39 therefore has no right neighbour and must not be blended with column 0 of
    // the next frame.
    input += "tiles 40 30 5 3 71 25\n";
    const auto expected = reference(input);
    ASSERT_EQ(expected.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // The sizes are compared first and stop the test on a mismatch, so the loop cannot run
        // past the shorter list.
        ASSERT_EQ(ours[i].size(), expected[i].size()) << i;
        for (std::size_t k = 0; k < ours[i].size(); ++k) {
            // The tolerance leaves room for rounding that builds up as the step is added over and
            // over along the line.
            EXPECT_NEAR(ours[i][k], expected[i][k], 1e-6) << i << " sample " << k;
        }
    }
}

} // namespace AntMeasureNumpyTest
