// The angle kinds and the vertebral heights: every value against numpy, one table per kind;
// the arcs and guide lines on a recording Dc; creation, label clicks, drags and mirrors.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "annot/AntLine.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "annotclin/AntAngle2l.h"
#include "annotclin/AntAngle3p.h"
#include "annotclin/AntAngleAA.h"
#include "annotclin/AntAngleCE.h"
#include "annotclin/AntFTA.h"
#include "annotclin/AntVertebral.h"
#include "core/settings/IniFileManager.h"
#include "measure/Measure2Angles.h"
#include "measure/MeasureAngle.h"
#include "measure/MeasureFTA.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureVertebral.h"
#include "platform/gfx/Paint.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace AntAngleTest {

namespace gfx = platform::gfx;

/// One case a line: a kind, then numbers; prints the expected values of the case.
const char* const kReference = R"PY(import sys
import numpy as np

def unit(x1, y1, x2, y2):
    v = np.array([x2 - x1, y2 - y1], dtype=np.float64)
    return v / np.linalg.norm(v)

def between(u, v):
    # the acute angle between two lines, degrees
    return np.degrees(np.arctan2(abs(u[0] * v[1] - u[1] * v[0]), abs(u @ v)))

def turn(u, v):
    # from u to v, clockwise on screen (y down), 0..360
    return np.degrees(np.arctan2(u[0] * v[1] - u[1] * v[0], u @ v)) % 360

def mid(x1, y1, x2, y2):
    return np.array([(x1 + x2) / 2, (y1 + y2) / 2])

for line in sys.stdin:
    k, *v = line.split()
    v = [float(t) for t in v]
    if k == 'two':
        a = between(unit(*v[0:4]), unit(*v[4:8]))
        print(repr(180 - a if v[8] else a))
    elif k == 'three':
        p, q, r = np.array(v[0:2]), np.array(v[2:4]), np.array(v[4:6])
        u, w = p - q, r - q
        print(repr(np.degrees(np.arccos(np.clip(u @ w / np.linalg.norm(u) / np.linalg.norm(w), -1, 1)))))
    elif k == 'ce':
        b1, b2, c = np.array(v[0:2]), np.array(v[2:4]), np.array(v[4:6])
        e, f = (b2, b1) if np.linalg.norm(b1 - c) > np.linalg.norm(b2 - c) else (b1, b2)
        print(repr(90 - between(f - e, c - e)))
    elif k == 'aa':
        ref, left, right = v[0:4], v[4:8], v[8:12]
        lr = unit(*ref) if ref[2] >= ref[0] else -unit(*ref)
        down = lambda s: unit(*s) if s[3] >= s[1] else -unit(*s)
        print(repr(turn(lr, down(left))), repr(turn(down(right), -lr)))
    elif k == 'fta':
        w, h, left = v[0], v[1], v[18]
        m = [mid(*v[2 + 4 * i:6 + 4 * i]) for i in range(4)]
        def crossing(a, b, y):
            return a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1])
        A = np.array([[m[1][1] - m[0][1], m[0][0] - m[1][0]], [m[3][1] - m[2][1], m[2][0] - m[3][0]]])
        rhs = np.array([A[0] @ m[0], A[1] @ m[2]])
        x = np.trunc(np.linalg.solve(A, rhs) + 0.5)
        p = np.array([np.trunc(crossing(m[0], m[1], 0) + 0.5), 0])
        q = np.array([np.trunc(crossing(m[2], m[3], h) + 0.5), h])
        u, s = p - x, q - x
        ang = np.degrees(np.arctan2(u[0] * s[1] - u[1] * s[0], u @ s))
        print(repr(360 - ang if left else ang), *[repr(t) for t in (*x, *p, *q)])
    elif k == 'len':
        x1, y1, x2, y2, sx, sy, rate = v
        d = np.array([x2 - x1, y2 - y1], dtype=np.float64)
        if sx != 0 and sy != 0:
            d = d * np.array([sx, sy])
        print(repr(np.linalg.norm(d) / rate))
)PY";

// Runs the script once with the cases on its standard input and returns one row of numbers for
// each line it prints. The check on the exit code can't be a fatal one in a function that returns
// a value, so a failed run comes back as too few rows; callers must compare the row count with
// their own before they index.
std::vector<std::vector<double>> reference(const std::string& cases) {
    const kytest::RunResult r = kytest::runPython(kReference, cases);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::vector<double>> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream values(line);
        out.emplace_back();
        for (double v = 0; values >> v;) {
            out.back().push_back(v);
        }
    }
    return out;
}

// Puts a blank before each value, so that the text can follow a kind's name or other numbers
// directly. With 17 significant digits a double survives the way through text unchanged, which the
// tolerance of 1e-9 in the comparisons relies on.
std::string numbers(std::initializer_list<double> values) {
    std::ostringstream out;
    out.precision(17);
    for (double v : values) {
        out << ' ' << v;
    }
    return out.str();
}

// Writes each line as x1 y1 x2 y2, the order in which the script slices its input, with a leading
// blank as in numbers().
std::string segments(std::initializer_list<LineSegment> lines) {
    std::ostringstream out;
    for (const LineSegment& s : lines) {
        out << ' ' << s.x1 << ' ' << s.y1 << ' ' << s.x2 << ' ' << s.y2;
    }
    return out.str();
}

// A square image at zoom 1, unturned. One size then serves as the width for mirror() and as the
// height where an axis meets the lower edge.
std::unique_ptr<ImageInfo> imageOf(int size = 1000, bool mirrored = false) {
    return annottest::imageAt(1.0, 1.0, 0, mirrored, size, size);
}

// Reads the angle from whichever result class the kind returns. An invalid femorotibial result, a
// null one or one of another class gives -1, which lies outside the range of the angles compared
// here and so fails the check instead of passing for a small angle.
double angleOf(AntObject& ant, ImageInfo* image) {
    MeasureResult* r = ant.getMeasureResult(image, 0);
    if (auto* a = dynamic_cast<MeasureAngle*>(r)) {
        return a->getAngle();
    }
    if (auto* f = dynamic_cast<MeasureFTA*>(r)) {
        return f->isValid() ? f->getAngle() : -1;
    }
    return -1;
}

