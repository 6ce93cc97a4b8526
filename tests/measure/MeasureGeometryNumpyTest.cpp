// Lengths, distances, angles, products and widths of generated segments against numpy in
// float64. The reference is written from the stated rules of the measurements, not from the
// code under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "TestImages.h"
#include "core/geometry/LineSegment.h"
#include "measure/Measure2Angles.h"
#include "measure/MeasureAngle.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureEvansIdx.h"
#include "measure/MeasureProduct.h"
#include "measure/MeasureVertebral.h"
#include "support/TestSupport.h"

namespace {

// Reads one case per line, twelve coordinates, two spacings, the rate and the split, and prints
// eleven numbers in the order of kColumns. repr writes a float64 so that it reads back unchanged.
// The tolerance applies to the squared length, so anything shorter than 0.001 counts as 0. In
// length a single zero spacing means that both axes are taken in pixels. tdiv cuts towards zero as
// C++ does, where Python's // rounds down: -7 by 2 is -3, not -4.
const char* const kReference = R"PY(import sys
import numpy as np

TOLERANCE = 1e-6  # segments shorter than this (squared) have no length

def length(x1, y1, x2, y2, sx, sy):
    dx, dy = np.float64(x2 - x1), np.float64(y2 - y1)
    if sx != 0 and sy != 0:
        dx, dy = dx * sx, dy * sy
    squared = dx * dx + dy * dy
    return np.float64(0) if squared < TOLERANCE else np.sqrt(squared)

def spacing(sx, sy):
    return (sx, sy) if sx != 0 and sy != 0 else (0.0, 0.0)

def foot(line, p):
    # The foot of the perpendicular from p on the infinite line; None without a line. Plain
    # float64 steps, so that no fused multiply-add changes a last bit before rounding.
    x1, y1, x2, y2 = (np.float64(v) for v in line)
    dx, dy = x2 - x1, y2 - y1
    squared = dx * dx + dy * dy
    if squared < np.finfo(np.float64).tiny:
        return None
    t = -((y1 - p[1]) * dy + (x1 - p[0]) * dx) / squared
    return np.array([t * dx + x1, t * dy + y1])

def parallel(s1, s2, sx, sy, rate, split):
    if not abs(sx * sy) >= np.finfo(np.float64).eps:
        sx = sy = 1.0
    m1 = np.array([(s1[0] + s1[2]) * 0.5, (s1[1] + s1[3]) * 0.5])
    m2 = np.array([(s2[0] + s2[2]) * 0.5, (s2[1] + s2[3]) * 0.5])
    f1, f2 = foot(s2, m1), foot(s1, m2)
    if f1 is None or f2 is None:
        return np.nan
    d1 = np.hypot((f1[0] - m1[0]) * sx, (f1[1] - m1[1]) * sy)
    d2 = np.hypot((f2[0] - m2[0]) * sx, (f2[1] - m2[1]) * sy)
    return (d1 / rate + d2 / rate) * 0.5 / (split + 1)

def direction(s):
    return np.degrees(np.arctan2(s[3] - s[1], s[2] - s[0]))

def valid(s):
    return s[0] != s[2] or s[1] != s[3]

def directed(s1, s2):
    # From the first segment's direction to the second's, within [0, 360).
    if not valid(s1) or not valid(s2):
        return 0.0
    return (direction(s2) - direction(s1)) % 360.0

def acute(s1, s2):
    # The arc cosine of the normalised dot product, folded into [0, 90]; the orientation of
    # either line only turns the sign of the cosine.
    if not valid(s1) or not valid(s2):
        return 0.0
    ux, uy = np.float64(s1[2] - s1[0]), np.float64(s1[3] - s1[1])
    vx, vy = np.float64(s2[2] - s2[0]), np.float64(s2[3] - s2[1])
    c = (ux * vx + uy * vy) / (np.sqrt(ux * ux + uy * uy) * np.sqrt(vx * vx + vy * vy))
    if not -1 <= c <= 1:
        return 0.0
    a = np.degrees(np.arccos(abs(c)))
    return 180.0 - a if a > 90 else a

def tdiv(a, b):  # integer division towards zero
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q

def round_half_away(v):
    return int(np.trunc(v + 0.5)) if v >= 0 else int(np.trunc(v - 0.5))

def box(cx, cy, w, h):  # the axis' size centred on a point, the odd pixel at the far side
    left, top = cx - tdiv(w, 2), cy - tdiv(h, 2)
    return (left, top, left + w, cy + h - tdiv(h, 2))

def centre(s):
    return (s[2] + tdiv(s[0] - s[2], 2), s[3] + tdiv(s[1] - s[3], 2))

def perpendicular_between(s, o):
    if length(*s, 0, 0) == 0 or length(*o, 0, 0) == 0:
        return (0, 0, 0, 0)
    m, mo = np.array(centre(s), dtype=np.float64), np.array(centre(o), dtype=np.float64)
    f = foot(s, mo)
    start = (m + f) / 2
    end = foot(o, start)
    return tuple(round_half_away(v) for v in (start[0], start[1], end[0], end[1]))

def width_across(axis, s, sx, sy, rate):
    w, h = axis[0] - axis[2], axis[1] - axis[3]
    a, b = box(s[0], s[1], w, h), box(s[2], s[3], w, h)
    return length(*perpendicular_between(a, b), sx, sy) / rate

for line in sys.stdin:
    v = line.split()
    c = [int(t) for t in v[:12]]
    sx, sy, rate, split = float(v[12]), float(v[13]), float(v[14]), int(v[15])
    s1, s2, axis = c[0:4], c[4:8], c[8:12]
    qx, qy = spacing(sx, sy)
    l1, l2 = length(*s1, qx, qy), length(*s2, qx, qy)
    poly = sum(length(*c[2 * i:2 * i + 4], qx, qy) for i in range(5)) / rate / (split + 1)
    outer = width_across(axis, s2, qx, qy, rate) if valid(s2) else 0.0
    row = [l1 / rate / (split + 1), poly, parallel(s1, s2, sx, sy, rate, split), directed(s1, s2),
           acute(s1, s2), max(l1, l2) / rate, min(l1, l2) / rate, max(l1, l2) * min(l1, l2) / rate / rate,
           width_across(axis, s1, qx, qy, rate), outer, l1 / rate]
    print(' '.join(repr(float(x)) for x in row))
)PY";

