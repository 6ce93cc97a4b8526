/*
 * Places, moves, turns, measures and draws an angle given by three points. The committed points
 * sit in m_points, and a drag stays apart from them: getPoint works out the position in effect
 * from m_dragKind and m_dragSegment, and endDrag writes it back. Hit testing, measuring and
 * drawing read the points through getPoint, so they follow a drag before it is committed. Creating
 * the last point or dragging a single one calls clearResultText, which drops the old measurement
 * along with its text.
 */
#include "annotclin/AntAngle3p.h"

#include <vector>

#include "annot/AntKindSupport.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "annotclin/AntAngle2l.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "measure/MeasureAngle.h"
#include "measure/MeasureLabelFormatter.h"
#include "records/image/ImageAttribute.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot;

namespace {

/// The arc's radius in display units.
constexpr int kArcRadius = 30;

} // namespace

AntAngle3p::AntAngle3p() = default;
AntAngle3p::~AntAngle3p() = default;

// The measurement in m_result is not taken over; the copy makes its own when it is asked for one.
void AntAngle3p::copy(const AntAngle3p& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_degree = source.m_degree;
    copyPoints(source, dx, dy);
}

void AntAngle3p::recentre() {
    setCenter(m_points[kVertexPart]);
}

void AntAngle3p::setPoints(gfx::Point first, gfx::Point vertex, gfx::Point last, double zoom) {
    m_points[kFirstPart] = first;
    m_points[kVertexPart] = vertex;
    m_points[kLastPart] = last;
    m_rate = zoom;
    setCenter(vertex);
}

// An index outside 0 to 2 falls back to the first point, so callers that must not overwrite that
// point check the range themselves.
gfx::Point& AntAngle3p::pointRef(int part) {
    return m_points[part < 0 || part > 2 ? 0 : part];
}

// Applies the drag without changing m_points: a body drag shifts each point by the way from the
// drag's start to its current position, and a point drag puts the current position in place of the
// one dragged part.
gfx::Point AntAngle3p::getPoint(int part) const {
    const gfx::Point stored = m_points[part < 0 || part > 2 ? 0 : part];
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    switch (handleKind(m_dragKind)) {
    case handle::kBody:
        // Widened before subtracting, because the difference of two int coordinates may not fit in
        // an int.
        return offsetPoint(stored, std::int64_t{current.x} - start.x, std::int64_t{current.y} - start.y);
    case kVertexHandle:
        return int(handlePart(m_dragKind)) == part ? current : stored;
    default:
        return stored;
    }
}

// Stored forms.

void AntAngle3p::writeGraphic(SFElementSet& set) const {
    // Takes the committed points rather than getPoint, so a drag still under way is not written.
    addPolylineGraphic(set, {m_points[0], m_points[1], m_points[2]}, false);
}

// Creation and editing.

void AntAngle3p::beginCreate(ImageInfo* image, gfx::Point point, int, int step) {
    onZoomChanged(image);
    // Without this check pointRef would send a step such as 3 to the first point and overwrite it.
    if (step >= 0 && step <= 2) {
        pointRef(step) = point;
    }
}

void AntAngle3p::dragCreate(ImageInfo*, gfx::Point point, int step) {
    if (step >= 0 && step <= 2) {
        pointRef(step) = point;
    }
    // Only from step 2 on is there a full angle whose earlier result could be out of date.
    if (step >= 2) {
        clearResultText();
    }
}

// Returns 1 when another point is to follow, 2 when the figure is complete and 0 when the new
// point is refused. The point is stored by dragCreate before the tests, so a refused one stays in
// m_points until it is placed again.
int AntAngle3p::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    if (step == 0) {
        return 1;
    }
    // The tests compare the points after divideByRate, so two points that differ in stored units
    // still count as equal when they give the same image pixel.
    const gfx::Point first = divideByRate(m_points[kFirstPart]);
    const gfx::Point vertex = divideByRate(m_points[kVertexPart]);
    if (first == vertex) {
        return 0;
    }
    if (step == 1) {
        return 1;
    }
    const gfx::Point last = divideByRate(m_points[kLastPart]);
    if (last == first || last == vertex) {
        return 0;
    }
    setCenter(m_points[kVertexPart]);
    clearResultText();
    return 2;
}

void AntAngle3p::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    // Moving the whole figure leaves the angle as it was; only a dragged point changes it.
    if (handleKind(m_dragKind) == kVertexHandle) {
        clearResultText();
    }
}

// The last position is applied first, then the points are committed while the drag state that
// getPoint reads is still set, and the base class ends the drag last.
bool AntAngle3p::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    if (handleKind(m_dragKind) == handle::kBody) {
        const gfx::Point moved[3] = {getPoint(0), getPoint(1), getPoint(2)};
        for (int i = 0; i < 3; ++i) {
            m_points[i] = moved[i];
        }
    } else if (handlePart(m_dragKind) <= kLastPart) {
        // Other handle kinds can get here too, but getPoint returns the stored point for them, so
        // the assignment changes nothing.
        const int part = int(handlePart(m_dragKind));
        pointRef(part) = getPoint(part);
    }
    setCenter(m_points[kVertexPart]);
    return AntObject::endDrag(image, point);
}

