/*
 * Holds an ellipse as two axis segments and derives the outline, bounding box, handles and
 * measured product from them. A drag combines the stored axes with the drag segment in
 * getAxisInEffect, and testing, measuring and drawing use that result. The grabbed axis is named
 * by the part number in the handle code. With Shift held, drag also stores each step and moves the
 * drag start, so the turn builds up from move to move. Rounding to whole pixels disturbs the right
 * angle, which makePerpendicular restores from the longer axis after a change of an axis end.
 */
#include "annot/AntEllipse.h"

#include <algorithm>
#include <cmath>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureProduct.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;
using geometry::truncateToInt;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kAntEllipseNumberDisplayMode = 4;
constexpr int kEllipseText = '(';
/// An axis shorter than this many image pixels ends creation with 0.
constexpr double kMinAxis = 4;
/// A view axis this short or shorter leaves the outline out.
constexpr double kMinViewAxis = 4;
/// While Shift turns an axis, a mouse this close to the axis's far end keeps the axis.
constexpr double kMinTurnAxis = 8;

// Brings an angle into the range above -π up to and including π: 3π/2 becomes -π/2, and -π becomes
// π. It steps by full turns, so it suits angles only a few turns out.
double normalizeRadians(double a) {
    while (a > kPi)
        a -= 2 * kPi;
    while (a <= -kPi)
        a += 2 * kPi;
    return a;
}

/// The centre of an axis by its own rule: (a + b) × 0.5 + 0.5 rounded, one past the midpoint for
/// an even non-negative sum (drag pivots and the corner turn).
gfx::Point axisCentre(const LineSegment& s) {
    return {roundToInt((double(s.x1) + s.x2) * 0.5 + 0.5), roundToInt((double(s.y1) + s.y2) * 0.5 + 0.5)};
}

/// The rounded true midpoint: what an axis end slides about and the other axis is centred on,
/// so that a drag that does not move leaves the ellipse where it is.
gfx::Point trueMiddle(const LineSegment& s) {
    return {roundToInt((double(s.x1) + s.x2) * 0.5), roundToInt((double(s.y1) + s.y2) * 0.5)};
}

// Angle from the first end to the second. The ends are widened to double before subtracting, so
// far-apart coordinates cannot overflow an int.
double direction(const LineSegment& s) {
    return std::atan2(double(s.y2) - s.y1, double(s.x2) - s.x1);
}

LineSegment antEllipseRounded(double x1, double y1, double x2, double y2) {
    return {roundToInt(x1), roundToInt(y1), roundToInt(x2), roundToInt(y2)};
}

bool shiftHeld() {
    return platform::desktop::keyState().shiftHeld();
}

} // namespace

AntEllipse::AntEllipse() = default;
AntEllipse::~AntEllipse() = default;

void AntEllipse::copy(const AntEllipse& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_firstAxis = source.m_firstAxis;
    m_secondAxis = source.m_secondAxis;
    if (dx != 0 || dy != 0) {
        const gfx::Point d = toStoredPoint(dx, dy);
        m_firstAxis.offsetBy(d);
        m_secondAxis.offsetBy(d);
    }
    // Needed after the shift too, and it overwrites m_dragAngle and m_otherAxisLength as working
    // values.
    makePerpendicular();
}

void AntEllipse::setAxes(const LineSegment& first, const LineSegment& second) {
    m_firstAxis = first;
    m_secondAxis = second;
    // The second axis supplies the object's centre here, as it does after creation, dragging and
    // mirroring.
    setCenter(m_secondAxis.getCenter());
}

// Axis geometry.

int AntEllipse::longerAxis() const {
    // Equal lengths choose the second axis.
    return m_firstAxis.getLength() > m_secondAxis.getLength() ? 0 : 1;
}

// Only the longer axis is measured, since rounding its ends to pixels distorts its direction
// least. The other is placed a quarter turn away: with the first axis longer at 0, index 1 gives
// π/2; with the second longer at π/2, index 0 gives 0.
double AntEllipse::getAxisAngle(int index) const {
    const int longer = longerAxis();
    double a = direction(axis(longer));
    if (index != longer)
        a += index == 1 ? kPi / 2 : -kPi / 2;
    return normalizeRadians(a);
}

