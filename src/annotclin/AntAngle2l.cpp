/*
 * Implements the angle between two drawn lines and its Cobb variant. The measured value comes from
 * the two segments and the obtuse flag, and is invalidated whenever the result text is cleared.
 * Drawing is a separate path: it finds the meeting point, derives the arms of the arc, rebuilds
 * the guide lines and places the label. The Cobb class overrides only the meeting point, arms and
 * guides besides the stored form, so both kinds share the measuring and the drawing sequence.
 */
#include "annotclin/AntAngle2l.h"

#include "annot/AntKindSupport.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/Measure2Angles.h"
#include "measure/MeasureAngle.h"
#include "measure/MeasureLabelFormatter.h"
#include "platform/desktop/Desktop.h"
#include "records/image/ImageAttribute.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot;

namespace {

constexpr const char* kObtuseKey = "OBTUSE";
// The factory's creator for "angle_2line" reads this same key to choose the class, so the two
// spellings must stay equal.
constexpr const char* kAntAngle2lCobbKey = "COBB";
/// How near the meeting point must lie to a line to count as on it.
constexpr double kOnLineTolerance = 1.5;
/// A guide piece shorter than this is not drawn.
constexpr double kShortestGuide = 1;

double distance(gfx::Point a, gfx::Point b) {
    return LineSegment(a, b).getLength();
}

/// 2X − p: the point as far beyond X as p lies before it.
gfx::Point reflect(gfx::Point x, gfx::Point p) {
    // Doubling in 64 bits keeps a large coordinate from overflowing.
    return {geometry::reflect(2 * std::int64_t{x.x}, p.x), geometry::reflect(2 * std::int64_t{x.y}, p.y)};
}

bool positiveSide(std::int64_t d) {
    // A difference of 0 counts as positive, so a point level with the meeting point still has a
    // definite side.
    return d >= 0;
}

/// The arm reversed when, in x or in y, its first end and its midpoint lie on different sides
/// of the meeting point.
LineSegment orientArm(LineSegment arm, gfx::Point x) {
    // After this the first end lies on the same side as the bulk of the arm. With the meeting
    // point at (0, 0), an arm from (-2, 0) to (10, 0) has its midpoint at (4, 0), so its ends are
    // swapped.
    const gfx::Point mid = arm.getCenter();
    const bool splitX = positiveSide(std::int64_t{arm.x1} - x.x) != positiveSide(std::int64_t{mid.x} - x.x);
    const bool splitY = positiveSide(std::int64_t{arm.y1} - x.y) != positiveSide(std::int64_t{mid.y} - x.y);
    if (splitX || splitY) {
        arm.swapEnds();
    }
    return arm;
}

} // namespace

AntAngle2l::AntAngle2l() {
    m_obtuse = Measure2Angles::getDefaultObtuse();
}

AntAngle2l::~AntAngle2l() = default;

void AntAngle2l::copy(const AntSegmentPair& source, double factor, double dx, double dy) {
    AntSegmentPair::copy(source, factor, dx, dy);
    // The base class accepts any segment pair; only another two-line angle, Cobb included, has a
    // flag to hand over. Otherwise the present flag stays.
    if (const auto* angle = dynamic_cast<const AntAngle2l*>(&source)) {
        m_obtuse = angle->m_obtuse;
    }
}

// Stored forms.

void AntAngle2l::saveIni(IniFile& ini, const std::string& section) const {
    AntSegmentPair::saveIni(ini, section);
    ini.setBool(section, kObtuseKey, m_obtuse);
}

bool AntAngle2l::loadIni(IniFile& ini, const std::string& section) {
    if (!AntSegmentPair::loadIni(ini, section)) {
        return false;
    }
    m_obtuse = ini.getBool(section, kObtuseKey, Measure2Angles::getDefaultObtuse());
    return true;
}

void AntAngle2l::writeXml(ZubStream& stream) const {
    AntSegmentPair::writeXml(stream);
    stream.writeXmlBool("obtuse", m_obtuse);
}

// Creation and editing.

void AntAngle2l::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    beginPairCreate(image, point, extra, step);
}

