/*
 * Holds a circle as a segment from its centre to a point on the rim, so the length of the segment
 * is the radius. While a drag runs, getSegment derives the current segment from m_dragSegment, and
 * the tests and drawing use that; endDrag makes it permanent. Turning moves the rim point itself,
 * so the tests compare mouse positions without turning them back. The shutter reuses all of this
 * and changes only the end of creation and the drawing, and it hands out its circle through
 * getCircle.
 */
#include "annot/AntCircle2p.h"

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::clampToInt;
using geometry::roundToInt;

namespace {

constexpr const char* kCentreKey = "CENTER";
constexpr const char* kOuterKey = "OUTER";

} // namespace

void AntCircle2p::copy(const AntCircle2p& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_segment = source.m_segment;
    if (dx != 0 || dy != 0)
        m_segment.offsetBy(toStoredPoint(dx, dy));
}

void AntCircle2p::setSegment(const LineSegment& segment) {
    m_segment = segment;
    setCenter(m_segment.firstEnd());
}

// Works on a copy, so m_segment keeps its value from the start of the drag and each mouse move is
// applied afresh instead of adding up. In a body drag from (50,50) to (60,45) both ends shift by
// (10,-5).
LineSegment AntCircle2p::getSegment() const {
    LineSegment s = m_segment;
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    switch (handleKind(m_dragKind)) {
    case handle::kBody:
        s.offset(current.x - start.x, current.y - start.y);
        break;
    case kCentreHandle:
        s = LineSegment(current, {clampToInt(std::int64_t{current.x} + s.x1 - s.x2),
                                  clampToInt(std::int64_t{current.y} + s.y1 - s.y2)});
        break;
    case kOuterHandle:
        // Only the rim point follows the mouse, which changes the radius about a fixed centre.
        s.x2 = current.x;
        s.y2 = current.y;
        break;
    default:
        break;
    }
    return s;
}

// Persistence.

void AntCircle2p::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setPoint(section, kCentreKey, m_segment.firstEnd());
    ini.setPoint(section, kOuterKey, m_segment.secondEnd());
}

bool AntCircle2p::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section))
        return false;
    // A missing point falls back to (0,0) and loading still succeeds.
    m_segment =
        LineSegment(ini.getPoint(section, kCentreKey, {0, 0}), ini.getPoint(section, kOuterKey, {0, 0}));
    setCenter(m_segment.firstEnd());
    return true;
}

void AntCircle2p::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    stream.writeXmlPoint("center", m_segment.firstEnd());
    stream.writeXmlPoint("outer", m_segment.secondEnd());
}

void AntCircle2p::writeGraphic(SFElementSet& set) const {
    addCircleGraphic(set, m_segment.firstEnd(), m_segment.secondEnd());
}

// Creation, dragging and transforms.

void AntCircle2p::beginCreate(ImageInfo*, gfx::Point point, int, int) {
    // Both ends start at the press, giving a circle of radius zero until the first drag step.
    m_segment = LineSegment(point, point);
}

void AntCircle2p::dragCreate(ImageInfo*, gfx::Point point, int) {
    m_segment.x2 = point.x;
    m_segment.y2 = point.y;
    clearResultText();
}

int AntCircle2p::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    setCenter(m_segment.firstEnd());
    // The ends are compared after division by the rate: a press and release that fall on the same
    // image pixel leave no circle, even if their stored positions differ.
    return divideByRate(m_segment.firstEnd()) == divideByRate(m_segment.secondEnd()) ? 0 : 2;
}

bool AntCircle2p::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // The segment is scaled before the drag starts, because getSegment puts mouse positions in
    // place of its ends and both must be in the same units.
    m_segment.scale(getDisplayRate(image));
    return AntObject::beginDrag(image, point, handleCode);
}

bool AntCircle2p::endDrag(ImageInfo* image, gfx::Point point) {
    // The order matters: drag records the release position, getSegment turns it into the new
    // segment while the drag state is still in place, and the base call ends the drag last.
    drag(image, point);
    m_segment = getSegment();
    setCenter(m_segment.firstEnd());
    clearResultText();
    return AntObject::endDrag(image, point);
}

bool AntCircle2p::transform(double angle, double dx, double dy) {
    // The move comes first, so that the rim point turns about the centre's new position.
    m_segment.offsetBy(moveCenter(toStoredVector(dx, dy)));
    // The leading :: selects the free function with an explicit pivot, which the member of the
    // same name would otherwise hide. The turn is taken from the present angle to the new one, so
    // setDegree must wait until the point has been turned.
    const gfx::Point outer =
        ::rotatePoint(m_segment.secondEnd(), m_segment.firstEnd(), turnFromDegree(angle, getDegree()));
    m_segment.x2 = outer.x;
    m_segment.y2 = outer.y;
    setDegree(angle);
    return true;
}

