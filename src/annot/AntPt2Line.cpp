/*
 * Measures how far a free point lies from the infinite line through a reference segment, and
 * covers placing, picking, dragging and drawing the two. While a drag runs, the three stored
 * points stay as they were; getLineInEffect and getPoint lay the mouse movement over them, and
 * endDrag stores the outcome. Hit tests, measuring and drawing go through those two methods, so
 * picture and value follow the mouse before anything is stored. Creation takes two steps: the
 * segment at step 0, then the point at step 1.
 */
#include "annot/AntPt2Line.h"

#include <vector>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "annot/internal/LinePairs.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureLabelFormatter.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot::internal;

namespace {

/// The free point's index among the three.
constexpr int kFreePoint = 2;
/// The perpendicular: the body of part 1.
constexpr int kPerpendicularCode = makeHandleCode(handle::kBody, 1);
/// Which side of the segment the foot lies: before the first end or past the second.
constexpr int kBeforeFirst = 1;
constexpr int kPastSecond = 2;

} // namespace

AntPt2Line::AntPt2Line() = default;
// Defined here because the header only forward-declares MeasureDistance, and destroying the
// unique_ptr needs the complete type.
AntPt2Line::~AntPt2Line() = default;

void AntPt2Line::copy(const AntPt2Line& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    copyPoints(source, dx, dy);
}

void AntPt2Line::setStoredLine(const LineSegment& line) {
    m_points[0] = line.firstEnd();
    m_points[1] = line.secondEnd();
}

void AntPt2Line::setGeometry(const LineSegment& line, gfx::Point point, double zoom) {
    setStoredLine(line);
    m_points[kFreePoint] = point;
    m_rate = zoom;
    recentre();
}

void AntPt2Line::recentre() {
    setCenter(meanPoint({m_points[0], m_points[1], m_points[kFreePoint]}));
}

// The part is stripped from the drag code, so the segment moves for its own body and for the
// perpendicular alike, whose kind is kBody too. That is how dragging the perpendicular carries the
// segment along.
LineSegment AntPt2Line::getLineInEffect() const {
    return applyDrag(storedLine(), handleKind(m_dragKind), m_dragSegment.firstEnd(),
                     m_dragSegment.secondEnd());
}

// The full code is compared first because the kind alone cannot tell the perpendicular from the
// segment's body, and a drag of the segment's body must leave the point in place.
gfx::Point AntPt2Line::getPoint() const {
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    const gfx::Point stored = m_points[kFreePoint];
    if (m_dragKind == kPerpendicularCode) {
        // Widened to 64 bits before subtracting, so coordinates far apart cannot overflow. With
        // the point stored at x 100, a drag from x 5 to x 15 gives 110.
        return offsetPoint(stored, std::int64_t{current.x} - start.x, std::int64_t{current.y} - start.y);
    }
    // A directly picked point goes to the mouse position itself, so it gives up the small offset
    // at which it was grabbed.
    return handleKind(m_dragKind) == kVertexHandle ? current : stored;
}

// An index other than 0 or the free point's answers with the second end.
gfx::Point AntPt2Line::pointInEffect(int index) const {
    if (index == kFreePoint) {
        return getPoint();
    }
    const LineSegment line = getLineInEffect();
    return index == 0 ? line.firstEnd() : line.secondEnd();
}

// Persistence.

void AntPt2Line::writeGraphic(SFElementSet& set) const {
    // Writes the stored points, so a drag still in progress does not show in the graphic until
    // endDrag has run.
    addLineGraphic(set, storedLine());
    addPointGraphic(set, m_points[kFreePoint].x, m_points[kFreePoint].y);
}

// Creation and dragging.

void AntPt2Line::beginCreate(ImageInfo*, gfx::Point point, int, int step) {
    if (step == 0) {
        m_points[0] = m_points[1] = point;
    } else if (step == 1) {
        m_points[kFreePoint] = point;
    }
}

void AntPt2Line::dragCreate(ImageInfo*, gfx::Point point, int step) {
    if (step == 0) {
        m_points[1] = point;
    } else if (step == 1) {
        m_points[kFreePoint] = point;
        clearResultText();
    }
}

int AntPt2Line::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    // Applies the release position first, so the checks below see the final geometry even if no
    // drag call came before.
    dragCreate(image, point, step);
    recentre();
    if (step != 0) {
        clearResultText();
        return 2;
    }
    // Compared in image pixels because ends that differ in stored units can still fall on one
    // pixel, which gives no direction for a perpendicular.
    return divideByRate(m_points[0]) == divideByRate(m_points[1]) ? 0 : 1;
}

void AntPt2Line::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    // Switching on the kind covers the perpendicular as well, under kBody. A drag of some other
    // handle keeps the measured result.
    switch (handleKind(m_dragKind)) {
    case handle::kBody:
    case handle::kFirstEnd:
    case handle::kSecondEnd:
    case kVertexHandle:
        clearResultText();
        break;
    default:
        break;
    }
}