// Builds the axis across m_dragAngle with length m_otherAxisLength, so both must be set
// beforehand. For angle 0, length 20 and centre (50, 50) the ends are (50, 60) and (50, 40).
LineSegment AntEllipse::perpendicularAxis(gfx::Point centre) const {
    const double phi = normalizeRadians(m_dragAngle + kPi / 2);
    const double h = m_otherAxisLength / 2;
    return antEllipseRounded(centre.x + h * std::cos(phi), centre.y + h * std::sin(phi),
                             centre.x - h * std::cos(phi), centre.y - h * std::sin(phi));
}

// Changes an axis's length but not its direction: both ends move symmetrically about the middle,
// and the mouse's offset across the axis is ignored. With angle 0, middle (50, 50) and the mouse
// at (80, 57), dragging the second end gives (20, 50) to (80, 50).
LineSegment AntEllipse::slideAxisEnd(const LineSegment& axisIn, double angle, gfx::Point point,
                                     int code) const {
    const gfx::Point c = trueMiddle(axisIn);
    double t = 0, u = 0;
    // The mouse coordinate along the steeper component is taken as it is and the other derived
    // from it. The divisor is then the larger of sine and cosine, at least about 0.7, so vertical
    // and horizontal axes both work.
    if (std::fabs(std::sin(angle)) > std::fabs(std::cos(angle))) {
        u = double(point.y) - c.y;
        t = std::cos(angle) * u / std::sin(angle);
    } else {
        t = double(point.x) - c.x;
        u = std::sin(angle) * t / std::cos(angle);
    }
    // The end being held must come out on the mouse's side, or the two ends would swap during the
    // drag.
    if (code == handle::kFirstEnd)
        return antEllipseRounded(c.x + t, c.y + u, c.x - t, c.y - u);
    return antEllipseRounded(c.x - t, c.y - u, c.x + t, c.y + u);
}

// Leaves the longer axis untouched and replaces the other by one of equal length, up to rounding,
// crossing it at its middle. Length and angle are taken before the assignment, because the new
// axis is computed from them.
void AntEllipse::makePerpendicular() {
    const int longer = longerAxis();
    m_otherAxisLength = axis(1 - longer).getLength();
    m_dragAngle = getAxisAngle(longer);
    axis(1 - longer) = perpendicularAxis(trueMiddle(axis(longer)));
}

// One point per degree. Centre and direction come from the first axis alone; the second
// contributes just its length, so a slight skew between them does not show. With half axes 30 and
// 10 and direction 0, step 90 lies 10 below the centre in y.
std::vector<gfx::Point> AntEllipse::outlinePoints(const LineSegment& first, const LineSegment& second) {
    const double a = first.getLength() / 2, b = second.getLength() / 2, theta = direction(first);
    const double cx = (double(first.x1) + first.x2) / 2, cy = (double(first.y1) + first.y2) / 2;
    const double ct = std::cos(theta), st = std::sin(theta);
    std::vector<gfx::Point> points;
    points.reserve(360);
    for (int t = 0; t < 360; ++t) {
        const double r = t * kPi / 180, ca = a * std::cos(r), sb = b * std::sin(r);
        points.push_back({truncateToInt(cx + ct * ca - st * sb), truncateToInt(cy + st * ca + ct * sb)});
    }
    return points;
}

gfx::Rect AntEllipse::getBounds(const LineSegment& first, const LineSegment& second) const {
    // A cache of one entry, keyed by both axes. Hit tests and handle drawing ask for the same box
    // again and again, and each miss costs 360 points.
    if (m_boundsKnown && first == m_boundsFirst && second == m_boundsSecond)
        return m_bounds;
    const std::vector<gfx::Point> points = outlinePoints(first, second);
    // Starts from a real outline point; starting from zeros would pull the origin into the box.
    gfx::Rect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const gfx::Point& p : points) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    m_boundsFirst = first;
    m_boundsSecond = second;
    m_bounds = box;
    m_boundsKnown = true;
    return box;
}