/// The arcs a draw stroked: start and sweep in degrees, clockwise on screen.
struct Arc {
    double start, sweep;
};
// Collects arcs from stroked paths and skips their other elements, so guide lines and the measured
// lines don't disturb the count. The start is brought into 0 to 360, for example -90 to 270, while
// the sweep stays as drawn because its sign is part of what the tests check.
std::vector<Arc> arcsOf(const kytest::RecordingDc& dc) {
    std::vector<Arc> arcs;
    for (const auto& call : dc.callsOf("strokePath")) {
        for (const auto& e : call.path.elements()) {
            if (e.kind == gfx::Path::Element::Kind::Arc) {
                arcs.push_back({std::fmod(e.startAngle + 360, 360), e.sweepAngle});
            }
        }
    }
    return arcs;
}

// Values against numpy.

TEST(AntAngleNumpy, TwoLineAndCobbAngles) {
    auto image = imageOf();
    // The second line of the first case runs 164 across and 115 up, and atan(115 / 164) is 35.04
    // degrees. The obtuse flag turns a value a into 180 - a, and swapping the ends of both lines
    // must not change it.
    const struct {
        LineSegment first, second;
        bool obtuse, cobb;
    } cases[] = {
        {{100, 500, 500, 500}, {300, 500, 464, 385}, false, false}, // 35 degrees
        {{100, 500, 500, 500}, {300, 500, 464, 385}, true, false},
        {{500, 500, 100, 500}, {464, 385, 300, 500}, false, false}, // drawn the other way
        {{200, 300, 400, 300}, {200, 600, 400, 673}, false, true},  // end plates at 20 degrees
        {{200, 300, 400, 300}, {200, 600, 400, 673}, true, true},
        {{123, 40, 870, 610}, {90, 700, 640, 21}, false, false},
    };
    // Inputs and results are gathered in the same order and sent in a single Python run; row i of
    // the reference then belongs to result i.
    std::string input;
    std::vector<double> ours;
    for (const auto& c : cases) {
        // The Cobb kind derives from the two-line kind, so one pointer type serves both. It
        // measures between perpendiculars, and turning both lines by 90 degrees keeps the angle
        // between them, which is why the script's "two" formula fits both.
        std::unique_ptr<AntAngle2l> angle =
            c.cobb ? std::make_unique<AntAngleCobb>() : std::make_unique<AntAngle2l>();
        angle->setSegments(c.first, c.second, 1);
        angle->setObtuse(c.obtuse);
        ours.push_back(angleOf(*angle, image.get()));
        input += "two" + segments({c.first, c.second}) + numbers({double(c.obtuse)}) + "\n";
    }
    const auto expected = reference(input);
    ASSERT_EQ(expected.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_NEAR(ours[i], expected[i].at(0), 1e-9) << i;
    }
    // Values worked out by hand guard against the same mistake in the script and in the class. The
    // end plates give atan(73 / 200), about 20.05 degrees, and 159.95 with the obtuse flag.
    EXPECT_NEAR(ours[0], 35, 0.1);
    EXPECT_NEAR(ours[3], 20, 0.1);
    EXPECT_NEAR(ours[4], 160, 0.1);
}

TEST(AntAngleNumpy, ThreePointAndCentreEdgeAngles) {
    auto image = imageOf();
    // A right angle, then legs on opposite sides of the vertex (180) and on the same side (0),
    // where rounding could push a cosine out of the range of acos, and last a general position.
    const struct {
        gfx::Point first, vertex, last;
    } three[] = {{{0, 0}, {100, 0}, {100, 100}},
                 {{0, 0}, {100, 0}, {200, 0}},
                 {{0, 0}, {100, 0}, {50, 0}},
                 {{17, 430}, {250, 120}, {610, 395}}};
    std::string input;
    std::vector<double> ours;
    for (const auto& c : three) {
        AntAngle3p angle;
        angle.setPoints(c.first, c.vertex, c.last, 1);
        ours.push_back(angleOf(angle, image.get()));
        input += "three" +
                 numbers({double(c.first.x), double(c.first.y), double(c.vertex.x), double(c.vertex.y),
                          double(c.last.x), double(c.last.y)}) +
                 "\n";
    }
    const struct {
        LineSegment baseline;
        gfx::Point edge;
    } ce[] = {{{100, 200, 300, 200}, {120, 150}},
              {{300, 200, 100, 200}, {120, 150}}, // swapped ends
              {{100, 200, 300, 200}, {100, 120}}, // straight above E
              {{100, 200, 300, 200}, {200, 90}},  // equally far from both ends
              {{140, 520, 820, 480}, {260, 380}}};
    // These results go behind the four three-point ones, so the centre-edge cases have the indices
    // 4 to 8 below.
    for (const auto& c : ce) {
        AntAngleCE angle;
        angle.setGeometry(c.baseline, c.edge, 1);
        ours.push_back(angleOf(angle, image.get()));
        input += "ce" + segments({c.baseline}) + numbers({double(c.edge.x), double(c.edge.y)}) + "\n";
    }
    const auto expected = reference(input);
    ASSERT_EQ(expected.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_NEAR(ours[i], expected[i].at(0), 1e-9) << i;
    }
    EXPECT_NEAR(ours[0], 90, 1e-9);
    EXPECT_NEAR(ours[1], 180, 1e-9);
    EXPECT_NEAR(ours[2], 0, 1e-9);
    // The edge point lies 20 beside and 50 above the nearer end E at (100, 200), and the angle is
    // taken from the perpendicular to the baseline: atan(20 / 50) is 21.8 degrees.
    EXPECT_NEAR(ours[4], 21.8, 0.05);
    // Exact equality is meant: the centre is found by distance, so the stored order of the ends
    // must not show even in the last digit.
    EXPECT_EQ(ours[4], ours[5]);
    EXPECT_EQ(ours[6], 0);
    // A tie takes the first end as the centre.
    AntAngleCE tie;
    tie.setGeometry({100, 200, 300, 200}, {200, 90}, 1);
    gfx::Point e, f;
    // The edge point (200, 90) is 100 across and 110 down from both ends, so the distances are
    // equal and the stored order decides.
    tie.getEnds(e, f);
    EXPECT_EQ(e, gfx::Point(100, 200));
}