// The order ties three places together: the script's row, the push_back calls of the test and
// these names. Their number also tells how many values are read back for each case, so a new
// column has to be added in all three.
const char* const kColumns[] = {"line",        "polyline",    "parallel",        "directed angle",
                                "acute angle", "long axis",   "short axis",      "product",
                                "Evans inner", "Evans outer", "vertebral height"};

// Absolute below 1 and relative above: at a reference of 200 the difference may be 2e-7. NaN
// agrees with NaN alone; a NaN of ours against a number makes the comparison false and so counts
// as a disagreement.
bool agrees(double ours, double reference) {
    if (std::isnan(reference))
        return std::isnan(ours);
    return std::fabs(ours - reference) <= 1e-9 * std::max(1.0, std::fabs(reference));
}

} // namespace

TEST(MeasureGeometryAgainstNumpy, GeneratedSegmentsSpacingsRatesAndSplits) {
    // The fixed seed repeats the same cases on each run with one standard library. The
    // distribution may draw other numbers with another, which does no harm as both sides get the
    // same input.
    std::mt19937 random(1729);
    const auto coordinate = [&] { return std::uniform_int_distribution<int>(-400, 400)(random); };
    // Two pairs have a single zero, where the lengths must fall back to pixels, and one is
    // strongly uneven, so that swapping the axes shows.
    const struct {
        double sx, sy;
    } spacings[] = {{0.5, 0.5}, {0.3125, 0.7}, {0, 0.5}, {0.7, 0}, {0, 0}, {1.25, 0.04}};
    const double rates[] = {1, 0.5, 2.5, 1.3};
    std::ostringstream input;
    // 17 significant digits carry a double through text without loss, so the script computes with
    // the very spacings and rates used here.
    input.precision(17);
    std::vector<std::vector<double>> ours;
    for (int i = 0; i < 1000; ++i) {
        int c[12];
        for (int& v : c)
            v = coordinate();
        // Gives the second segment the vector of the first and so makes the two parallel.
        if (i % 50 == 0) // parallel and degenerate pairs among them
            c[6] = c[4] + (c[2] - c[0]), c[7] = c[5] + (c[3] - c[1]);
        // Runs after the step above and wins at i = 0, the one index where both apply: the second
        // segment shrinks to a point, which brings in the cases without a direction or a
        // perpendicular.
        if (i % 97 == 0)
            c[6] = c[4], c[7] = c[5];
        // Spacing changes fastest, then rate, then split, so 72 cases in a row meet each
        // combination. For i = 100: 100 % 6 = 4, (100 / 6) % 4 = 0 and (100 / 24) % 3 = 1, that is
        // no spacing, rate 1 and split 1.
        const auto& sp = spacings[i % 6];
        const double rate = rates[(i / 6) % 4];
        const int split = (i / 24) % 3;
        for (int v : c)
            input << v << ' ';
        input << sp.sx << ' ' << sp.sy << ' ' << rate << ' ' << split << '\n';

        const auto image = measuretest::imageWithSpacing(sp.sx, sp.sy);
        const LineSegment s1(c[0], c[1], c[2], c[3]);
        const LineSegment s2(c[4], c[5], c[6], c[7]);
        const LineSegment axis(c[8], c[9], c[10], c[11]);
        std::vector<double> row;
        MeasureDistance d;
        d.measureLine(*image, s1, rate, split);
        row.push_back(d.getValue());
        std::vector<platform::gfx::Point> points;
        for (int k = 0; k < 6; ++k)
            points.push_back({c[2 * k], c[2 * k + 1]});
        d.measurePolyline(*image, points, rate, split);
        row.push_back(d.getValue());
        // False comes when there is no perpendicular, as with a segment of no length; NaN then
        // matches the script's answer for that case.
        row.push_back(d.measureParallel(*image, s1, s2, rate, split) ? d.getValue() : std::nan(""));
        Measure2Angles two;
        two.measureAngle(s1, s2, false, 0);
        // A full turn reported as 360 is the script's 0, whose remainder stays below 360.
        row.push_back(two.getAngle(0) == 360 ? 0 : two.getAngle(0));
        MeasureAngle angle;
        angle.measure(s1, s2, false);
        row.push_back(angle.getAngle());
        MeasureProduct product;
        product.measure(*image, s1, s2, rate, false);
        row.push_back(product.getLongAxis());
        row.push_back(product.getShortAxis());
        row.push_back(product.getProduct());
        MeasureEvansIdx evans;
        evans.measure(*image, axis, s1, s2, rate);
        row.push_back(evans.getInnerWidth());
        row.push_back(evans.getOuterWidth());
        MeasureVertebral vertebral;
        vertebral.measure(*image, s1, s2, axis, rate);
        row.push_back(vertebral.getAnterior());
        ours.push_back(row);
    }
    const kytest::RunResult result = kytest::runPython(kReference, input.str());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream answers(result.out);
    int disagreements = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        for (std::size_t k = 0; k < std::size(kColumns); ++k) {
            std::string token;
            // Output that ends early stops the test here; stod on an empty token would throw.
            ASSERT_TRUE(answers >> token) << "row " << i;
            const double reference = std::stod(token);
            // The counter goes up for each disagreement but the first 20 alone are printed, so a
            // broken rule does not flood the log with up to 11000 messages.
            if (!agrees(ours[i][k], reference) && ++disagreements <= 20)
                ADD_FAILURE() << kColumns[k] << " of row " << i << ": ours " << ours[i][k] << ", numpy "
                              << reference;
        }
    }
    EXPECT_EQ(disagreements, 0);
}