// Returns one axis as the current drag would leave it, without storing anything. Outside a drag of
// a known kind it is the stored axis.
LineSegment AntEllipse::getAxisInEffect(int index) const {
    // The grabbed axis. A part other than 1 counts as the first axis.
    const int g = static_cast<int>(handlePart(m_dragKind)) == 1 ? 1 : 0;
    const int kind = handleKind(m_dragKind);
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    LineSegment s = axis(index);
    switch (kind) {
    case handle::kBody:
        s.offset(current.x - start.x, current.y - start.y);
        return s;
    case handle::kFirstEnd:
    case handle::kSecondEnd: {
        // Without Shift only the grabbed axis changes, and only in length.
        if (!shiftHeld())
            return index == g ? slideAxisEnd(s, getAxisAngle(g), current, kind) : s;
        // With Shift the axes turn together, so the other one is rebuilt across the angle that
        // drag has accumulated, keeping its length from the start of the drag.
        if (index != g)
            return perpendicularAxis(m_rotationCenter);
        // The sum of the ends is twice the middle, so subtracting the mouse position mirrors it
        // through the middle. Ends (20, 50) and (80, 50) give (100, 100); a mouse at (70, 80) puts
        // the far end at (30, 20). The sums use 64 bits and are clamped to the int range.
        const gfx::Point r{geometry::clampToInt(std::int64_t{s.x1} + s.x2),
                           geometry::clampToInt(std::int64_t{s.y1} + s.y2)};
        const gfx::Point far{geometry::clampToInt(std::int64_t{r.x} - current.x),
                             geometry::clampToInt(std::int64_t{r.y} - current.y)};
        // Too close to the far end to give a meaningful axis: keep it.
        if (LineSegment(current, far).getLength() < kMinTurnAxis)
            return s;
        return kind == handle::kFirstEnd ? LineSegment(current, far) : LineSegment(far, current);
    }
    case handle::kCornerX1Y1:
    case handle::kCornerX1Y2:
    case handle::kCornerX2Y1:
    case handle::kCornerX2Y2: {
        // Each axis turns about its own centre by the angle the mouse has swept around it since
        // the drag began.
        const gfx::Point c = axisCentre(s);
        s.rotateAboutCenter(LineSegment(c, current).getAngle() - LineSegment(c, start).getAngle());
        return s;
    }
    default:
        return s;
    }
}

// Persistence.

void AntEllipse::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setPoint(section, "START1", m_firstAxis.firstEnd());
    ini.setPoint(section, "END1", m_firstAxis.secondEnd());
    ini.setPoint(section, "START2", m_secondAxis.firstEnd());
    ini.setPoint(section, "END2", m_secondAxis.secondEnd());
}

bool AntEllipse::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section))
        return false;
    // The axes are taken as read, with no squaring up here; a missing key gives (0, 0).
    m_firstAxis = LineSegment(ini.getPoint(section, "START1", {0, 0}), ini.getPoint(section, "END1", {0, 0}));
    m_secondAxis =
        LineSegment(ini.getPoint(section, "START2", {0, 0}), ini.getPoint(section, "END2", {0, 0}));
    return true;
}

void AntEllipse::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    stream.writeXmlPoint("start1", m_firstAxis.firstEnd());
    stream.writeXmlPoint("end1", m_firstAxis.secondEnd());
    stream.writeXmlPoint("start2", m_secondAxis.firstEnd());
    stream.writeXmlPoint("end2", m_secondAxis.secondEnd());
}

void AntEllipse::writeGraphic(SFElementSet& set) const {
    // The outline is added only once both axis lines have been accepted.
    if (!addLineGraphic(set, m_firstAxis) || !addLineGraphic(set, m_secondAxis))
        return;
    addPolylineGraphic(set, outlinePoints(m_firstAxis, m_secondAxis), true);
}

// Creation and dragging.

void AntEllipse::beginCreate(ImageInfo*, gfx::Point point, int, int) {
    // The first axis starts with no length; dragCreate then moves its second end.
    m_firstAxis = LineSegment(point, point);
    m_secondAxis = m_firstAxis.perpendicularAt(m_firstAxis.getCenter());
}

void AntEllipse::dragCreate(ImageInfo*, gfx::Point point, int) {
    m_firstAxis.x2 = point.x;
    m_firstAxis.y2 = point.y;
    // Rebuilt from the first axis on each move, so the drag alone determines both axes until
    // makePerpendicular runs.
    m_secondAxis = m_firstAxis.perpendicularAt(m_firstAxis.getCenter());
    clearResultText();
}