TEST(AntAngleNumpy, AcetabularAngles) {
    auto image = imageOf();
    // Lines may be drawn in either direction. The script first orients the reference to the right
    // and the sides downwards, and the second and third cases check that the class does the
    // equivalent.
    const struct {
        LineSegment reference, left, right;
    } cases[] = {
        {{100, 300, 500, 300}, {120, 200, 200, 230}, {480, 200, 400, 230}},
        {{100, 300, 500, 300}, {200, 230, 120, 200}, {400, 230, 480, 200}}, // sides drawn upwards
        {{500, 300, 100, 300}, {120, 200, 200, 230}, {480, 200, 400, 230}}, // reference drawn leftwards
        {{90, 340, 520, 310}, {100, 180, 230, 260}, {500, 150, 380, 260}},
    };
    std::string input;
    std::vector<std::pair<double, double>> ours;
    for (const auto& c : cases) {
        AntAngleAA angle;
        angle.setLines(c.reference, c.left, c.right, 1);
        auto* r = dynamic_cast<Measure2Angles*>(angle.getMeasureResult(image.get(), 0));
        ASSERT_NE(r, nullptr);
        ours.emplace_back(r->getAngle(0), r->getAngle(1));
        input += "aa" + segments({c.reference, c.left, c.right}) + "\n";
    }
    const auto expected = reference(input);
    ASSERT_EQ(expected.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_NEAR(ours[i].first, expected[i].at(0), 1e-9) << i;
        EXPECT_NEAR(ours[i].second, expected[i].at(1), 1e-9) << i;
    }
    // The left line falls 30 over 80, and atan(30 / 80) is 20.556 degrees; the right line is its
    // mirror image, so both angles agree.
    EXPECT_NEAR(ours[0].first, 20.556, 0.01);
    EXPECT_NEAR(ours[0].second, 20.556, 0.01);
    EXPECT_EQ(ours[1], ours[0]);
}

TEST(AntAngleNumpy, FemorotibialAngles) {
    auto image = imageOf(1000);
    /// Lines across the shafts whose midpoints are the given points.
    const auto across = [](int x, int y) { return LineSegment(x - 40, y, x + 40, y); };
    const struct {
        gfx::Point femur[2], tibia[2];
        bool left;
    } cases[] = {
        {{{200, 100}, {200, 300}}, {{200, 500}, {220, 700}}, false},
        {{{200, 100}, {200, 300}}, {{200, 500}, {220, 700}}, true},
        {{{500, 100}, {500, 400}}, {{500, 600}, {600, 900}}, false}, // tibia turned by about 18 degrees
        {{{500, 100}, {500, 400}}, {{500, 600}, {600, 900}}, true},
        {{{480, 80}, {430, 390}}, {{410, 560}, {460, 930}}, false},
    };
    std::string input;
    struct Ours {
        double angle;
        gfx::Point x, p, q;
    };
    std::vector<Ours> ours;
    for (const auto& c : cases) {
        AntFTA fta;
        const LineSegment lines[4] = {across(c.femur[0].x, c.femur[0].y), across(c.femur[1].x, c.femur[1].y),
                                      across(c.tibia[0].x, c.tibia[0].y), across(c.tibia[1].x, c.tibia[1].y)};
        fta.setLines(lines, 1);
        fta.setLeft(c.left);
        Ours o{};
        // X is the crossing of the axes, P the point of the femoral axis on the top edge and Q
        // that of the tibial axis on the bottom edge. The outputs are used below without further
        // checks, so a case without a crossing has to stop here.
        ASSERT_TRUE(fta.computeAngle(image.get(), o.angle, o.x, o.p, o.q));
        // The stored result and the direct computation must agree, as the comparison with the
        // script uses the latter.
        EXPECT_NEAR(angleOf(fta, image.get()), o.angle, 1e-9);
        ours.push_back(o);
        // The two leading numbers are the image's width and height; the script needs the height to
        // find Q. The side flag comes last, after the 16 coordinates.
        input += "fta 1000 1000" + segments({lines[0], lines[1], lines[2], lines[3]}) +
                 numbers({double(c.left)}) + "\n";
    }
    const auto expected = reference(input);
    ASSERT_EQ(expected.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const auto& e = expected[i];
        // The row holds the angle and then X, P and Q as pairs. The script rounds the points
        // before it measures, so they are whole numbers and the casts to int lose nothing.
        ASSERT_EQ(e.size(), 7u);
        EXPECT_NEAR(ours[i].angle, e[0], 1e-9) << i;
        EXPECT_EQ(ours[i].x, gfx::Point(int(e[1]), int(e[2]))) << i;
        EXPECT_EQ(ours[i].p, gfx::Point(int(e[3]), int(e[4]))) << i;
        EXPECT_EQ(ours[i].q, gfx::Point(int(e[5]), int(e[6]))) << i;
    }
    // The tibial axis moves 20 to the right over 200 down. From X at (200, 500) it reaches the
    // lower edge 500 further down and 50 to the right, at (250, 1000). It leans by atan(50 / 500),
    // 5.71 degrees, which gives 180 - 5.71 for a right leg and 180 + 5.71 for a left one.
    EXPECT_EQ(ours[0].x, gfx::Point(200, 500));
    EXPECT_EQ(ours[0].p, gfx::Point(200, 0));
    EXPECT_EQ(ours[0].q, gfx::Point(250, 1000));
    EXPECT_NEAR(ours[0].angle, 174.29, 0.005);
    EXPECT_NEAR(ours[1].angle, 185.71, 0.005);
    // A vertical femur and a tibia turned by t read 180 − t and 180 + t.
    const double t = std::atan2(100.0, 300.0) * 180 / 3.141592653589793;
    // The tolerance is wide because the angle is taken from rounded points. Q lies at x = 633.33
    // and is rounded to 633, so the lean is atan(133 / 400), 18.39 degrees, instead of the 18.43
    // of t.
    EXPECT_NEAR(ours[2].angle, 180 - t, 0.1);
    EXPECT_NEAR(ours[3].angle, 180 + t, 0.1);
}