bool AntAngle3p::transform(double angle, double dx, double dy) {
    // The points follow the delta that moveCenter returns, which keeps them in step with the
    // centre.
    const gfx::Point delta = moveCenter(toStoredVector(dx, dy));
    offsetPoints(m_points, delta);
    // The angle passed in is absolute, so only the difference from the present one is turned: from
    // 10 to 25 degrees the points turn by 15. This has to be worked out before setDegree replaces
    // the old value.
    const int turn = geometry::roundToInt(angle - getDegree());
    // Read after the move, so the turn is about the vertex in its new place, and held as a copy
    // because turnPoints rewrites the array.
    const gfx::Point about = m_points[kVertexPart];
    turnPoints(m_points, about, turn);
    setDegree(angle);
    return true;
}

// Tests.

int AntAngle3p::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    const gfx::Point first = getPoint(0), vertex = getPoint(1), last = getPoint(2);
    // A step of -1 tests the whole figure. During creation the step tells which points exist: at 0
    // just the first, at 1 the first leg, from 2 both legs.
    if (step == -1 || step > 0) {
        switch (hitTestLine(LineSegment(first, vertex), point, kHitTolerance)) {
        case handle::kFirstEnd:
            return makeHandleCode(kVertexHandle, kFirstPart);
        case handle::kSecondEnd:
            return makeHandleCode(kVertexHandle, kVertexPart);
        case handle::kBody:
            return handle::kBody;
        default:
            break;
        }
        if (step == -1 || step > 1) {
            const int code = hitTestLine(LineSegment(vertex, last), point, kHitTolerance);
            if (code == handle::kSecondEnd) {
                return makeHandleCode(kVertexHandle, kLastPart);
            }
            // The vertex was already tested as the end of the first leg, so a hit on this leg
            // other than at its far end counts as the body.
            if (code != handle::kNone) {
                return handle::kBody;
            }
        }
    } else if (step == 0 && isNearPoint(first, point, kHitTolerance)) {
        return makeHandleCode(kVertexHandle, kFirstPart);
    }
    return AntObject::hitTest(image, point, extra, -1);
}

bool AntAngle3p::isInRect(ImageInfo* image, const gfx::Rect& rect) const {
    for (int i = 0; i < 3; ++i) {
        if (!rect.contains(toZoomPoint(image, getPoint(i)))) {
            return false;
        }
    }
    return true;
}

// Measuring and drawing.

void AntAngle3p::clearResultText() {
    AntObject::clearResultText();
    invalidateResult(m_result);
}

MeasureResult* AntAngle3p::getMeasureResult(ImageInfo* image, int) {
    // Measures the points in effect, so a result taken during a drag belongs to the dragged shape.
    // Without an image the modality is left empty.
    return measuredResult(m_result, [&](MeasureAngle& result) {
        result.measureThreePoints(getPoint(0), getPoint(1), getPoint(2));
        result.setModality(image ? image->getAttribute(ImageAttribute::Modality) : std::string());
    });
}

void AntAngle3p::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int step) {
    if (!dc) {
        return;
    }
    // Counted for each figure drawn, whether or not it then shows its number.
    if (formatter) {
        ++formatter->labelNumber;
    }
    const bool numbers = isNumberMode(formatter, image, getTypeName());
    int angle = 0;
    gfx::Point centre;
    const gfx::Point first = getPoint(0), vertex = getPoint(1), last = getPoint(2);
    const gfx::Point view[3] = {pointToView(first, image, angle, centre),
                                pointToView(vertex, image, angle, centre),
                                pointToView(last, image, angle, centre)};
    // The points are in view coordinates by now, so the angle and centre that pointToView filled
    // in are replaced by no turn about the vertex.
    angle = 0;
    centre = view[kVertexPart];
    const int width = getLineWidth(image);
    if (step == 0) {
        drawPointMark(antiAlias, dc, view[0], getMarkSize(), false, m_color, 1, m_drawType,
                      getContrastColor(), angle, centre);
        if (numbers) {
            drawNumber(dc, image, view[0], formatter->labelNumber);
        }
        return;
    }
    if (step == 1) {
        const LineSegment leg(view[0], view[1]);
        drawLine(antiAlias, dc, leg, handles, m_color, width, m_drawType, getContrastColor(), 0, angle,
                 centre);
        if (numbers) {
            drawNumberForLine(dc, image, leg, formatter->labelNumber, angle, centre);
        }
        return;
    }
    const int r = toDisplayLength(kArcRadius, image);
    // u runs from the direction of the last leg to that of the first, f is the angle between.
    const double u = LineSegment(view[0], view[1]).angleToPoint(view[2], false);
    // Folds the angle into 0 to 180: for u = 300, f is 60. The arc below is then drawn in the
    // other direction, through its u <= 180 argument, so that it stays between the legs.
    const double f = u > 180 ? 360 - u : u;
    if (AntAngle2l::isArcVisible(f, r)) {
        // A square of side 2r around the vertex, in which the arc is a circle of radius r.
        const gfx::Rect box{view[1].x - r, view[1].y - r, view[1].x + r, view[1].y + r};
        drawArc(antiAlias, dc, box, view[0], view[2], u <= 180, m_color, width, m_drawType,
                getContrastColor(), 0, angle, centre);
    }
    drawPolygon(antiAlias, dc, {view[0], view[1], view[2]}, false, handles, m_color, width, m_drawType,
                getContrastColor(), 0, angle, centre);
    if (numbers) {
        // In number mode the three points share one number, and no result text is drawn.
        for (const gfx::Point& p : view) {
            drawNumber(dc, image, p, formatter->labelNumber);
        }
        return;
    }
    // The line runs from the vertex to the middle between the two outer points, thus into the
    // opening of the angle. It is given in stored units, not in view coordinates.
    drawResultForLine(dc, image, resultMode, formatter,
                      LineSegment(vertex, LineSegment(first, last).getCenter()), handles, true, kPlainResult);
}