int AntEllipse::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    // The limit applies in image pixels: at a rate of 2, an axis drawn 6 long measures 3 and is
    // rejected, while one of 8 measures 4 and passes.
    if (LineSegment(divideByRate(m_firstAxis.asRect())).getLength() < kMinAxis)
        return 0;
    makePerpendicular();
    setCenter(m_secondAxis.getCenter());
    clearResultText();
    return 2;
}

bool AntEllipse::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    const double rate = getDisplayRate(image);
    // Both axes go to the display rate before the base class starts the drag, since they will be
    // combined with mouse positions.
    m_firstAxis.scale(rate);
    m_secondAxis.scale(rate);
    if (!AntObject::beginDrag(image, point, handleCode))
        return false;
    const int g = handlePart(handleCode) == 1 ? 1 : 0;
    // Starting values for a turn with Shift. They are taken even if Shift is up, because it may be
    // pressed in the middle of the drag.
    m_dragAngle = getAxisAngle(g);
    m_otherAxisLength = axis(1 - g).getLength();
    m_rotationCenter = axisCentre(axis(g));
    return true;
}

void AntEllipse::drag(ImageInfo*, gfx::Point point) {
    m_dragSegment.x2 = point.x;
    m_dragSegment.y2 = point.y;
    const int kind = handleKind(m_dragKind);
    // Body and corner drags need only the new position; getAxisInEffect works from the start and
    // current points.
    if (kind != handle::kFirstEnd && kind != handle::kSecondEnd)
        return;
    if (shiftHeld()) {
        const gfx::Point start = m_dragSegment.firstEnd();
        const double ax = double(start.x) - m_rotationCenter.x, ay = double(start.y) - m_rotationCenter.y;
        const double bx = double(point.x) - m_rotationCenter.x, by = double(point.y) - m_rotationCenter.y;
        // Adds the signed angle from the last start to the mouse, as atan2 of cross and dot
        // product. Going from (10, 0) to (0, 10) about the centre gives atan2(100, 0) = π/2.
        m_dragAngle = normalizeRadians(m_dragAngle + std::atan2(ax * by - ay * bx, ax * bx + ay * by));
        // Both axes are worked out before either is stored, because getAxisInEffect reads the
        // stored ones.
        const LineSegment first = getAxisInEffect(0), second = getAxisInEffect(1);
        m_firstAxis = first;
        m_secondAxis = second;
        // This step is now in m_dragAngle, so the next move must count from here or the same turn
        // would be added again.
        setDragStart(point);
    }
    clearResultText();
}

bool AntEllipse::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    const int kind = handleKind(m_dragKind);
    const LineSegment first = getAxisInEffect(0), second = getAxisInEffect(1);
    // The range test relies on the four corner kinds having consecutive values between these two.
    if (kind == handle::kBody || (kind >= handle::kCornerX1Y1 && kind <= handle::kCornerX2Y2)) {
        m_firstAxis = first;
        m_secondAxis = second;
    } else if (kind == handle::kFirstEnd || kind == handle::kSecondEnd) {
        m_firstAxis = first;
        m_secondAxis = second;
        clearResultText();
        // The slid or turned ends were rounded, so the right angle and the common middle are
        // restored before the centre is taken.
        makePerpendicular();
    }
    setCenter(m_secondAxis.getCenter());
    clearResultText();
    return AntObject::endDrag(image, point);
}

// Transforms.

bool AntEllipse::transform(double angle, double dx, double dy) {
    // The shift comes first, so the pivot below is the centre of the moved first axis. The turn is
    // the difference from the current degree, which setDegree may replace only afterwards.
    const gfx::Point d = moveCenter(toStoredVector(dx, dy));
    m_firstAxis.offsetBy(d);
    m_secondAxis.offsetBy(d);
    rotateSegments({&m_firstAxis, &m_secondAxis}, m_firstAxis.getCenter(),
                   turnFromDegree(angle, getDegree()));
    setDegree(angle);
    clearResultText();
    return true;
}

void AntEllipse::mirror(int width) {
    // The width is brought to the scale of the stored points before x is reflected; y stays.
    const int w = roundToInt(getScaleRate() * width);
    for (LineSegment* s : {&m_firstAxis, &m_secondAxis}) {
        s->x1 = geometry::reflect(w, s->x1);
        s->x2 = geometry::reflect(w, s->x2);
    }
    setCenter(m_secondAxis.getCenter());
    clearResultText();
    AntObject::mirror(width);
}

// Tests.