TEST(AntAngleNumpy, VertebralHeights) {
    // The pixel spacing counts when both values are nonzero; in the last case the zero in x leaves
    // the lengths in pixels. The first line measures 12 by 90 pixels, so spacings of 0.5 and 0.25
    // give 6 by 22.5, a length of 23.29, and the rate of 2.5 divides that to 9.31.
    const struct {
        double sx, sy, rate;
    } cases[] = {{0, 0, 1}, {0.5, 0.25, 1}, {0.5, 0.25, 2.5}, {0, 0.3, 1.5}};
    const LineSegment lines[3] = {{100, 100, 112, 190}, {150, 120, 149, 170}, {200, 95, 214, 197}};
    std::string input;
    std::vector<double> ours;
    for (const auto& c : cases) {
        // A magnification other than 1 makes the helper set up the attribute header, which the
        // spacings need. It goes back to exactly 1 below, so that it has no part in the lengths.
        auto image = annottest::imageAt(1.0, 1.001, 0, false, 1000, 1000);
        image->getAttributeHeader()->pixelSpacingX = c.sx;
        image->getAttributeHeader()->pixelSpacingY = c.sy;
        image->getAttributeHeader()->magnification = 1.0;
        AntVertebral vertebral;
        vertebral.setLines(lines[0], lines[1], lines[2], c.rate);
        auto* r = dynamic_cast<MeasureVertebral*>(vertebral.getMeasureResult(image.get(), 0));
        ASSERT_NE(r, nullptr);
        // Anterior, central and posterior follow the order of the lines, so each case adds three
        // results to match its three input rows.
        ours.insert(ours.end(), {r->getAnterior(), r->getCentral(), r->getPosterior()});
        for (const LineSegment& s : lines) {
            input += "len" + segments({s}) + numbers({c.sx, c.sy, c.rate}) + "\n";
        }
    }
    const auto expected = reference(input);
    ASSERT_EQ(expected.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // The tolerance grows with the length, since the lengths differ in size from case to case.
        EXPECT_NEAR(ours[i], expected[i].at(0), 1e-9 * expected[i].at(0)) << i;
    }
}

TEST(AntFTA, AxesWithoutACrossingInsideTheImageGiveNoValue) {
    auto image = imageOf(1000);
    const struct {
        LineSegment lines[4];
    } cases[] = {
        // On one straight line, parallel, nearly parallel (the crossing far beyond any int),
        // and crossing outside the image.
        {{{160, 100, 240, 100}, {160, 300, 240, 300}, {160, 500, 240, 500}, {160, 700, 240, 700}}},
        {{{160, 100, 240, 100}, {160, 300, 240, 300}, {260, 500, 340, 500}, {260, 700, 340, 700}}},
        {{{-1000000040, 0, -999999960, 0},
          {999999960, 1, 1000000040, 1},
          {-1000000040, 10, -999999960, 10},
          {999999960, 10, 1000000040, 11}}},
        {{{160, 100, 240, 100}, {160, 300, 240, 300}, {260, 500, 340, 500}, {262, 700, 342, 700}}},
    };
    // In the third case the axes differ so little in slope that they cross more than
    // 10,000,000,000 pixels away, so the range has to be tested before a conversion to int. In the
    // last one the tibial axis moves 2 across over 200 down and meets x = 200 at y = -9500, far
    // above the image.
    for (const auto& c : cases) {
        AntFTA fta;
        fta.setLines(c.lines, 1);
        double angle = 0;
        gfx::Point x, p, q;
        EXPECT_FALSE(fta.computeAngle(image.get(), angle, x, p, q));
        // The result object exists even without an angle; users have to ask isValid() before they
        // read it.
        EXPECT_FALSE(fta.getMeasureResult(image.get(), 0)->isValid());
        kytest::RecordingDc dc;
        fta.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
        EXPECT_TRUE(arcsOf(dc).empty());
        EXPECT_TRUE(fta.getResultRect().isEmpty()) << "no label";
    }
    // An axis parallel to an image edge gives no crossing with that edge, not a division by 0.
    const LineSegment chord =
        AntFTA::clipLineToRect({160, 100, 240, 100}, {160, 300, 240, 300}, {0, 0, 1000, 1000});
    EXPECT_EQ(chord, LineSegment(200, 0, 200, 1000));
    EXPECT_EQ(AntFTA::clipLineToRect({0, 100, 80, 100}, {40, 60, 40, 140}, {0, 0, 1000, 1000}), LineSegment())
        << "the midpoints coincide: no line";
}

// Arcs and guide lines.

TEST(AntAngleDrawing, ArcsSpanTheAcuteOrTheObtuseAngleAndTurnWithTheMirror) {
    // The arc starts on the first arm extended backwards through X, at 180 degrees. The acute one
    // runs 60 to the second arm's extension at 240, the obtuse one 120 back to the second arm
    // itself at 60. A mirror takes an angle a to 180 - a, so 180 becomes 0 and the sweep changes
    // its sign.
    const struct {
        bool acute, mirrored;
        double start, sweep;
    } cases[] = {
        {true, false, 180, 60}, {false, false, 180, -120}, {true, true, 0, -60}, {false, true, 0, 120}};
    for (const auto& c : cases) {
        auto image = imageOf(1000, c.mirrored);
        AntAngle2l owner;
        kytest::RecordingDc dc;
        // Arms at 0 and 60 degrees clockwise on screen from X.
        const gfx::Point x{500, 500};
        AntAngle2l::drawAngleArc(owner, false, &dc, image.get(), 1, LineSegment(x, {600, 500}),
                                 LineSegment(x, {550, 587}), x, c.acute);
        const auto arcs = arcsOf(dc);
        ASSERT_EQ(arcs.size(), 1u);
        // The second arm lies at 60.1 degrees; the mirror moves the box by half a pixel.
        EXPECT_NEAR(arcs[0].start, c.start, 1) << c.acute << c.mirrored;
        EXPECT_NEAR(arcs[0].sweep, c.sweep, 1) << c.acute << c.mirrored;
    }
}