bool AntPt2Line::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    // Line and point are read before they are stored because the drag is still in effect. Read
    // again after storing, a perpendicular drag of 10 would count twice: 100 is stored as 110 and
    // would then read as 120.
    const LineSegment line = getLineInEffect();
    const gfx::Point p = getPoint();
    setStoredLine(line);
    m_points[kFreePoint] = p;
    recentre();
    return AntObject::endDrag(image, point);
}

bool AntPt2Line::transform(double angle, double dx, double dy) {
    const gfx::Point delta = moveCenter(toStoredVector(dx, dy));
    offsetPoints(m_points, delta);
    // The pivot is taken after the shift, so the points turn about their new mean and not the old
    // one.
    const gfx::Point about = meanPoint({m_points[0], m_points[1], m_points[kFreePoint]});
    // The angle passed in is the new total, so the turn is worked out from the old degree;
    // setDegree must therefore come after it.
    const int turn = wholeTurn(getDegree(), angle);
    turnPoints(m_points, about, turn);
    setDegree(angle);
    return true;
}

// Tests.

int AntPt2Line::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    const LineSegment line = getLineInEffect();
    // The segment is tested first, so it wins near the foot, where the perpendicular meets it.
    if (const int code = hitTestLine(line, point, kHitTolerance)) {
        return code;
    }
    // At step 0 the free point has not been placed yet, so neither it nor the perpendicular may be
    // hit.
    if (step > 0 || step == -1) {
        const gfx::Point p = getPoint();
        // Tested before the perpendicular, which ends at this point and would otherwise take the
        // hit and move the segment too.
        if (LineSegment(p, point).getLength() <= kHitTolerance) {
            return kVertexHandle;
        }
        int side = 0;
        const LineSegment perpendicular(line.perpendicularFootWithSide(p, side), p);
        if (hitTestLine(perpendicular, point, kHitTolerance)) {
            return kPerpendicularCode;
        }
    }
    return AntObject::hitTest(image, point, extra, -1);
}

// Measuring and drawing.

void AntPt2Line::clearResultText() {
    AntObject::clearResultText();
    invalidateResult(m_result);
}

MeasureResult* AntPt2Line::getMeasureResult(ImageInfo* image, int) {
    return measuredResult(m_result, [&](MeasureDistance& result) {
        if (image) {
            const gfx::Point p = getPoint();
            // Measures from foot to point. For a segment from (0,0) to (10,0) and a point at
            // (14,3) the foot is (14,0) and the length 3, not the 5 to the nearer end.
            result.measureLine(*image, LineSegment(getLineInEffect().perpendicularFoot(p), p), getScaleRate(),
                               0);
        }
    });
}

void AntPt2Line::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int step) {
    if (formatter) {
        ++formatter->labelNumber;
    }
    const bool numbers = isNumberMode(formatter, image, getTypeName());
    int angle = 0;
    gfx::Point centre;
    const LineSegment line = getLineInEffect();
    const LineSegment view(rectToView(line.asRect(), image, angle, centre));
    drawLine(antiAlias, dc, view, handles, m_color, getLineWidth(image), m_drawType, getContrastColor(), 0,
             angle, centre);
    if (step == 0) {
        if (numbers) {
            drawNumberForLine(dc, image, view, formatter->labelNumber, angle, centre);
        }
        return;
    }
    const gfx::Point p = getPoint();
    int side = 0;
    const gfx::Point foot = line.perpendicularFootWithSide(p, side);
    // Drops the angle and centre of each converted piece, because the pieces are drawn with those
    // of the segment and so turn together with it.
    const auto toView = [&](gfx::Point a, gfx::Point b) {
        int ignoredAngle = 0;
        gfx::Point ignoredCentre;
        return LineSegment(rectToView(LineSegment(a, b).asRect(), image, ignoredAngle, ignoredCentre));
    };
    // The dotted line bridges the gap from the nearer end to the foot: for a segment from (0,0) to
    // (10,0) and a foot at (14,0) it runs from (10,0) to (14,0). A foot between the ends needs
    // none.
    if (side == kBeforeFirst) {
        drawDottedLine(dc, toView(line.firstEnd(), foot), m_color, 1, angle, centre);
    } else if (side == kPastSecond) {
        drawDottedLine(dc, toView(line.secondEnd(), foot), m_color, 1, angle, centre);
    }
    drawGuideLine(dc, image, toView(foot, p), m_color, getLineWidth(image), angle, centre);
    int halfSize = 0, markWidth = 1;
    annot::internal::markSize(image, halfSize, markWidth);
    int pointAngle = 0;
    gfx::Point pointCentre;
    const gfx::Point at = pointToView(p, image, pointAngle, pointCentre);
    drawPointMark(antiAlias, dc, at, halfSize, handles, m_color, markWidth, m_drawType, getContrastColor(),
                  angle, centre);
    if (numbers) {
        drawNumberForLine(dc, image, view, formatter->labelNumber, angle, centre);
        drawNumber(dc, image, at, formatter->labelNumber);
    } else {
        drawResultForPoint(dc, image, resultMode, formatter, LineSegment(foot, p).getCenter(), handles, true,
                           kPlainResult);
    }
}