void AntCircle2p::mirror(int width) {
    const int w = roundToInt(getScaleRate() * width);
    m_segment.x1 = geometry::reflect(w, m_segment.x1);
    m_segment.x2 = geometry::reflect(w, m_segment.x2);
    setCenter(m_segment.firstEnd());
    AntObject::mirror(width);
}

// Tests.

int AntCircle2p::hitTest(ImageInfo* image, gfx::Point point, int extra, int) {
    const LineSegment s = getSegment();
    // The centre is tried before the rim point, so it wins on a circle so small that both lie
    // within the tolerance. Past the two handles, the body is hit near the rim, not across the
    // inside.
    if (isNearPoint(s.firstEnd(), point, kHitTolerance))
        return kCentreHandle;
    if (isNearPoint(s.secondEnd(), point, kHitTolerance))
        return kOuterHandle;
    gfx::Point probe = point;
    if (snapToEllipse(probe, s.getCircleBounds(), kHitTolerance))
        return handle::kBody;
    return AntObject::hitTest(image, point, extra, -1);
}

bool AntCircle2p::isInside(const gfx::Rect& area) const {
    // The centre alone decides; the rim may reach beyond the area.
    return isInsidePolygon(getSegment().firstEnd(), rectCorners(area.normalized(), false));
}

bool AntCircle2p::snapPoint(gfx::Point& point) const {
    const LineSegment s = getSegment();
    // The two defining points take precedence over the rest of the rim.
    for (const gfx::Point& end : {s.firstEnd(), s.secondEnd()}) {
        if (isNearPoint(end, point, kHitTolerance)) {
            point = end;
            return true;
        }
    }
    return snapToEllipse(point, s.getCircleBounds(), kHitTolerance);
}

// Drawing.

void AntCircle2p::drawEnds(bool antiAlias, gfx::Dc* dc, const LineSegment& view, bool handles, int resultMode,
                           int angle, gfx::Point centre) const {
    // Result marks replace the handles rather than adding to them, so handles are ignored when
    // resultMode is not 0.
    if (resultMode != 0) {
        for (const gfx::Point& p : {view.firstEnd(), view.secondEnd()})
            drawPointMark(antiAlias, dc, p, getMarkSize(), false, m_color, 1, m_drawType, getContrastColor(),
                          angle, centre);
    } else if (handles) {
        drawSegmentHandles(dc, view, angle, centre);
    }
}

void AntCircle2p::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                       bool handles, int resultMode, int) {
    int angle = 0;
    gfx::Point centre;
    const LineSegment view(rectToView(getSegment().asRect(), image, angle, centre));
    drawEllipse(antiAlias, dc, view.getCircleBounds(), false, m_color, getLineWidth(image), m_drawType, false,
                getContrastColor(), 0, angle, centre);
    drawEnds(antiAlias, dc, view, handles, resultMode, angle, centre);
}

// The circular shutter.

int AntCircleShutter::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    const int result = AntCircle2p::endCreateStep(image, point, step);
    // The shutter is switched on only once a usable circle exists; a discarded creation leaves the
    // flag as it was.
    if (result == 2)
        m_shutterOn = true;
    return result;
}

bool AntCircleShutter::getCircle(gfx::Point& centre, gfx::Point& edge) const {
    // Reports the segment in effect, so the circle follows a running drag before it is stored.
    const LineSegment s = getSegment();
    centre = s.firstEnd();
    edge = s.secondEnd();
    return true;
}

void AntCircleShutter::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                            bool handles, int resultMode, int) {
    // The zoomed points and the display rectangle both come from the image, so nothing can be
    // drawn without one.
    if (!image)
        return;
    // Each end to the zoom on its own: a mirrored box would swap the centre for the outer point.
    const LineSegment zoomed(toZoomPoint(image, getSegment().firstEnd()),
                             toZoomPoint(image, getSegment().secondEnd()));
    // The masking flag needs both m_shutterOn and m_mask; with either off, the call is still made
    // and the ends are still drawn.
    drawEllipseShutter(antiAlias, dc, zoomed.getCircleBounds(), handles, m_color, getLineWidth(image),
                       image->getDisplayRect(), m_drawType, m_shutterOn && m_mask, m_color, 0);
    drawEnds(antiAlias, dc, zoomed, handles, resultMode, 0, {0, 0});
}