void AntAngle2l::dragCreate(ImageInfo*, gfx::Point point, int step) {
    const int i = stepSegment(step);
    // A step that belongs to no segment is ignored.
    if (i < 0) {
        return;
    }
    m_segments[i] = setConstrainedSegment(m_createStart, point, platform::desktop::keyState().shiftHeld());
    // From the second line on, every mouse move changes the angle, so the old result must go.
    if (step >= 1) {
        clearResultText();
    }
}

int AntAngle2l::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    // The release point is taken into the segment first, because endPairCreate then judges the
    // finished line.
    dragCreate(image, point, step);
    return endPairCreate(step);
}

bool AntAngle2l::hitResultText(ImageInfo* image, gfx::Point point) {
    // The label's rectangle is tested first, so a click there switches the angle and does not
    // reach the base class. The flag feeds the measurement, hence the clearing after the switch.
    if (!m_resultRect.isEmpty() && m_resultRect.contains(point)) {
        m_obtuse = !m_obtuse;
        clearResultText();
        return true;
    }
    return AntSegmentPair::hitResultText(image, point);
}

// Measuring.

void AntAngle2l::clearResultText() {
    AntSegmentPair::clearResultText();
    invalidateResult(m_result);
}

MeasureResult* AntAngle2l::getMeasureResult(ImageInfo* image, int) {
    return measuredResult(m_result, [&](MeasureAngle& result) {
        // The drawn lines are measured for the Cobb kind too: two perpendiculars enclose the same
        // angle as the lines they stand on.
        result.measure(getSegment(0), getSegment(1), m_obtuse);
        result.setModality(image ? image->getAttribute(ImageAttribute::Modality) : std::string());
    });
}

// The meeting point and its construction.

bool AntAngle2l::getIntersection(gfx::Point& out, const LineSegment& first, const LineSegment& second,
                                 const gfx::Rect& bounds) const {
    gfx::Point x;
    // The output is written only on success, so a caller's point survives a miss.
    if (!first.intersectLine(second, x) || !bounds.contains(x)) {
        return false;
    }
    out = x;
    return true;
}

void AntAngle2l::getArms(gfx::Point, const LineSegment& first, const LineSegment& second, int,
                         LineSegment& firstArm, LineSegment& secondArm) const {
    firstArm = first;
    secondArm = second;
}

bool AntAngle2l::addGuideLines(gfx::Point meeting, const LineSegment& line, int radius) {
    return appendLineGuides(m_guides, meeting, line, radius);
}

void AntAngle2l::clearGuideLines() {
    m_guides.clear();
}

bool AntAngle2l::appendLineGuides(std::vector<LineSegment>& guides, gfx::Point x, const LineSegment& line,
                                  int radius) {
    const double reach = 2.0 * radius;
    // The meeting point has whole coordinates and can lie slightly off the line, so the test
    // allows a tolerance. For a line from (0, 0) to (100, 0), a meeting point at (20, 0) and
    // radius 30, the reach is 60: the near end is 20 away, so one piece runs from (0, 0) to (-40,
    // 0), and the far end at 80 needs none.
    if (line.hitTest(x, kOnLineTolerance) != 0) {
        const bool secondFar = distance(x, line.secondEnd()) > distance(x, line.firstEnd());
        const gfx::Point far = secondFar ? line.secondEnd() : line.firstEnd();
        const gfx::Point near = secondFar ? line.firstEnd() : line.secondEnd();
        const LineSegment farToNear(far, near);
        const double length = farToNear.getLength();
        bool appended = false;
        if (reach - distance(x, near) > kShortestGuide) {
            guides.emplace_back(near,
                                farToNear.resizeFromStart(length + reach - distance(x, near)).secondEnd());
            appended = true;
        }
        // The far end is never closer than the near one, so this piece is added only when the
        // first was. A false return therefore means that nothing was appended.
        if (reach - distance(x, far) > kShortestGuide) {
            guides.emplace_back(far, farToNear.resizeFromEnd(length + reach - distance(x, far)).firstEnd());
        }
        return appended;
    }
    const bool secondNear = distance(x, line.secondEnd()) < distance(x, line.firstEnd());
    const gfx::Point near = secondNear ? line.secondEnd() : line.firstEnd();
    const gfx::Point other = secondNear ? line.firstEnd() : line.secondEnd();
    // Off the line there are two pieces: one bridges the gap to the nearer end, the other
    // continues past the meeting point. For a line from (50, 0) to (100, 0) and a meeting point at
    // (20, 0), radius 30, the line is lengthened to 50 + 60 + 30 = 140 from its other end, which
    // puts the last point at (-40, 0), 60 beyond the meeting point.
    guides.emplace_back(x, near);
    const LineSegment fromNear(near, other);
    guides.emplace_back(x,
                        fromNear.resizeFromEnd(fromNear.getLength() + reach + distance(x, near)).firstEnd());
    return true;
}