TEST(AntAngleDrawing, TwoLineArcsGuideLinesAndTheLabelPlace) {
    auto image = imageOf(1000);
    const struct {
        LineSegment first, second;
        bool obtuse;
        std::size_t arcs;
        std::vector<LineSegment> guides;
        gfx::Point anchor;
    } cases[] = {
        // Nearly parallel lines crossing at (500, 500): no arc under one unit, one when obtuse.
        {{0, 500, 1000, 500}, {0, 499, 1000, 501}, false, 0, {}, {500, 500}},
        {{0, 500, 1000, 500}, {0, 499, 1000, 501}, true, 1, {}, {500, 500}},
        // Meeting inside both lines: an end 59 beyond X needs no piece, one 58 beyond gets 2.
        {{100, 500, 359, 500}, {300, 300, 300, 558}, false, 1, {{300, 558, 300, 560}}, {300, 500}},
        // Meeting beyond the first line: a piece to its near end and one 60 beyond X.
        {{100, 500, 200, 500},
         {300, 300, 300, 700},
         false,
         1,
         {{300, 500, 200, 500}, {300, 500, 360, 500}},
         {300, 500}},
        // Parallel lines: nothing but the label at the first line's midpoint.
        {{100, 500, 300, 500}, {100, 600, 300, 600}, false, 0, {}, {200, 500}},
    };
    // The first two cases cross at atan(2 / 1000), about 0.11 degrees. That is too small for an
    // arc, while its supplement of 179.89 gets one. The label is anchored at the crossing where
    // there is one and at the first line's midpoint otherwise.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        AntAngle2l angle;
        angle.setSegments(c.first, c.second, 1);
        angle.setObtuse(c.obtuse);
        kytest::RecordingDc dc;
        angle.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
        EXPECT_EQ(arcsOf(dc).size(), c.arcs) << i;
        EXPECT_EQ(angle.getGuideLines(), c.guides) << i;
        EXPECT_EQ(angle.getResultAnchor(), c.anchor) << i;
    }
}

TEST(AntAngleDrawing, CobbPerpendicularsMeetAndCarryTheirGuides) {
    auto image = imageOf(1000);
    AntAngleCobb cobb;
    cobb.setSegments({200, 300, 400, 300}, {400, 600, 600, 527}, 1);
    gfx::Point x;
    // The rectangle is the image. The second perpendicular starts at about (500, 563) and moves
    // 200 to the left over some 548 upwards, so the meeting point lies near (300, 16), just
    // inside.
    ASSERT_TRUE(cobb.getIntersection(x, cobb.getSegment(0), cobb.getSegment(1), {0, 0, 1000, 1000}));
    // The perpendicular at (300, 300) is upright; the other leans by 20 degrees.
    EXPECT_EQ(x.x, 300);
    EXPECT_NEAR(angleOf(cobb, image.get()), 20.06, 0.01);
    kytest::RecordingDc dc;
    cobb.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    ASSERT_EQ(arcsOf(dc).size(), 1u);
    // The direction isn't at issue here, so the sign of the sweep is dropped.
    EXPECT_NEAR(std::fabs(arcsOf(dc)[0].sweep), 20, 0.5);
    ASSERT_EQ(cobb.getGuideLines().size(), 2u);
    for (const LineSegment& piece : cobb.getGuideLines()) {
        // From a line's midpoint to 60 beyond the meeting point.
        EXPECT_NEAR(LineSegment(piece.secondEnd(), x).getLength(), 60, 1.5);
    }
}

TEST(AntAngleDrawing, AcetabularArcsFollowTheirTableWithTies) {
    const struct {
        LineSegment reference, side;
        bool obtuse, mirrored;
        double start, sweep;
    } cases[] = {
        // From the reference line's left end to the side line's upper end, clockwise.
        {{100, 300, 500, 300}, {120, 200, 200, 230}, false, false, 180, 20.5},
        // Obtuse: to the side line's lower end, counter-clockwise.
        {{100, 300, 500, 300}, {120, 200, 200, 230}, true, false, 180, -159.5},
        // An upright reference ties in x: its second end is the smaller.
        {{500, 100, 500, 700}, {300, 200, 700, 400}, false, false, 90, 116.6},
        {{100, 300, 500, 300}, {120, 200, 200, 230}, false, true, 0, -20.5},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        auto image = imageOf(1000, c.mirrored);
        AntAngleAA angle;
        // The reference line stands in for the right side line, as the cases concern the first
        // angle alone; exactly one arc is expected below.
        angle.setLines(c.reference, c.side, c.reference, 1);
        if (c.obtuse) {
            // The label click is the way to the obtuse angle.
            kytest::RecordingDc first;
            // The click needs a place, and the label's rectangle is known once the label has been
            // drawn. A recorder of its own keeps this draw's arc out of the count below.
            angle.draw(false, &first, image.get(), nullptr, 0, false, 0, 1);
            const gfx::Rect label = angle.getLabelRect(0);
            ASSERT_FALSE(label.isEmpty());
            LineSegment leader;
            ASSERT_TRUE(angle.hitResultText(
                image.get(), {(label.left + label.right) / 2, (label.top + label.bottom) / 2}));
            ASSERT_TRUE(angle.isObtuse(0));
        }
        kytest::RecordingDc dc;
        angle.draw(false, &dc, image.get(), nullptr, 0, false, 0, 1);
        const auto arcs = arcsOf(dc);
        ASSERT_EQ(arcs.size(), 1u) << i;
        // In the upright case the reference's second end lies straight below the crossing at (500,
        // 300), at 90 degrees. The side line's upper end lies 200 left and 100 up, at 206.6, which
        // leaves a sweep of 116.6.
        EXPECT_NEAR(arcs[0].start, c.start, 0.5) << i;
        EXPECT_NEAR(arcs[0].sweep, c.sweep, 0.5) << i;
    }
}

