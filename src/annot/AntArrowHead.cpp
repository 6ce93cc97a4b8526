/*
 * Keeps an arrow head as a trail of points in which the newest is the tip and the oldest gives the
 * direction. Creation and body drags both feed addTrailPoint, which extends the trail or carries
 * it along unchanged in shape. Drawing, export and the hit tests then read the trail through
 * headSegment or its last point. The centre is stored apart from the points, so recentre has to
 * follow a move or an added point.
 */
#include "annot/AntArrowHead.h"

#include <cmath>
#include <cstdlib>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/XMLGroup.h"
#include "core/streams/ZubStream.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

/// A body-drag step shorter than this carries the head without turning it.
constexpr double kFollowStep = 3;
constexpr int kHeadHalfAngle = 15;
constexpr int kAntArrowHeadExportHeadLength = 20;

std::string trailKey(std::size_t n) {
    return "PT:" + std::to_string(n);
}

} // namespace

// Only the base copy receives the factor; the points come over unscaled and are then shifted by
// the offset in stored units. Copying an object onto itself with an offset therefore just moves
// it.
void AntArrowHead::copy(const AntArrowHead& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    if (&source != this)
        m_trail = source.m_trail;
    if (dx != 0 || dy != 0)
        moveBy(toStoredPoint(dx, dy));
    recentre();
}

LineSegment AntArrowHead::headSegment() const {
    return m_trail.empty() ? LineSegment() : LineSegment(m_trail.back(), m_trail.front());
}

void AntArrowHead::recentre() {
    setCenter(headSegment().getCenter());
}

// Adds in 64 bits and clamps the sum, since two large int coordinates could overflow.
void AntArrowHead::moveBy(gfx::Point delta) {
    for (gfx::Point& p : m_trail)
        p = {geometry::clampToInt(std::int64_t{p.x} + delta.x),
             geometry::clampToInt(std::int64_t{p.y} + delta.y)};
}

// A repeat of the newest position adds nothing. With follow and the newest point at (100,100), a
// step to (102,100) has length 2 and shifts the whole trail by 2, keeping its direction; a step to
// (103,100) has length 3 and is appended, which can turn the head. After a shift the newest point
// lies at the mouse, so a drag made up of short steps does not turn the head, however far it goes.
void AntArrowHead::addTrailPoint(gfx::Point point, bool follow) {
    if (m_trail.empty()) {
        m_trail.push_back(point);
    } else if (point != m_trail.back()) {
        const gfx::Point newest = m_trail.back();
        if (follow && std::hypot(double(point.x) - newest.x, double(point.y) - newest.y) < kFollowStep) {
            moveBy({point.x - newest.x, point.y - newest.y});
        } else {
            m_trail.push_back(point);
            // One step: a trail from a file may be far longer than the one a drag keeps.
            if (m_trail.size() > kTrailLength)
                m_trail.erase(m_trail.begin(), m_trail.end() - kTrailLength);
        }
    }
    recentre();
}

bool AntArrowHead::moveTrail(ImageInfo* image, int dx, int dy) {
    if (dx == 0 && dy == 0)
        return false;
    // The base versions are called by name, because this class's beginDrag would also scale the
    // trail. The base gets a drag from (0,0) to (0,0), while moveBy does the real shift. If the
    // base refuses to start, the trail stays as it was.
    if (!AntObject::beginDrag(image, {0, 0}, handle::kBody))
        return false;
    moveBy({dx, dy});
    recentre();
    return AntObject::endDrag(image, {0, 0});
}

bool AntArrowHead::transform(double angle, double dx, double dy) {
    moveBy(toStoredPoint(dx, dy));
    recentre();
    setDegree(angle);
    return true;
}

void AntArrowHead::saveIni(IniFile& ini, const std::string& section) const {
    if (m_trail.empty())
        return;
    AntObject::saveIni(ini, section);
    for (std::size_t n = 0; n < m_trail.size(); ++n)
        ini.setPoint(section, trailKey(n + 1), m_trail[n]);
}

