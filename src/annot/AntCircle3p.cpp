/*
 * Keeps a circle as three stored points and derives the centre from them through findCircumcenter
 * whenever it is needed. A drag leaves the stored points alone until endDrag: getPoint lays the
 * movement over them, and the hit tests, snapping and drawing all go through it. Persistence,
 * export and recentre read m_points directly. Code that changes the stored points outside creation
 * calls recentre afterwards, so that the centre held by AntObject follows. Points on one line are
 * a regular case with no centre, so each user of the centre has a branch for it.
 */
#include "annot/AntCircle3p.h"

#include <cmath>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr const char* kPointKeys[] = {"P0", "P1", "P2"};
constexpr const char* kPointElements[] = {"p0", "p1", "p2"};
constexpr int kPointHandle = 6;
constexpr int kPointCount = 3;

// Creation steps and handle parts arrive from callers, so both are checked here before they index
// the three-element arrays.
bool validIndex(int index) {
    return index >= 0 && index < kPointCount;
}

} // namespace

// The shift arrives in the caller's units and is converted once, so all three points move by the
// same rounded amount and the circle keeps its shape.
void AntCircle3p::copy(const AntCircle3p& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    m_points = source.m_points;
    if (dx != 0 || dy != 0) {
        const gfx::Point d = toStoredPoint(dx, dy);
        for (gfx::Point& p : m_points)
            p = offsetPoint(p, d);
    }
}

void AntCircle3p::setStoredPoints(const std::array<gfx::Point, 3>& points) {
    m_points = points;
    recentre();
}

// Gives the position to show while a drag runs, without changing the stored point. In a body drag
// from (10, 10) to (15, 12), a stored (40, 40) comes out as (45, 42).
gfx::Point AntCircle3p::getPoint(int index) const {
    if (!validIndex(index))
        return {0, 0};
    const gfx::Point start = m_dragSegment.firstEnd(), current = m_dragSegment.secondEnd();
    const gfx::Point stored = m_points[static_cast<std::size_t>(index)];
    const int kind = handleKind(m_dragKind);
    if (kind == handle::kBody)
        return offsetPoint(stored, {current.x - start.x, current.y - start.y});
    // A dragged point jumps to the mouse position itself, while the other two stay put; the circle
    // is then refitted through all three.
    if (kind == kPointHandle && handlePart(m_dragKind) == static_cast<unsigned>(index))
        return current;
    return stored;
}

std::optional<gfx::Point> AntCircle3p::centreInEffect() const {
    return findCircumcenter(getPoint(0), getPoint(1), getPoint(2));
}

// Works on the stored points and not on getPoint, because endDrag calls it while the drag kind is
// still set and the movement would otherwise count twice.
void AntCircle3p::recentre() {
    if (const auto c = findCircumcenter(m_points[0], m_points[1], m_points[2])) {
        setCenter(*c);
        return;
    }
    // Points on one line turn about their middle.
    double x = 0, y = 0;
    // The sum is kept in double and divided once at the end: (0, 0), (3, 3) and (6, 6) give (3,
    // 3).
    for (const gfx::Point& p : m_points)
        x += p.x, y += p.y;
    setCenter(x / kPointCount, y / kPointCount);
}

// Persistence.

void AntCircle3p::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    for (int i = 0; i < kPointCount; ++i)
        ini.setPoint(section, kPointKeys[i], m_points[static_cast<std::size_t>(i)]);
}

bool AntCircle3p::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section))
        return false;
    // A missing key reads as (0, 0), so a section without points loads as three coinciding ones,
    // which recentre handles as a line.
    for (int i = 0; i < kPointCount; ++i)
        m_points[static_cast<std::size_t>(i)] = ini.getPoint(section, kPointKeys[i], {0, 0});
    recentre();
    return true;
}

void AntCircle3p::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    for (int i = 0; i < kPointCount; ++i)
        stream.writeXmlPoint(kPointElements[i], m_points[static_cast<std::size_t>(i)]);
}