TEST(AntAngleDrawing, TheFemorotibialArcTurnsWithTheSide) {
    auto image = imageOf(1000);
    const LineSegment lines[4] = {
        {160, 100, 240, 100}, {160, 300, 240, 300}, {160, 500, 240, 500}, {180, 700, 260, 700}};
    for (bool left : {false, true}) {
        AntFTA fta;
        fta.setLines(lines, 1);
        fta.setLeft(left);
        kytest::RecordingDc dc;
        fta.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
        const auto arcs = arcsOf(dc);
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_NEAR(arcs[0].start, 270, 0.5) << "towards P at the image top";
        // Both arcs end at the tibial axis, which points to 84.29 degrees: 270 + 174.29 is 444.29,
        // one full turn more, and 270 - 185.71 is 84.29. The side decides which way round the arc
        // goes, so the sweep's size equals the angle shown.
        EXPECT_NEAR(arcs[0].sweep, left ? -185.71 : 174.29, 0.5);
        EXPECT_EQ(fta.getCenterInt(), gfx::Point(200, 500));
    }
}

TEST(AntAngleDrawing, CentreEdgeArcAndThreePointArc) {
    auto image = imageOf(1000);
    const struct {
        gfx::Point edge;
        std::size_t arcs;
    } ce[] = {{{120, 150}, 1}, {{100, 120}, 0}};
    for (const auto& c : ce) {
        AntAngleCE angle;
        angle.setGeometry({100, 200, 300, 200}, c.edge, 1);
        kytest::RecordingDc dc;
        angle.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
        const auto arcs = arcsOf(dc);
        ASSERT_EQ(arcs.size(), c.arcs);
        if (c.arcs) {
            EXPECT_NEAR(std::fabs(arcs[0].sweep), 21.8, 0.5);
        }
        EXPECT_EQ(angle.getResultAnchor(), gfx::Point(100, 200)) << "the label at E";
    }
    const struct {
        gfx::Point first, vertex, last;
        bool mirrored;
        // An angle of 0 draws no arc and one of 180 draws a half circle. Which way the arc runs
        // depends on the mirror, so its size alone is compared with the measured angle.
        std::size_t arcs;
    } three[] = {{{0, 0}, {100, 0}, {100, 100}, false, 1},
                 {{0, 0}, {100, 0}, {100, 100}, true, 1},
                 {{0, 0}, {100, 0}, {50, 0}, false, 0},
                 {{0, 0}, {100, 0}, {200, 0}, false, 1}};
    for (const auto& c : three) {
        auto shown = imageOf(1000, c.mirrored);
        AntAngle3p angle;
        angle.setPoints(c.first, c.vertex, c.last, 1);
        kytest::RecordingDc dc;
        angle.draw(false, &dc, shown.get(), nullptr, 0, false, 0, -1);
        const auto arcs = arcsOf(dc);
        ASSERT_EQ(arcs.size(), c.arcs);
        if (c.arcs) {
            EXPECT_NEAR(std::fabs(arcs[0].sweep), angleOf(angle, shown.get()), 0.5);
        }
    }
}

// Creation and editing.