bool AntArrowHead::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section))
        return false;
    m_trail.clear();
    // One past the most kept, so that a longer list is reported as cut.
    const std::size_t most = std::size_t{handle::kMaxPart} + 2;
    // Numbering starts at 1 and must have no gaps: with PT:1, PT:2 and PT:4 present, reading stops
    // before PT:4. The loaded trail may exceed kTrailLength; it is cut to that only when
    // addTrailPoint next appends.
    for (std::size_t n = 1; n <= most && !ini.getString(section, trailKey(n), "").empty(); ++n)
        m_trail.push_back(ini.getPoint(section, trailKey(n), {0, 0}));
    limitPointList(m_trail, section);
    recentre();
    return true;
}

void AntArrowHead::writeXml(ZubStream& stream) const {
    if (m_trail.empty())
        return;
    AntObject::writeXml(stream);
    XMLGroup list(&stream, "pointlist");
    for (const gfx::Point& p : m_trail)
        stream.writeXmlPoint("point", p);
}

void AntArrowHead::writeGraphic(SFElementSet& set) const {
    if (m_trail.empty())
        return;
    const LineSegment head = headSegment();
    const LineSegment barbs = head.arrowHead(true, kAntArrowHeadExportHeadLength, kHeadHalfAngle);
    addPolylineGraphic(set, {barbs.firstEnd(), head.firstEnd(), barbs.secondEnd()}, false);
}

void AntArrowHead::beginCreate(ImageInfo*, gfx::Point point, int, int) {
    addTrailPoint(point, false);
}

void AntArrowHead::dragCreate(ImageInfo*, gfx::Point point, int) {
    addTrailPoint(point, false);
}

int AntArrowHead::endCreateStep(ImageInfo*, gfx::Point, int) {
    // A click without movement leaves a single point, since repeats are dropped, and one point
    // gives no direction. The release position itself is not added.
    return m_trail.size() < 2 ? 0 : 2;
}

bool AntArrowHead::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // The trail is scaled before the drag starts, because drag measures mouse positions against
    // these points and appends them to the same list.
    const double rate = getDisplayRate(image);
    for (gfx::Point& p : m_trail)
        p = scalePoint(p, rate);
    return AntObject::beginDrag(image, point, handleCode);
}

void AntArrowHead::drag(ImageInfo* image, gfx::Point point) {
    AntObject::drag(image, point);
    if (handleKind(m_dragKind) == handle::kBody)
        addTrailPoint(point, true);
}

bool AntArrowHead::endDrag(ImageInfo* image, gfx::Point point) {
    // Calls the base drag rather than this class's own, so the release position does not extend
    // the trail. Body steps have already changed the points in place, which leaves nothing to
    // commit here.
    AntObject::drag(image, point);
    return AntObject::endDrag(image, point);
}

void AntArrowHead::mirror(int width) {
    const int w = roundToInt(getScaleRate() * width);
    reflectPointsX(m_trail, w);
    recentre();
    AntObject::mirror(width);
}

int AntArrowHead::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    // The tip is stored unturned, so the mouse position is turned back before the comparison; the
    // base test gets it as it came.
    if (!m_trail.empty() && isNearPoint(rotatePoint(point, true), m_trail.back(), kHitTolerance))
        return handle::kBody;
    return AntObject::hitTest(image, point, extra, step);
}

bool AntArrowHead::isInside(const gfx::Rect& area) const {
    return !m_trail.empty() && isInsidePolygon(m_trail.back(), rectCorners(area.normalized(), false));
}

bool AntArrowHead::snapPoint(gfx::Point& point) const {
    if (m_trail.empty() || !isNearPoint(rotatePoint(point, true), m_trail.back(), kHitTolerance))
        return false;
    point = rotatePoint(m_trail.back(), false);
    return true;
}

void AntArrowHead::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                        bool handles, int, int) {
    int angle = 0;
    gfx::Point centre;
    const LineSegment view(rectToView(headSegment().asRect(), image, angle, centre));
    const int w = getLineWidth(image);
    // The head grows with the line width, and with an image the fixed part follows the
    // enlargement. For w = 1 the length is 22 without an image, and 15 * 2 + 7 = 37 at a scale of
    // 2. A scale of 0 keeps the unscaled length.
    int length = 7 * w + 15;
    if (const double s = image ? image->getEnlargingScale() : 0)
        length = static_cast<int>(std::ceil(15 * s + 7 * w));
    drawArrow(antiAlias, dc, view, kHeadNotched, length, kHeadHalfAngle, true, false, m_color, 1, m_drawType,
              getContrastColor(), angle, centre);
    if (handles)
        drawPointHandle(dc, view.firstEnd(), angle, centre);
}