void AntCircle3p::writeGraphic(SFElementSet& set) const {
    // The first point fixes the radius of the exported circle. Without a centre the points go out
    // as an open polyline instead.
    if (const auto c = findCircumcenter(m_points[0], m_points[1], m_points[2]))
        addCircleGraphic(set, *c, m_points[0]);
    else
        addPolylineGraphic(set, {m_points.begin(), m_points.end()}, false);
}

// Creation.

void AntCircle3p::beginCreate(ImageInfo* image, gfx::Point point, int, int step) {
    // Runs before the new point is stored: points from earlier steps are first rescaled to the
    // current rate, so all of them share one scale.
    onZoomChanged(image);
    if (validIndex(step))
        m_points[static_cast<std::size_t>(step)] = point;
}

void AntCircle3p::dragCreate(ImageInfo*, gfx::Point point, int step) {
    if (validIndex(step))
        m_points[static_cast<std::size_t>(step)] = point;
    clearResultText();
}

// Returns 0 to reject the creation, 1 to ask for another point and 2 when the circle is complete.
// The centre is set only in the last case.
int AntCircle3p::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    if (step <= 0)
        return 1;
    // Compared after dividing by the rate, so two clicks that differ on a magnified display but
    // fall on one image pixel count as the same point.
    const gfx::Point p0 = divideByRate(m_points[0]), p1 = divideByRate(m_points[1]);
    if (p0 == p1)
        return 0;
    if (step == 1)
        return 1;
    const gfx::Point p2 = divideByRate(m_points[2]);
    if (p2 == p0 || p2 == p1)
        return 0;
    const auto c = findCircumcenter(m_points[0], m_points[1], m_points[2]);
    if (!c)
        return 0; // three points on one line make no circle
    setCenter(*c);
    return 2;
}

// Dragging and transforms.

bool AntCircle3p::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // Scaling comes first, because getPoint will mix these points with mouse positions during the
    // drag.
    const double rate = getDisplayRate(image);
    for (gfx::Point& p : m_points)
        p = scalePoint(p, rate);
    return AntObject::beginDrag(image, point, handleCode);
}

bool AntCircle3p::endDrag(ImageInfo* image, gfx::Point point) {
    drag(image, point);
    const int kind = handleKind(m_dragKind);
    if (kind == handle::kBody) {
        // getPoint(i) reads only stored point i, so the results can be written back in place one
        // by one.
        for (int i = 0; i < kPointCount; ++i)
            m_points[static_cast<std::size_t>(i)] = getPoint(i);
    } else if (kind == kPointHandle && validIndex(static_cast<int>(handlePart(m_dragKind)))) {
        const int i = static_cast<int>(handlePart(m_dragKind));
        m_points[static_cast<std::size_t>(i)] = getPoint(i);
    }
    // The base call comes last, since the code above still needs the drag kind and segment.
    recentre();
    clearResultText();
    return AntObject::endDrag(image, point);
}

void AntCircle3p::onZoomChanged(ImageInfo* image) {
    // The old rate is saved because the base call may replace it. Going from 1 to 2 takes (10, 20)
    // to (20, 40); an old rate of 0 gives no ratio, so the points stay.
    const double before = m_rate;
    AntObject::onZoomChanged(image);
    if (before != 0 && m_rate != before)
        for (gfx::Point& p : m_points)
            p = scalePoint(p, m_rate / before);
}

bool AntCircle3p::transform(double angle, double dx, double dy) {
    const gfx::Point delta = moveCenter(toStoredVector(dx, dy));
    offsetPoints(m_points, delta);
    recentre();
    // The turn is relative to the current degree, so setDegree has to wait until after it. The
    // pivot is read after recentre and thus belongs to the moved points.
    const int turn = turnFromDegree(angle, getDegree());
    const gfx::Point about = getCenterInt();
    turnPoints(m_points, about, turn);
    setDegree(angle);
    clearResultText();
    return true;
}