bool AntAngle2l::isArcVisible(double degrees, double radius) {
    // Arc length is the angle in radians times the radius: at radius 30, 2 degrees give about 1.05
    // and are drawn, 1.9 degrees give about 0.99 and are not.
    return degrees * geometry::kDegreesToRadians * radius >= 1;
}

void AntAngle2l::drawAngleArc(const AntObject& owner, bool antiAlias, gfx::Dc* dc, ImageInfo* image,
                              int lineWidth, const LineSegment& a, const LineSegment& b, gfx::Point x,
                              bool acute) {
    if (!a.isValid() || !b.isValid()) {
        return;
    }
    const double g = a.angleTo(b, false);
    // The arc's turn and which ray of the second arm it ends on, by the quadrant of g.
    bool counterClockwise = false, secondRay = false;
    // The rays of the arms are g apart, and taking the opposite ray of b changes that to its
    // supplement. With g = 120, the acute arc takes the opposite ray and spans 60, while the
    // obtuse arc keeps the first ray and spans 120.
    if (g > 270) {
        counterClockwise = acute, secondRay = !acute;
    } else if (g > 180) {
        counterClockwise = !acute, secondRay = acute;
    } else if (g > 90) {
        counterClockwise = acute, secondRay = acute;
    } else {
        counterClockwise = !acute, secondRay = !acute;
    }
    // p lies from the meeting point in the direction from a's second end to its first. The farther
    // end is used, reflected if it is the second, because the nearer one may coincide with the
    // meeting point and give no direction.
    gfx::Point p =
        compareDistances(x, a.firstEnd(), a.secondEnd()) < 0 ? reflect(x, a.secondEnd()) : a.firstEnd();
    const int bOrder = compareDistances(x, b.firstEnd(), b.secondEnd());
    gfx::Point q;
    // The same rule for b: the second ray points from its first end to its second, the other ray
    // the opposite way.
    if (secondRay) {
        q = bOrder > 0 ? reflect(x, b.firstEnd()) : b.secondEnd();
    } else {
        q = bOrder < 0 ? reflect(x, b.secondEnd()) : b.firstEnd();
    }
    const gfx::Rect box = boxAround(x, kArcRadius);
    int angle = 0;
    gfx::Point centre;
    const gfx::Rect view = owner.arcToView(box, p, q, image, angle, centre);
    // Mirroring reverses the sense of rotation, so without this the arc would cover the rest of
    // the circle.
    if (image && image->isMirrored()) {
        counterClockwise = !counterClockwise;
    }
    drawArc(antiAlias, dc, view, p, q, counterClockwise, owner.getColor(), lineWidth, owner.getDrawType(),
            owner.getContrastColor(), 0, angle, centre);
}

void AntAngle2l::drawGuides(const AntObject& owner, gfx::Dc* dc, ImageInfo* image,
                            const std::vector<LineSegment>& guides, int lineWidth) {
    for (const LineSegment& piece : guides) {
        int angle = 0;
        gfx::Point centre;
        const LineSegment view(owner.rectToView(piece.asRect(), image, angle, centre));
        drawGuideLine(dc, image, view, owner.getColor(), lineWidth, angle, centre);
    }
}