TEST(AntAngleEditing, TwoLineCreationLabelClickAndDefaults) {
    auto image = imageOf(1000);
    AntAngle2l angle;
    // Creation goes step by step, one line for each press and release. The step's end returns 1
    // when another step follows, 2 when the object is complete and 0 when it is to be thrown away.
    // The first line is made without a drag in between: the release point alone sets its end.
    angle.beginCreate(image.get(), {100, 500}, 0, 0);
    ASSERT_EQ(angle.endCreateStep(image.get(), {500, 500}, 0), 1);
    angle.beginCreate(image.get(), {300, 500}, 0, 1);
    angle.dragCreate(image.get(), {464, 385}, 1);
    ASSERT_EQ(angle.endCreateStep(image.get(), {464, 385}, 1), 2);
    EXPECT_NEAR(angleOf(angle, image.get()), 35.04, 0.01);
    kytest::RecordingDc dc;
    angle.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    const gfx::Rect label = angle.getResultRect();
    const gfx::Point onLabel{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
    // A click on the label switches between a and 180 - a, here 35.04 and 144.96. The second click
    // uses the same point again, so the label redrawn with the other value must still cover it.
    ASSERT_TRUE(angle.hitResultText(image.get(), onLabel));
    EXPECT_NEAR(angleOf(angle, image.get()), 144.96, 0.01);
    angle.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    ASSERT_TRUE(angle.hitResultText(image.get(), onLabel));
    EXPECT_NEAR(angleOf(angle, image.get()), 35.04, 0.01);

    // A second line released where it started discards the object.
    AntAngle2l discarded;
    discarded.beginCreate(image.get(), {100, 500}, 0, 0);
    ASSERT_EQ(discarded.endCreateStep(image.get(), {500, 500}, 0), 1);
    discarded.beginCreate(image.get(), {300, 300}, 0, 1);
    EXPECT_EQ(discarded.endCreateStep(image.get(), {300, 300}, 1), 0);
}

TEST(AntAngleEditing, MissingObtuseKeysTakeTheGlobalDefaultBothWays) {
    // Both defaults are tried, because with one alone a kind that ignored the setting and had that
    // value built in would pass.
    for (bool fallback : {false, true}) {
        Measure2Angles::setDefaultObtuse(fallback);
        IniFileManager ini;
        ini.setString("ANT:1", "TYPE", "angle_2line");
        // The section has no obtuse key of any kind. The same section also serves the acetabular
        // kind further down, which reads its two flags under other names.
        ini.setString("ANT:1", "START1", "0,0");
        AntAngle2l two;
        ASSERT_TRUE(two.loadIni(ini, "ANT:1"));
        EXPECT_EQ(two.isObtuse(), fallback);
        AntAngleAA aa;
        ASSERT_TRUE(aa.loadIni(ini, "ANT:1"));
        EXPECT_EQ(aa.isObtuse(0), fallback);
        EXPECT_EQ(aa.isObtuse(1), fallback);
        // The stored flag is the opposite of the default and is loaded into the same object, so
        // neither the default nor the value from the earlier load can pass for it.
        ini.setString("ANT:1", "OBTUSE", fallback ? "false" : "true");
        ASSERT_TRUE(two.loadIni(ini, "ANT:1"));
        EXPECT_EQ(two.isObtuse(), !fallback) << "a stored flag wins";
    }
    // The default is shared by all objects in the process; tests that run later count on acute
    // angles.
    Measure2Angles::setDefaultObtuse(false);
}

TEST(AntAngleEditing, AcetabularLabelsSwitchTheirOwnAngleAndMirrorSwapsTheSides) {
    auto image = imageOf(1000);
    AntAngleAA angle;
    const LineSegment left{120, 200, 200, 230}, right{480, 200, 400, 230};
    angle.setLines({100, 300, 500, 300}, left, right, 1);
    kytest::RecordingDc dc;
    angle.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    const gfx::Rect first = angle.getLabelRect(0);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(angle.getLabelRect(1).isEmpty());
    const gfx::Point onFirst{(first.left + first.right) / 2, (first.top + first.bottom) / 2};
    EXPECT_EQ(angle.hitTest(image.get(), onFirst, 0, -1), AntAngleAA::kFirstLabel);
    // The click switches the angle whose label was hit and leaves the other as it was: 180 -
    // 20.556 against 20.556.
    ASSERT_TRUE(angle.hitResultText(image.get(), onFirst));
    auto* r = dynamic_cast<Measure2Angles*>(angle.getMeasureResult(image.get(), 0));
    EXPECT_NEAR(r->getAngle(0), 180 - 20.556, 0.01);
    EXPECT_NEAR(r->getAngle(1), 20.556, 0.01);

    // Move the second label, then mirror: the sides change places, flags and offsets stay.
    angle.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    // The rectangle is fetched after a new draw, since the click has changed a text. The hit code
    // then names the label for the drag, whose distance of 30 and 40 becomes the label's offset.
    const gfx::Rect second = angle.getLabelRect(1);
    const gfx::Point onSecond{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
    ASSERT_EQ(angle.hitTest(image.get(), onSecond, 0, -1), AntAngleAA::kSecondLabel);
    ASSERT_TRUE(angle.beginDrag(image.get(), onSecond, AntAngleAA::kSecondLabel));
    ASSERT_TRUE(angle.endDrag(image.get(), {onSecond.x + 30, onSecond.y + 40}));
    EXPECT_EQ(angle.getResultPoint(1), gfx::Point(30, 40));
    EXPECT_EQ(angle.getResultPoint(0), gfx::Point(0, 0));
    // Mirroring takes x to 1000 - x, so the right line's 480 and 400 become 520 and 600, now on
    // the left. The lines trade slots to keep slot 1 for the left side, while flags and label
    // offsets belong to the slot and don't move with the lines.
    angle.mirror(1000);
    EXPECT_EQ(angle.getSegment(1), LineSegment(520, 200, 600, 230)) << "the former right line";
    EXPECT_EQ(angle.getSegment(2), LineSegment(880, 200, 800, 230)) << "the former left line";
    EXPECT_TRUE(angle.isObtuse(0));
    EXPECT_FALSE(angle.isObtuse(1));
    EXPECT_EQ(angle.getResultPoint(1), gfx::Point(30, 40));
}

TEST(AntAngleEditing, ThreePointCreationAndVertexDrag) {
    auto image = imageOf(1000);
    // The result is 2 for three distinct points and 0 as soon as a point repeats an earlier one,
    // be it the first or the vertex.
    const struct {
        gfx::Point points[3];
        int result;
    } cases[] = {{{{0, 0}, {100, 0}, {100, 100}}, 2},
                 {{{0, 0}, {0, 0}, {100, 100}}, 0},
                 {{{0, 0}, {100, 0}, {0, 0}}, 0},
                 {{{0, 0}, {100, 0}, {100, 0}}, 0}};
    for (const auto& c : cases) {
        AntAngle3p angle;
        int result = 1;
        // A point is set by a press and a release at the same place, which for the line-based
        // kinds would discard the object. The loop ends early on 0, so no step follows a discarded
        // object.
        for (int step = 0; step < 3 && result == 1; ++step) {
            angle.beginCreate(image.get(), c.points[step], 0, step);
            result = angle.endCreateStep(image.get(), c.points[step], step);
        }
        EXPECT_EQ(result, c.result);
    }
    AntAngle3p angle;
    angle.setPoints({0, 0}, {100, 0}, {100, 100}, 1);
    // Two pixels off the vertex still hits it; the code returned is the one that beginDrag takes
    // for the vertex.
    ASSERT_EQ(angle.hitTest(image.get(), {102, 1}, 0, -1), 0x10006);
    ASSERT_TRUE(angle.beginDrag(image.get(), {100, 0}, 0x10006));
    angle.drag(image.get(), {200, 0});
    // Measured before the release: the value has to follow the drag. From (200, 0) one leg runs
    // straight left and the other 100 left and 100 down, which is 45 degrees.
    EXPECT_NEAR(angleOf(angle, image.get()), 45, 1e-9) << "live";
    ASSERT_TRUE(angle.endDrag(image.get(), {200, 0}));
    EXPECT_EQ(angle.getPoint(1), gfx::Point(200, 0));
    // A leg's body moves the whole figure.
    ASSERT_EQ(angle.hitTest(image.get(), {100, 0}, 0, -1), 1);
    ASSERT_TRUE(angle.beginDrag(image.get(), {100, 0}, 1));
    ASSERT_TRUE(angle.endDrag(image.get(), {110, 10}));
    EXPECT_EQ(angle.getPoint(0), gfx::Point(10, 10));
    EXPECT_EQ(angle.getPoint(2), gfx::Point(110, 110));
}

TEST(AntAngleEditing, FemorotibialCreationShowsTheAxesInTurnAndMirrorSwitchesTheSide) {
    auto image = imageOf(1000);
    AntFTA fta;
    const LineSegment lines[4] = {
        {160, 100, 240, 100}, {160, 300, 240, 300}, {160, 500, 240, 500}, {180, 700, 260, 700}};
    for (int step = 0; step < 4; ++step) {
        fta.beginCreate(image.get(), lines[step].firstEnd(), 0, step);
        // The tibial axis needs the midpoints of the third and fourth lines, so it stays empty at
        // the start of every step. The femoral axis appears with the second line.
        EXPECT_EQ(fta.getSegment(AntFTA::kTibialAxis, image.get()), LineSegment()) << step;
        ASSERT_EQ(fta.endCreateStep(image.get(), lines[step].secondEnd(), step), step < 3 ? 1 : 2);
        const bool femoral = step >= 1;
        EXPECT_EQ(fta.getSegment(AntFTA::kFemoralAxis, image.get()).isValid(), femoral) << step;
    }
    // The axis through (200, 500) and (220, 700) is extended to the image's edges: 50 to the left
    // at the top and 30 further right at the bottom.
    EXPECT_EQ(fta.getSegment(AntFTA::kTibialAxis, image.get()), LineSegment(150, 0, 250, 1000));
    EXPECT_NEAR(angleOf(fta, image.get()), 185.71, 0.005) << "a left leg unless the file says otherwise";
    // The mirrored tibia leans the other way, so the clockwise angle from P to Q becomes 360 -
    // 174.29. Switching the side along with the lines keeps the reading at 185.71; without the
    // switch it would jump to 174.29.
    fta.mirror(1000);
    EXPECT_FALSE(fta.isLeft());
    EXPECT_NEAR(angleOf(fta, image.get()), 185.71, 0.005) << "the mirrored left leg reads as a right leg";

    AntFTA discarded;
    for (int step = 0; step < 3; ++step) {
        discarded.beginCreate(image.get(), lines[step].firstEnd(), 0, step);
        ASSERT_EQ(discarded.endCreateStep(image.get(), lines[step].secondEnd(), step), 1);
    }
    // The fourth line has no length. It discards the whole figure although three good lines are
    // already there.
    discarded.beginCreate(image.get(), {400, 700}, 0, 3);
    EXPECT_EQ(discarded.endCreateStep(image.get(), {400, 700}, 3), 0);
}

TEST(AntVertebral, TagsCarryTheRunningNumberAndTheFigureDoesNotTurn) {
    auto image = imageOf(1000);
    AntVertebral vertebral;
    vertebral.setLines({100, 100, 100, 160}, {150, 100, 150, 150}, {200, 100, 200, 162}, 1);
    MeasureLabelFormatter formatter;
    // The formatter counts from 0 and the tags from 1, so 2 is shown as 3.
    formatter.labelNumber = 2;
    kytest::RecordingDc dc;
    vertebral.draw(false, &dc, image.get(), &formatter, 0, false, 0, -1);
    std::vector<std::string> texts;
    for (const auto& call : dc.calls) {
        if (!call.text.empty()) {
            texts.push_back(call.text);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"A3", "C3", "P3"}));
    // Without a formatter the lines are untagged; a line without length is not drawn.
    vertebral.setLines({100, 100, 100, 160}, {150, 120, 150, 120}, {200, 100, 200, 162}, 1);
    kytest::RecordingDc plain;
    vertebral.draw(false, &plain, image.get(), nullptr, 0, false, 0, -1);
    for (const auto& call : plain.calls) {
        EXPECT_TRUE(call.text.empty());
    }
    auto* r = dynamic_cast<MeasureVertebral*>(vertebral.getMeasureResult(image.get(), 0));
    ASSERT_NE(r, nullptr);
    EXPECT_DOUBLE_EQ(r->getAnterior(), 60);
    // A line without length still has its place in the result, with a height of 0, and doesn't
    // make the other two invalid.
    EXPECT_DOUBLE_EQ(r->getCentral(), 0);
    EXPECT_DOUBLE_EQ(r->getPosterior(), 62);
    // The refusal is reported by false and must leave the lines untouched, which the next check
    // confirms.
    EXPECT_FALSE(vertebral.transform(30, 10, 10));
    EXPECT_EQ(vertebral.getSegment(0), LineSegment(100, 100, 100, 160));
    vertebral.mirror(1000);
    EXPECT_EQ(vertebral.getSegment(0), LineSegment(900, 100, 900, 160)) << "A stays the anterior line";
}

TEST(AntVertebral, LinesTurnAndMirrorWithTheImageAsAPlainLineDoes) {
    // The anterior line lies off the image's middle, so a turn moves it.
    const LineSegment anterior(100, 100, 140, 300);
    const struct {
        int rotation;
        bool mirrored;
    } cases[] = {{0, false}, {90, false}, {180, true}, {270, true}, {90, true}};
    for (const auto& c : cases) {
        auto image = annottest::imageAt(1.0, 1.0, c.rotation, c.mirrored, 1000, 1000);
        // The plain line serves as the reference: its recorded end points show where the image's
        // turn and mirror put the segment, so no expected coordinates need to be worked out here.
        AntLine plain;
        plain.setSegment(anterior.firstEnd(), anterior.secondEnd(), 1, 1);
        kytest::RecordingDc reference;
        plain.draw(false, &reference, image.get(), nullptr, 0, false, 0, -1);
        ASSERT_FALSE(reference.callsOf("strokePath").empty());
        const auto shown = kytest::RecordingDc::pointsOf(reference.callsOf("strokePath").front().path);
        ASSERT_EQ(shown.size(), 2u);

        AntVertebral vertebral;
        // The two empty lines have no length and are not drawn, so the anterior line accounts for
        // the one stroke expected.
        vertebral.setLines(anterior, {}, {}, 1);
        kytest::RecordingDc dc;
        vertebral.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
        ASSERT_EQ(dc.callsOf("strokePath").size(), 1u);
        EXPECT_EQ(kytest::RecordingDc::pointsOf(dc.callsOf("strokePath").front().path), shown)
            << c.rotation << (c.mirrored ? " mirrored" : "");

        // Hit tests take whole view pixels. The points are cut to int, which moves them by less
        // than a pixel and within the reach of a handle.
        const gfx::Point first{int(shown[0].x), int(shown[0].y)};
        const gfx::Point middle{int((shown[0].x + shown[1].x) / 2), int((shown[0].y + shown[1].y) / 2)};
        EXPECT_EQ(vertebral.hitTest(image.get(), first, 0, -1), handle::kFirstEnd) << c.rotation;
        EXPECT_EQ(vertebral.hitTest(image.get(), middle, 0, -1), handle::kBody) << c.rotation;
        // The point (120, 200) is the middle of the stored line. Unturned, the line really is
        // there; once turned, a hit would mean that the test ignores the rotation.
        if (c.rotation != 0) {
            EXPECT_EQ(vertebral.hitTest(image.get(), {120, 200}, 0, -1), handle::kNone)
                << "where the upright image had it, " << c.rotation;
        }
    }
}

} // namespace AntAngleTest
