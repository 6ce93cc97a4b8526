/*
 * Creates, edits, hit-tests, measures and draws an angle figure whose line and point come from
 * AntPt2Line, adding the choice of which line end is the vertex. That choice is not stored:
 * getEnds works it out from the current line and point for both measuring and drawing, so moving
 * the point past the middle of the line moves the vertex to the other end. Editing goes through
 * the base geometry first, and centreHalfway then derives the object's centre from the outcome.
 */
#include "annotclin/AntAngleCE.h"

#include "annot/AntKindSupport.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annotclin/AntAngle2l.h"
#include "core/geometry/GeometryMath.h"
#include "measure/MeasureAngle.h"
#include "measure/MeasureLabelFormatter.h"
#include "platform/desktop/Desktop.h"
#include "records/image/ImageAttribute.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace annot;

AntAngleCE::AntAngleCE() = default;
AntAngleCE::~AntAngleCE() = default;

void AntAngleCE::getEnds(gfx::Point& nearEnd, gfx::Point& farEnd) const {
    const LineSegment line = getLineInEffect();
    // With the line (100,200)-(300,200) and the point (340,150) the second end is nearer, so
    // nearEnd becomes (300,200) and farEnd (100,200).
    const bool secondNearer = compareDistances(getPoint(), line.firstEnd(), line.secondEnd()) > 0;
    nearEnd = secondNearer ? line.secondEnd() : line.firstEnd();
    farEnd = secondNearer ? line.firstEnd() : line.secondEnd();
}

void AntAngleCE::centreHalfway() {
    const gfx::Point mid = getLineInEffect().getCenter();
    const gfx::Point p = getPoint();
    // The sums are taken in 64 bits so that two large coordinates cannot overflow before the
    // halving. Midpoint (200,200) and point (340,150) give (270,175).
    setCenter(gfx::Point{geometry::clampToInt((std::int64_t{mid.x} + p.x) / 2),
                         geometry::clampToInt((std::int64_t{mid.y} + p.y) / 2)});
}

// Creation and editing.

void AntAngleCE::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    AntObject::beginCreate(image, point, extra, step);
    AntPt2Line::beginCreate(image, point, extra, step);
}

void AntAngleCE::dragCreate(ImageInfo* image, gfx::Point point, int step) {
    if (step == 0) {
        // The segment is rebuilt from the fixed start on each call, so pressing or releasing Shift
        // midway takes effect at the next mouse move. The point and the rate are passed back
        // unchanged.
        const LineSegment line =
            setConstrainedSegment(m_createStart, point, platform::desktop::keyState().shiftHeld());
        setGeometry(line, getPoint(), m_rate);
    } else {
        AntPt2Line::dragCreate(image, point, step);
    }
}

int AntAngleCE::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    // The release position is applied first, so the comparison of the ends below sees the final
    // line.
    dragCreate(image, point, step);
    centreHalfway();
    if (step == 0) {
        const LineSegment line = getLineInEffect();
        // Coincident ends give no direction to raise the perpendicular from.
        return line.firstEnd() == line.secondEnd() ? 0 : 1;
    }
    clearResultText();
    return 2;
}

bool AntAngleCE::endDrag(ImageInfo* image, gfx::Point point) {
    const bool done = AntPt2Line::endDrag(image, point);
    // Taken after the base has ended the drag, so the centre follows the final line and point.
    centreHalfway();
    return done;
}

void AntAngleCE::mirror(int width) {
    AntPt2Line::mirror(width);
    centreHalfway();
}

int AntAngleCE::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    if (const int code = hitTestLine(getLineInEffect(), point, kHitTolerance)) {
        return code;
    }
    // During step 0 the point has not been placed, so it is left out. The line is tried first and
    // wins where the two overlap.
    if ((step == -1 || step > 0) && isNearPoint(getPoint(), point, kHitTolerance)) {
        return kVertexHandle;
    }
    return AntObject::hitTest(image, point, extra, -1);
}