void AntAngle2l::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int step) {
    if (!image || !dc) {
        return;
    }
    const int width = getLineWidth(image);
    // The number advances once per drawn object, and both lines of the pair show the same one.
    if (formatter) {
        ++formatter->labelNumber;
    }
    const bool numbers = isNumberMode(formatter, image, getTypeName());
    int angle = 0;
    gfx::Point centre;
    const LineSegment first = getSegment(0), second = getSegment(1);
    const LineSegment firstView = drawSegment(antiAlias, dc, image, 0, handles, angle, centre);
    if (numbers) {
        drawNumberForLine(dc, image, firstView, formatter->labelNumber, angle, centre);
    }
    // During the first step there is no second line yet, so there is nothing to meet, measure or
    // label.
    if (step == 0) {
        return;
    }
    // The image size is scaled by m_rate so that the bounds are in the same units as the segments.
    const gfx::Rect bounds = scaleRect({0, 0, image->getColumns(), image->getRows()}, m_rate);
    gfx::Point anchor = first.getCenter();
    gfx::Point x;
    // Without a meeting point inside the image there is no arc and no guide, and the label stays
    // at the middle of the first line. The calls below are virtual, which is how the Cobb kind
    // puts in its perpendiculars.
    if (getIntersection(x, first, second, bounds)) {
        LineSegment v, w;
        getArms(x, first, second, kArcRadius, v, w);
        // An obtuse arc spans at least 90 degrees, so only the acute one can be too short to show.
        if (m_obtuse || isArcVisible(v.angleTo(w, false))) {
            drawAngleArc(*this, antiAlias, dc, image, width, orientArm(v, x), orientArm(w, x), x, !m_obtuse);
        }
        // The list outlives the draw, so without clearing it would grow by the same pieces at each
        // repaint.
        clearGuideLines();
        addGuideLines(x, first, kArcRadius);
        addGuideLines(x, second, kArcRadius);
        drawGuides(*this, dc, image, m_guides, width);
        anchor = x;
    }
    int secondAngle = 0;
    gfx::Point secondCentre;
    if (numbers) {
        // The first line has its number already.
        const LineSegment secondView(rectToView(second.asRect(), image, secondAngle, secondCentre));
        drawNumberForLine(dc, image, secondView, formatter->labelNumber, secondAngle, secondCentre);
    } else {
        drawResultForPoint(dc, image, resultMode, formatter, anchor, handles, true, kPlainResult);
    }
    drawSegment(antiAlias, dc, image, 1, handles, secondAngle, secondCentre);
}

// The Cobb angle.

void AntAngleCobb::saveIni(IniFile& ini, const std::string& section) const {
    AntAngle2l::saveIni(ini, section);
    // The type name is shared with the plain kind, so this key alone makes the factory create a
    // Cobb angle again on loading.
    ini.setBool(section, kAntAngle2lCobbKey, true);
}

void AntAngleCobb::writeXml(ZubStream& stream) const {
    AntAngle2l::writeXml(stream);
    stream.writeXmlBool("cobb", true);
}

bool AntAngleCobb::getIntersection(gfx::Point& out, const LineSegment& first, const LineSegment& second,
                                   const gfx::Rect& bounds) const {
    // The base class does the intersecting and the bounds test; only the lines given to it differ.
    return AntAngle2l::getIntersection(out, first.perpendicularAt(first.getCenter()),
                                       second.perpendicularAt(second.getCenter()), bounds);
}

void AntAngleCobb::getArms(gfx::Point meeting, const LineSegment& first, const LineSegment& second, int,
                           LineSegment& firstArm, LineSegment& secondArm) const {
    firstArm = LineSegment(first.getCenter(), meeting);
    secondArm = LineSegment(second.getCenter(), meeting);
}

bool AntAngleCobb::addGuideLines(gfx::Point x, const LineSegment& line, int radius) {
    const gfx::Point c = line.getCenter();
    // With the midpoint practically on the meeting point there is no side to extend towards, so no
    // guide is added.
    if (distance(c, x) <= 1) {
        return false;
    }
    LineSegment perpendicular = line.perpendicularAt(c);
    // The first end must be the one towards the meeting point, because the resize below keeps the
    // second end fixed and moves the first.
    if (distance(x, perpendicular.secondEnd()) < distance(x, perpendicular.firstEnd())) {
        perpendicular.swapEnds();
    }
    // The length counts from the fixed second end through the midpoint and the meeting point. With
    // radius 30, the meeting point 40 from the midpoint and the second end 10 behind it, 60 + 40 +
    // 10 = 110 ends 100 from the midpoint, 60 past the meeting point.
    const double length = 2.0 * radius + distance(c, x) + distance(c, perpendicular.secondEnd());
    m_guides.emplace_back(c, perpendicular.resizeFromEnd(length).firstEnd());
    return true;
}