int AntEllipse::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    // Tries the axis ends, then the axes, then the corners of the box, and last the base class.
    // The ends lie on their axes, so testing the axes first would hide them. A result of 2 or 3 is
    // an end and 1 the line between.
    const LineSegment first = getAxisInEffect(0), second = getAxisInEffect(1);
    const int onFirst = first.hitTest(point, kHitTolerance), onSecond = second.hitTest(point, kHitTolerance);
    if (onFirst == 2)
        return handle::kFirstEnd;
    if (onFirst == 3)
        return handle::kSecondEnd;
    // Part 1 marks the second axis, which is how a later drag knows which one to change.
    if (onSecond == 2)
        return makeHandleCode(handle::kFirstEnd, 1);
    if (onSecond == 3)
        return makeHandleCode(handle::kSecondEnd, 1);
    if (onFirst == 1)
        return handle::kBody;
    if (onSecond == 1)
        return makeHandleCode(handle::kBody, 1);
    if (const int corner = hitTestCorners(getBounds(first, second), point))
        return corner;
    return AntObject::hitTest(image, point, extra, -1);
}

bool AntEllipse::isInside(const gfx::Rect& area) const {
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    // The four axis ends stand for the ellipse; the outline between them is not tested.
    for (int i = 0; i < 2; ++i) {
        const LineSegment s = getAxisInEffect(i);
        if (!isInsidePolygon(s.firstEnd(), polygon) || !isInsidePolygon(s.secondEnd(), polygon))
            return false;
    }
    return true;
}

// Measurement and drawing.

void AntEllipse::clearResultText() {
    AntObject::clearResultText();
    if (m_result)
        m_result->invalidate();
}

MeasureResult* AntEllipse::getMeasureResult(ImageInfo* image, int) {
    // Measures only when no valid result is held. Without an image the object is still returned,
    // but unmeasured.
    if (m_result && m_result->isValid())
        return m_result.get();
    if (!m_result)
        m_result = std::make_unique<MeasureProduct>();
    // Uses the axes in effect, so the product can follow an end while it is dragged.
    if (image)
        m_result->measure(*image, getAxisInEffect(0), getAxisInEffect(1), getScaleRate(), true);
    return m_result.get();
}

void AntEllipse::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int) {
    // Counted on each draw, whatever the display mode, so numbering stays in step with the other
    // objects sharing the formatter.
    if (formatter)
        ++formatter->labelNumber;
    const int w = getLineWidth(image);
    int angle = 0;
    gfx::Point centre;
    const LineSegment first = getAxisInEffect(0), second = getAxisInEffect(1);
    const LineSegment v1(rectToView(first.asRect(), image, angle, centre));
    const LineSegment v2(rectToView(second.asRect(), image, angle, centre));
    for (const LineSegment& v : {v1, v2})
        drawLine(antiAlias, dc, v, false, m_color, w, m_drawType, getContrastColor(), 0, angle, centre);
    if (v1.getLength() > kMinViewAxis && v2.getLength() > kMinViewAxis) {
        // The ends alternate between the axes, which puts them in order around the outline.
        const DcPoint ends[4] = {v1.firstEnd(), v2.firstEnd(), v1.secondEnd(), v2.secondEnd()};
        drawFourPointEllipse(antiAlias, dc, ends, handles, m_color, w, m_drawType, getContrastColor(), 0,
                             angle, centre);
    }
    if (handles) {
        const gfx::Rect b = getBounds(first, second);
        PointList corners = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
        // The corners get their own angle and centre, because the label code below still needs
        // those of the axes.
        int cornerAngle = 0;
        gfx::Point cornerCentre;
        pointsToView(corners, image, cornerAngle, cornerCentre);
        drawHandles(dc, corners, cornerAngle, cornerCentre);
    }
    const std::string modality = image ? image->getAttribute(ImageAttribute::Modality) : std::string();
    // In number mode both axes carry the same number and the measured text is left out.
    if (formatter && formatter->getDisplayMode(modality, getTypeName()) == kAntEllipseNumberDisplayMode) {
        drawNumberForLine(dc, image, v1, formatter->labelNumber, angle, centre);
        drawNumberForLine(dc, image, v2, formatter->labelNumber, angle, centre);
    } else {
        drawResultForLine(dc, image, resultMode, formatter, first, handles, true, kEllipseText);
    }
}