void AntCircle3p::mirror(int width) {
    const int w = roundToInt(getScaleRate() * width);
    reflectPointsX(m_points, w);
    recentre();
    AntObject::mirror(width);
}

// Tests.

int AntCircle3p::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    // Point handles are tried before the outline because all three points lie on it; otherwise the
    // body would win and no point could be grabbed.
    const bool all = step == -1;
    const auto centre = centreInEffect();
    if (step > 1 || all) {
        if (centre && isNearPoint(*centre, point, kHitTolerance))
            return handle::kBody;
        if (isNearPoint(getPoint(2), point, kHitTolerance))
            return makeHandleCode(kPointHandle, 2);
    }
    if ((step > 0 || all) && isNearPoint(getPoint(1), point, kHitTolerance))
        return makeHandleCode(kPointHandle, 1);
    if (step >= 0 || all) {
        // Point 0 has part 0, so its code is the bare handle kind.
        if (isNearPoint(getPoint(0), point, kHitTolerance))
            return kPointHandle;
        // snapToEllipse may move its argument, so a copy is tested.
        gfx::Point probe = point;
        if ((step > 1 || all) && centre &&
            snapToEllipse(probe, LineSegment(*centre, getPoint(0)).getCircleBounds(), kHitTolerance))
            return handle::kBody;
    }
    return AntObject::hitTest(image, point, extra, -1);
}

// Only the three points are tested; an outline that bulges out of the area between them does not
// matter.
bool AntCircle3p::isInside(const gfx::Rect& area) const {
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    for (int i = 0; i < kPointCount; ++i)
        if (!isInsidePolygon(getPoint(i), polygon))
            return false;
    return true;
}

bool AntCircle3p::snapPoint(gfx::Point& point) const {
    const auto centre = centreInEffect();
    if (!centre)
        return false;
    // The centre is tried before the outline, which matters for circles about as small as the
    // tolerance.
    if (isNearPoint(*centre, point, kHitTolerance)) {
        point = *centre;
        return true;
    }
    return snapToEllipse(point, LineSegment(*centre, getPoint(0)).getCircleBounds(), kHitTolerance);
}

// Drawing.

void AntCircle3p::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                       bool handles, int resultMode, int step) {
    int angle = 0;
    gfx::Point at;
    const int width = getLineWidth(image);
    const auto mark = [&](gfx::Point p) {
        drawPointMark(antiAlias, dc, p, getMarkSize(), false, m_color, 1, m_drawType, getContrastColor(), 0,
                      {});
    };
    const auto circle = [&](gfx::Point centre, gfx::Point onCircle) {
        drawEllipse(antiAlias, dc, LineSegment(centre, onCircle).getCircleBounds(), false, m_color, width,
                    m_drawType, false, getContrastColor(), 0, 0, {});
    };
    const gfx::Point p0 = pointToView(getPoint(0), image, angle, at);
    // The circle is fitted here to the view points, and the marks are drawn after it so that they
    // stay on top.
    if (resultMode != 0) {
        // A creation in progress: the points given so far, the circle once there are three.
        if (step > 1) {
            const gfx::Point p1 = pointToView(getPoint(1), image, angle, at);
            const gfx::Point p2 = pointToView(getPoint(2), image, angle, at);
            if (const auto c = findCircumcenter(p0, p1, p2)) {
                circle(*c, p0);
                mark(*c);
            }
            mark(p2);
        }
        if (step != 0)
            mark(pointToView(getPoint(1), image, angle, at));
        mark(p0);
        return;
    }
    const gfx::Point p1 = pointToView(getPoint(1), image, angle, at);
    const gfx::Point p2 = pointToView(getPoint(2), image, angle, at);
    // The finished circle is centred in stored coordinates and then mapped. With no centre, the
    // three marks are all that shows.
    if (const auto c = centreInEffect())
        circle(pointToView(*c, image, angle, at), p0);
    else
        for (const gfx::Point& p : {p0, p1, p2})
            mark(p);
    if (handles)
        for (const gfx::Point& p : {p0, p1, p2})
            drawPointHandle(dc, p);
}