// Measuring and drawing.

void AntAngleCE::clearResultText() {
    AntPt2Line::clearResultText();
    invalidateResult(m_angle);
}

MeasureResult* AntAngleCE::getMeasureResult(ImageInfo* image, int) {
    return measuredResult(m_angle, [&](MeasureAngle& result) {
        gfx::Point nearEnd, farEnd;
        getEnds(nearEnd, farEnd);
        // The end chosen as vertex goes in the middle, between the far end and the point.
        result.measureCE(farEnd, nearEnd, getPoint());
        result.setModality(image ? image->getAttribute(ImageAttribute::Modality) : std::string());
    });
}

void AntAngleCE::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter, int,
                      bool handles, int resultMode, int step) {
    if (!dc || !image) {
        return;
    }
    if (formatter) {
        // Advanced before the step 0 return below, so a baseline drawn alone already shows its own
        // number.
        ++formatter->labelNumber;
    }
    const bool numbers = isNumberMode(formatter, image, getTypeName());
    const int width = getLineWidth(image);
    int angle = 0;
    gfx::Point centre;
    const LineSegment view(rectToView(getLineInEffect().asRect(), image, angle, centre));
    drawLine(antiAlias, dc, view, handles, m_color, width, m_drawType, getContrastColor(), 0, angle, centre);
    if (step == 0) {
        if (numbers) {
            drawNumberForLine(dc, image, view, formatter->labelNumber, angle, centre);
        }
        return;
    }
    gfx::Point e, f;
    getEnds(e, f);
    const gfx::Point edge = getPoint();
    // Turns the vector from E to the far end by a quarter: (dx,dy) becomes (dy,-dx). With E
    // (300,200) and far end (100,200) the vector (-200,0) becomes (0,200), so the segment ends at
    // (300,400).
    const LineSegment perpendicular(e, {geometry::clampToInt(std::int64_t{e.x} + f.y - e.y),
                                        geometry::clampToInt(std::int64_t{e.y} - (std::int64_t{f.x} - e.x))});
    LineSegment chord = perpendicular;
    // chordInRect works on the copy, so perpendicular still starts at E for the angle test below.
    // The image rectangle is scaled by m_rate to match stored coordinates.
    const bool across = chord.chordInRect(scaleRect({0, 0, image->getColumns(), image->getRows()}, m_rate));
    const LineSegment toEdge(e, edge);
    if (AntAngle2l::isArcVisible(perpendicular.angleTo(toEdge, true))) {
        AntAngle2l::drawAngleArc(*this, antiAlias, dc, image, width, LineSegment(edge, e), chord, e, true);
    }
    const auto drawGuide = [&](const LineSegment& stored) {
        // Separate locals keep the baseline's angle and centre intact for the point mark and the
        // line's number drawn later.
        int guideAngle = 0;
        gfx::Point guideCentre;
        const LineSegment guide(rectToView(stored.asRect(), image, guideAngle, guideCentre));
        drawGuideLine(dc, image, guide, m_color, width, guideAngle, guideCentre);
    };
    if (across) {
        drawGuide(chord);
    }
    drawGuide(toEdge);
    int halfSize = 0, markWidth = 1;
    markSize(image, halfSize, markWidth);
    int pointAngle = 0;
    gfx::Point pointCentre;
    const gfx::Point at = pointToView(edge, image, pointAngle, pointCentre);
    drawPointMark(antiAlias, dc, at, halfSize, handles, m_color, markWidth, m_drawType, getContrastColor(),
                  angle, centre);
    if (numbers) {
        drawNumber(dc, image, at, formatter->labelNumber);
        drawNumberForLine(dc, image, view, formatter->labelNumber, angle, centre);
    } else {
        drawResultForPoint(dc, image, resultMode, formatter, e, handles, true, kPlainResult);
    }
}
